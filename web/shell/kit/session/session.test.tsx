import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { apiGet, errorMessage, setApiBaseForTests } from '../api/client';
import { fakeAuthClient } from '../../../tests/fake-auth-client';
import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { renderApp, settle } from '../../../tests/render';

describe('coming back from the identity provider', () => {
  it('lands on the saved in-app path with its query', async () => {
    const { client, location } = renderApp('/?code=abc&state=xyz', { appState: { returnTo: '/account?x=1' } });

    expect(await screen.findByRole('heading', { level: 1, name: 'Account' })).toBeInTheDocument();
    expect(client.handleRedirectCallback).toHaveBeenCalledWith(`${window.location.origin}/?code=abc&state=xyz`);
    expect(`${location.current?.pathname}${location.current?.search}`).toBe('/account?x=1');
  });

  it.each(['//evil.example/a', 'https://evil.example/', '/\\evil.example', 42])('a saved target %j lands on the current path instead', async (returnTo) => {
    const { location } = renderApp('/billing?code=abc&state=xyz', { appState: { returnTo } });

    expect(await screen.findByRole('heading', { level: 1, name: 'Billing' })).toBeInTheDocument();
    expect(`${location.current?.pathname}${location.current?.search}`).toBe('/billing');
  });

  describe('refused by the provider', () => {
    afterEach(uninstallFakeDesktop);

    // In the desktop "/" shows the library at once, so a return left there hid the error.
    it.each([
      ['in a browser', false],
      ['in the desktop', true],
    ])('lands on the saved path, whose gate says why (%s)', async (_where, desktop) => {
      if (desktop) installFakeDesktop();
      const client = fakeAuthClient({ user: null });
      const refused = Object.assign(new Error('Please verify your email before logging in.'), {
        error: 'access_denied',
        appState: { returnTo: '/account?x=1' },
      });
      client.handleRedirectCallback.mockRejectedValue(refused);
      const { location } = renderApp('/?error=access_denied&state=xyz', { client });

      expect(await screen.findByRole('heading', { name: 'Verify your email to continue' })).toBeInTheDocument();
      expect(`${location.current?.pathname}${location.current?.search}`).toBe('/account?x=1');
    });

    it('without a saved target it leaves the callback address for the current path', async () => {
      const client = fakeAuthClient({ user: null });
      client.handleRedirectCallback.mockRejectedValue(Object.assign(new Error('Invalid state'), { error: 'missing_transaction' }));
      const { location } = renderApp('/billing?code=abc&state=xyz', { client });

      expect(await screen.findByRole('heading', { name: 'Verify your email to continue' })).toBeInTheDocument();
      expect(`${location.current?.pathname}${location.current?.search}`).toBe('/billing');
    });
  });

  it('a sign-in started from a page refuses to carry an outside target', async () => {
    const { client, user } = renderApp('/workspace', { user: null });
    await user.click(await screen.findByRole('button', { name: 'Sign in' }));

    expect(client.loginWithRedirect).toHaveBeenCalledWith({ appState: { returnTo: '/workspace' } });
  });
});

describe('"/login"', () => {
  it.each([
    ['/login?login_hint=ada%40example.org', { authorizationParams: { login_hint: 'ada@example.org' }, appState: { returnTo: '/workspace' } }],
    ['/login', { appState: { returnTo: '/workspace' } }],
  ])('%s signed out starts one sign-in redirect', async (path, expected) => {
    const { client } = renderApp(path, { user: null });

    expect(await screen.findByText('Taking you to sign in…')).toBeInTheDocument();
    await waitFor(() => expect(client.loginWithRedirect).toHaveBeenCalledTimes(1));
    expect(client.loginWithRedirect).toHaveBeenCalledWith(expected);
  });

  it('a signed-in user lands on the workspace without a redirect to the provider', async () => {
    const { client, location } = renderApp('/login');

    expect(await screen.findByRole('heading', { level: 1, name: 'Workspace' })).toBeInTheDocument();
    expect(location.current?.pathname).toBe('/workspace');
    expect(client.loginWithRedirect).not.toHaveBeenCalled();
  });
});

describe('a lapsed sign-in', () => {
  let server: Server;
  let requests = 0;

  beforeAll(async () => {
    // The service refuses every token: the refresh token behind it was revoked.
    server = createServer((req, res) => {
      // Only the calls under test count: a page of an earlier test may still finish a load here.
      if (req.url?.includes('user/credits')) requests += 1;
      res.writeHead(401, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*' });
      res.end(JSON.stringify({ detail: 'Token expired' }));
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    setApiBaseForTests(`http://127.0.0.1:${(server.address() as AddressInfo).port}`);
  });

  afterAll(async () => {
    setApiBaseForTests(null);
    await new Promise((resolve) => server.close(resolve));
  });

  it('three failing API calls cause exactly one sign-in redirect, back to the current path and query', async () => {
    const revoked = Object.assign(new Error('Unknown or invalid refresh token.'), { error: 'invalid_grant' });
    const { client } = renderApp('/workspace?tab=screening', { token: async () => Promise.reject(revoked) });
    await screen.findByRole('heading', { level: 1, name: 'Workspace' });

    const failures = await Promise.all([1, 2, 3].map(() => apiGet('user/credits', 'stale').catch((e: unknown) => e)));
    // Pages asking for a token themselves meet the same lapsed sign-in.
    for (let i = 0; i < 3; i += 1) errorMessage(await client.getTokenSilently().catch((e: unknown) => e));
    await settle();

    expect(failures.map((e) => (e as { status: number }).status)).toEqual([401, 401, 401]);
    expect(requests).toBe(3);
    expect(client.getTokenSilently).toHaveBeenCalledWith({ cacheMode: 'off', detailedResponse: false });
    expect(client.loginWithRedirect).toHaveBeenCalledTimes(1);
    expect(client.loginWithRedirect).toHaveBeenCalledWith({ appState: { returnTo: '/workspace?tab=screening' } });
  });

  it('the guard starts again when the signed-in layout is mounted again', async () => {
    const first = renderApp('/workspace');
    await screen.findByRole('heading', { level: 1, name: 'Workspace' });
    errorMessage({ error: 'login_required' });
    first.unmount();

    const second = renderApp('/account');
    await screen.findByRole('heading', { level: 1, name: 'Account' });
    errorMessage({ error: 'login_required' });
    errorMessage({ error: 'login_required' });

    expect(first.client.loginWithRedirect).toHaveBeenCalledTimes(1);
    expect(second.client.loginWithRedirect).toHaveBeenCalledTimes(1);
    expect(second.client.loginWithRedirect).toHaveBeenCalledWith({ appState: { returnTo: '/account' } });
  });

  it('signed out, a 401 is reported without a renewal', async () => {
    renderApp('/terms', { user: null });
    await screen.findByRole('heading', { level: 1, name: 'Folvendrix Terms of Service' });
    requests = 0;

    await expect(apiGet('user/credits', 'stale')).rejects.toMatchObject({ status: 401 });
    expect(requests).toBe(1);
    vi.restoreAllMocks();
  });
});
