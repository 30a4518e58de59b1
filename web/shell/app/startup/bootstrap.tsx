// The shell module: loaded by the entry module, it prepares the desktop services and renders.
import '../../kit/theme/tokens.css';
import '../../kit/theme/shared.css';
import '../../kit/theme/fonts';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';

import { AppShell } from './AppShell';
import { firstPaint } from './first-paint';
import { preloadStartPage, skipsSignInWait } from '../routes/AppRoutes';
import { isDesktop } from '../../kit/desktop/bridge';
import { saveDownloadOnDesktop, setDownloadHandler } from '../../kit/desktop/downloads';
import { installExternalLinks } from '../../kit/desktop/external';
import { createProtectedAuthCache } from '../../kit/desktop/protected-auth-cache';
import { createAuthClient } from '../../kit/session/auth-client';
import { authSettings } from '../../kit/settings';
import { loadLaterStyles } from '../../kit/theme/later-styles';

export async function start(): Promise<void> {
  // The first page's code loads beside the shell's.
  const startPage = preloadStartPage(window.location.pathname);
  installExternalLinks();
  if (isDesktop()) setDownloadHandler(saveDownloadOnDesktop);

  // The desktop's library opens with the styles of its own components and gets the rest once
  // drawn; any other first page waits for all of them.
  const localStart = skipsSignInWait(window.location.pathname, window.location.search);
  if (!localStart) await loadLaterStyles();
  const drawn = localStart ? firstPaint() : Promise.resolve();

  const container = document.getElementById('root');
  if (!container) throw new Error('The page has no element with the id "root".');
  // The sign-in library and its cache are loaded when the session starts, and on the library's
  // start not before its first screen is drawn.
  const cache = isDesktop() ? () => createProtectedAuthCache(authSettings.domain, authSettings.clientId) : undefined;
  const client = createAuthClient(authSettings, cache, drawn);
  // Rendered before its page's code is in, the shell would show the loading screen, and React
  // holds back the page that replaces a loading screen for a moment after it.
  await startPage;
  createRoot(container).render(
    <StrictMode>
      <BrowserRouter>
        <AppShell client={client} />
      </BrowserRouter>
    </StrictMode>,
  );
  if (localStart) void drawn.then(loadLaterStyles);
}
