// Where "Get them with Folvendrix Desktop" leads: the desktop's Get papers page with this monitor
// chosen, stored the way that page reads its own choice. A browser has no such page.
import { KEYS, writeText } from '../../../../get_papers';

export const GET_PAPERS_PATH = '/get-papers';
export const GET_PAPERS_BROWSER_REASON = 'Getting papers works in Folvendrix Desktop. Open this monitor there.';

export function openGetPapers(monitorId: string, navigate: (path: string) => void, storage: Storage | undefined = globalThis.localStorage): void {
  writeText(KEYS.source, 'monitor', storage);
  writeText(KEYS.monitor, monitorId, storage);
  navigate(GET_PAPERS_PATH);
}
