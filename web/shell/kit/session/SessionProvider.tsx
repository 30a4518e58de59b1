import type { GetTokenSilentlyOptions, RedirectLoginOptions, User } from '@auth0/auth0-spa-js';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';

import { setTokenRefresher } from '../api/client';
import type { AuthClient } from './auth-client';
import { inAppTarget } from './in-app-target';
import { clearLocalData } from './local-data';

export interface AppState {
  returnTo?: string;
}

export interface SignInOptions {
  /** The in-app path to land on after the provider sends the user back. */
  returnTo?: string;
  authorizationParams?: RedirectLoginOptions['authorizationParams'];
}

export interface Session {
  isLoading: boolean;
  isAuthenticated: boolean;
  user: User | undefined;
  error: unknown;
  signIn: (options?: SignInOptions) => Promise<void>;
  signOut: () => Promise<void>;
  getAccessToken: (options?: GetTokenSilentlyOptions) => Promise<string>;
}

const SessionContext = createContext<Session | null>(null);

export function useSession(): Session {
  const session = useContext(SessionContext);
  if (!session) throw new Error('useSession must be used inside <SessionProvider>.');
  return session;
}

function hasAuthParams(search: string): boolean {
  return (/[?&]code=[^&]+/.test(search) || /[?&]error=[^&]+/.test(search)) && /[?&]state=[^&]+/.test(search);
}

/** The library's failed-return error carries the state saved when sign-in started. */
function savedReturnTo(error: unknown): unknown {
  if (typeof error !== 'object' || error === null) return undefined;
  const appState = (error as { appState?: unknown }).appState;
  return typeof appState === 'object' && appState !== null ? (appState as AppState).returnTo : undefined;
}

interface State {
  isLoading: boolean;
  user: User | undefined;
  error: unknown;
  /** After a return from the provider: where to go; the session counts as starting until there. */
  landing: string | null;
}

export interface SessionProviderProps {
  client: AuthClient;
  children: ReactNode;
}

/** Starts the sign-in library once, finishes a redirect back from the provider, and shares the session. */
export function SessionProvider({ client, children }: SessionProviderProps) {
  const [state, setState] = useState<State>({ isLoading: true, user: undefined, error: undefined, landing: null });
  const navigate = useNavigate();
  const location = useLocation();
  const started = useRef(false);
  const startLocation = useRef(location);

  useEffect(() => {
    // Once per page, also under strict mode's second effect run: a code is redeemable once.
    if (started.current) return;
    started.current = true;
    const { pathname, search } = startLocation.current;
    void (async () => {
      try {
        if (hasAuthParams(search)) {
          const result = await client.handleRedirectCallback<AppState>(`${window.location.origin}${pathname}${search}`);
          const user = await client.getUser();
          // Only an in-app path is followed; anything else lands on the current path.
          setState({ isLoading: false, user, error: undefined, landing: inAppTarget(result.appState?.returnTo) ?? pathname });
          return;
        }
        await client.checkSession();
        const user = await client.getUser();
        setState({ isLoading: false, user, error: undefined, landing: null });
      } catch (error) {
        // A refused return (say, an address not yet verified) still goes back to where sign-in
        // started, so that page's gate can say why; left on "/", the desktop would show the
        // library instead and the error would never be seen.
        const landing = hasAuthParams(search) ? (inAppTarget(savedReturnTo(error)) ?? pathname) : null;
        setState({ isLoading: false, user: undefined, error, landing });
      }
    })();
  }, [client]);

  // Pages see the session only once the router shows the landing place, so the callback's own
  // address never renders (and "/" never redirects away from the saved target).
  const here = `${location.pathname}${location.search}${location.hash}`;
  const leftFrom = useRef<string | null>(null);
  useEffect(() => {
    if (state.landing === null) return;
    if (leftFrom.current === null) {
      leftFrom.current = here;
      navigate(state.landing, { replace: true });
    } else if (here === state.landing || here !== leftFrom.current) {
      setState((current) => ({ ...current, landing: null }));
    }
  }, [state.landing, here, navigate]);

  const signIn = useCallback(
    async (options: SignInOptions = {}) => {
      const returnTo = inAppTarget(options.returnTo);
      await client.loginWithRedirect<AppState>({
        ...(options.authorizationParams ? { authorizationParams: options.authorizationParams } : {}),
        ...(returnTo ? { appState: { returnTo } } : {}),
      });
    },
    [client],
  );

  const signOut = useCallback(async () => {
    setTokenRefresher(null);
    clearLocalData();
    await client.logout({ logoutParams: { returnTo: window.location.origin } });
  }, [client]);

  const getAccessToken = useCallback((options?: GetTokenSilentlyOptions) => client.getTokenSilently({ ...options, detailedResponse: false }) as Promise<string>, [client]);

  const value = useMemo<Session>(
    () => ({
      isLoading: state.isLoading || state.landing !== null,
      isAuthenticated: !state.isLoading && state.landing === null && state.user !== undefined,
      user: state.user,
      error: state.error,
      signIn,
      signOut,
      getAccessToken,
    }),
    [state, signIn, signOut, getAccessToken],
  );

  return <SessionContext value={value}>{children}</SessionContext>;
}
