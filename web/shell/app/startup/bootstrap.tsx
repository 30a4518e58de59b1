// The shell module: loaded by the entry module, it prepares the desktop services and renders.
import '@mantine/core/styles.css';
import '../../kit/theme/tokens.css';
import '../../kit/theme/shared.css';
import '../../kit/theme/fonts';

import type { ICache } from '@auth0/auth0-spa-js';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';

import { AppShell } from './AppShell';
import { isDesktop } from '../../kit/desktop/bridge';
import { saveDownloadOnDesktop, setDownloadHandler } from '../../kit/desktop/downloads';
import { installExternalLinks } from '../../kit/desktop/external';
import { createProtectedAuthCache } from '../../kit/desktop/protected-auth-cache';
import { createAuthClient } from '../../kit/session/auth-client';
import { authSettings } from '../../kit/settings';

export async function start(): Promise<void> {
  let cache: ICache | undefined;
  if (isDesktop()) cache = await createProtectedAuthCache(authSettings.domain, authSettings.clientId);
  installExternalLinks();
  if (isDesktop()) setDownloadHandler(saveDownloadOnDesktop);

  const container = document.getElementById('root');
  if (!container) throw new Error('The page has no element with the id "root".');
  const client = createAuthClient(authSettings, cache);
  createRoot(container).render(
    <StrictMode>
      <BrowserRouter>
        <AppShell client={client} />
      </BrowserRouter>
    </StrictMode>,
  );
}
