import { Auth0Client, type ICache } from '@auth0/auth0-spa-js';

import type { AuthSettings } from '../settings';

export const SIGN_IN_SCOPE = 'openid profile email offline_access';

/** What the shell uses of the sign-in library's client; tests give a fake of this shape. */
export type AuthClient = Pick<Auth0Client, 'loginWithRedirect' | 'handleRedirectCallback' | 'checkSession' | 'getUser' | 'getTokenSilently' | 'logout'>;

/**
 * The sign-in library's client: code flow with proof key and refresh tokens, the page's origin as
 * the redirect address. In the desktop `cache` is the protected cache; in a browser the library
 * keeps its own local-storage cache.
 */
export function createAuthClient(auth: AuthSettings, cache?: ICache): AuthClient {
  return new Auth0Client({
    domain: auth.domain,
    clientId: auth.clientId,
    useRefreshTokens: true,
    ...(cache ? { cache } : { cacheLocation: 'localstorage' as const }),
    authorizationParams: {
      redirect_uri: window.location.origin,
      audience: auth.audience,
      scope: SIGN_IN_SCOPE,
    },
  });
}
