import { reviewLinkAccount } from '../../shell/kit/desktop/vault';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { authSettings } from '../../shell/kit/settings';

/** The signed-in account that owns local drafts; empty without a subject, so none are kept. */
export function useDraftUserKey(): string {
  const { user } = useSession();
  const subject = user?.sub;
  return subject ? reviewLinkAccount(authSettings.domain, subject) : '';
}
