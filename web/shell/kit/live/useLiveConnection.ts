import { useEffect, useRef } from 'react';

import { bus } from '../events/event-dispatcher';
import { isReauthError } from '../api/reauth-error';
import { useSession } from '../session/SessionProvider';
import { startLiveConnection } from './live-connection';

/**
 * While the user is signed in, keeps the live connection up. Its token comes from the sign-in
 * library's cache. A lapsed sign-in raises "session_expired", on which the layout sends the
 * user to sign in once and back to the current path.
 */
export function useLiveConnection(): void {
  const { isAuthenticated, getAccessToken, signOut } = useSession();
  // The latest functions, so a new render does not restart the connection.
  const session = useRef({ getAccessToken, signOut });
  session.current = { getAccessToken, signOut };

  useEffect(() => {
    if (!isAuthenticated) return;
    const tokenSource = async () => {
      try {
        return await session.current.getAccessToken();
      } catch (error) {
        if (isReauthError(error)) bus().emit('session_expired');
        return null;
      }
    };
    return startLiveConnection(tokenSource, () => {
      session.current.signOut().catch(() => {});
    });
  }, [isAuthenticated]);
}
