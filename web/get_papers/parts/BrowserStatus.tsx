// Whether a browser with the extension is there to open the papers.
import { Anchor, Button, Loader, Text } from '@mantine/core';
import { Link } from 'react-router';

import { openExternal } from '../../shell/kit/desktop/external';
import { settings } from '../../shell/kit/settings';
import type { ExtensionPhase } from '../../library';

export const EXTENSION_ID = 'kmepbhoacjfnlgidkcfmobepjhnialgd';

function storeHost(): string {
  try {
    return new URL(settings.extensionStoreUrl).host || 'chromewebstore.google.com';
  } catch {
    return 'chromewebstore.google.com';
  }
}

export const extensionListing = () => `https://${storeHost()}/detail/${EXTENSION_ID}`;

export function BrowserStatus({ phase }: { phase: ExtensionPhase }) {
  return (
    <span className="get-papers__browser">
      {phase !== 'loading' && <span className={`get-papers__dot get-papers__dot--${phase}`} aria-hidden="true" />}
      {phase === 'connected' && <Text size="sm">Browser connected</Text>}
      {phase === 'installed' && (
        <Anchor component={Link} to="/library" size="sm">
          Connect your browser
        </Anchor>
      )}
      {phase === 'not_installed' && (
        <Button size="compact-sm" variant="light" onClick={() => void openExternal(extensionListing())}>
          Get the extension
        </Button>
      )}
      {phase === 'loading' && (
        <>
          <Loader size={12} />
          <Text size="sm">Checking…</Text>
        </>
      )}
      {phase === 'unavailable' && <Text size="sm">Browser not available</Text>}
    </span>
  );
}
