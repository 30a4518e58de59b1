import { EXTENSION_SEEN_WINDOW_S } from '../../shell/kit/settings/constants';
import type { ConnectorStatus } from '../../shell/kit/desktop/connector-commands';

export type ExtensionPhase = 'loading' | 'unavailable' | 'connected' | 'installed' | 'not_installed';

/** What the page can say about the browser extension, from the connector's status at a time. */
export function extensionPhase(status: ConnectorStatus | null | undefined, answeredAt: number): ExtensionPhase {
  if (!status || status.status === 'Starting') return 'loading';
  if (status.status !== 'Ready') return 'unavailable';
  if ((status.browsers ?? []).length > 0) return 'connected';
  const lastSeen = status.last_seen ?? 0;
  if (lastSeen > 0 && answeredAt - lastSeen <= EXTENSION_SEEN_WINDOW_S) return 'installed';
  return 'not_installed';
}
