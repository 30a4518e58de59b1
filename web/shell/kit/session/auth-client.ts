import type { Auth0Client, ICache } from '@auth0/auth0-spa-js';

import type { AuthSettings } from '../settings';

export const SIGN_IN_SCOPE = 'openid profile email offline_access';

/** What the shell uses of the sign-in library's client; tests give a fake of this shape. */
export type AuthClient = Pick<Auth0Client, 'loginWithRedirect' | 'handleRedirectCallback' | 'checkSession' | 'getUser' | 'getTokenSilently' | 'logout'>;

/**
 * The sign-in library's client: code flow with proof key and refresh tokens, the page's origin as
 * the redirect address. In the desktop `cache` makes the protected cache; in a browser the library
 * keeps its own local-storage cache.
 *
 * The library is a large module the first screen does not need, so it is loaded, and the cache
 * made, on the first call once `after` has resolved; every call waits for the same client.
 */
export function createAuthClient(auth: AuthSettings, cache?: () => Promise<ICache>, after: Promise<void> = Promise.resolve()): AuthClient {
  let client: Promise<Auth0Client> | null = null;
  const ready = () => {
    client ??= after
      .then(() => Promise.all([import('@auth0/auth0-spa-js'), cache?.()]))
      .then(
        ([{ Auth0Client }, made]) =>
          new Auth0Client({
            domain: auth.domain,
            clientId: auth.clientId,
            useRefreshTokens: true,
            ...(made ? { cache: made } : { cacheLocation: 'localstorage' as const }),
            authorizationParams: {
              redirect_uri: window.location.origin,
              audience: auth.audience,
              scope: SIGN_IN_SCOPE,
            },
          }),
      );
    // A client that could not be made is tried again by the next call.
    client.catch(() => {
      client = null;
    });
    return client;
  };
  return {
    loginWithRedirect: async (options) => (await ready()).loginWithRedirect(options),
    handleRedirectCallback: async (url) => (await ready()).handleRedirectCallback(url),
    checkSession: async (options) => (await ready()).checkSession(options),
    getUser: async () => (await ready()).getUser(),
    getTokenSilently: (async (options?: Parameters<Auth0Client['getTokenSilently']>[0]) => (await ready()).getTokenSilently(options)) as Auth0Client['getTokenSilently'],
    logout: async (options) => (await ready()).logout(options),
  };
}
