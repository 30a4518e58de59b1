// What the signed-in layout does for the session while it is mounted.
import { useEffect, useRef } from 'react';
import { useLocation } from 'react-router';

import { setTokenRefresher } from '../api/client';
import { bus } from '../events/event-dispatcher';
import { isReauthError } from '../api/reauth-error';
import { useSession } from './SessionProvider';

/**
 * While signed in, a 401 is retried once with a token issued anew (cache bypassed). A renewal
 * that fails because the sign-in lapsed raises "session_expired", so the layout signs in again.
 */
export function useTokenRefresher(): void {
  const { isAuthenticated, getAccessToken } = useSession();
  useEffect(() => {
    if (!isAuthenticated) return;
    setTokenRefresher(async () => {
      try {
        return await getAccessToken({ cacheMode: 'off' });
      } catch (error) {
        if (isReauthError(error)) bus().emit('session_expired');
        throw error;
      }
    });
    return () => setTokenRefresher(null);
  }, [isAuthenticated, getAccessToken]);
}

/** The first "session_expired" of this mount starts one sign-in redirect; later ones are ignored. */
export function useSessionExpiredRedirect(): void {
  const { signIn } = useSession();
  const location = useLocation();
  const here = useRef('');
  here.current = `${location.pathname}${location.search}`;
  const fired = useRef(false);

  useEffect(() => {
    fired.current = false;
    const onExpired = () => {
      if (fired.current) return;
      fired.current = true;
      signIn({ returnTo: here.current }).catch(() => {
        // not reported here: the next failing request or page load asks again
      });
    };
    bus().on('session_expired', onExpired);
    return () => bus().off('session_expired', onExpired);
  }, [signIn]);
}
