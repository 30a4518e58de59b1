// A stand-in for the sign-in library's client: a signed-in or signed-out user, tokens on demand,
// and a record of every redirect to the provider and every sign-out.
import type { User } from '@auth0/auth0-spa-js';
import { vi } from 'vitest';

import type { AuthClient } from '../shell/kit/session/auth-client';

export interface FakeAuthOptions {
  user?: User | null;
  /** What checkSession does at start; a rejection becomes the provider's error. */
  startError?: unknown;
  /** How getTokenSilently answers. */
  token?: (options?: { cacheMode?: string }) => Promise<string>;
  /** Hold the start until release() is called. */
  held?: boolean;
  appState?: unknown;
}

export type FakeAuthClient = AuthClient & {
  loginWithRedirect: ReturnType<typeof vi.fn>;
  logout: ReturnType<typeof vi.fn>;
  handleRedirectCallback: ReturnType<typeof vi.fn>;
  getTokenSilently: ReturnType<typeof vi.fn>;
  release: () => void;
};

export function fakeAuthClient(options: FakeAuthOptions = {}): FakeAuthClient {
  let release: () => void = () => {};
  const gate = options.held ? new Promise<void>((resolve) => (release = resolve)) : Promise.resolve();
  const user = options.user === undefined ? { sub: 'auth0|u1', email: 'ada@example.org', name: 'ada@example.org' } : options.user;
  const client = {
    checkSession: vi.fn(async () => {
      await gate;
      if (options.startError) throw options.startError;
    }),
    getUser: vi.fn(async () => user ?? undefined),
    handleRedirectCallback: vi.fn(async () => {
      await gate;
      return { appState: options.appState };
    }),
    loginWithRedirect: vi.fn(async () => {}),
    logout: vi.fn(async () => {}),
    getTokenSilently: vi.fn(options.token ?? (async () => 'token-1')),
    release: () => release(),
  };
  return client as unknown as FakeAuthClient;
}
