// The identity provider's real SPA SDK signs in against the issuer stand-in, uses the tokens on
// the service stand-in, refreshes with rotation, meets a revoked refresh token and signs out.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';

async function openProbe(t) {
  const session = await openFor(t, { origin: harness.probeUrl, path: null });
  const { issuer, clientId, audience } = harness.standins;
  await session.context.addInitScript((cfg) => {
    window.__probeConfig = cfg;
  }, { domain: issuer, clientId, audience });
  await session.page.goto('/');
  return session;
}

/** Runs fn(client, arg) in the page once the SDK client is ready. */
function withClient(page, fn, arg) {
  return page.evaluate(
    async ({ source, arg }) => {
      const client = await window.probe;
      return new Function('client', 'arg', `return (${source})(client, arg);`)(client, arg);
    },
    { source: fn.toString(), arg },
  );
}

async function signIn(page) {
  // The SDK leaves the page for /authorize; the issuer sends it straight back with a code.
  const back = page.waitForURL((url) => url.searchParams.has('code'), { timeout: 20_000 });
  await page.evaluate(() => {
    window.probe.then((client) => client.loginWithRedirect({ appState: { returnTo: '/account?x=1' } }));
  });
  await back;
  await page.waitForLoadState('load');
  return withClient(page, (client) => client.handleRedirectCallback());
}

function apiGet(page, endpoint, token) {
  return page.evaluate(
    async ({ url, token }) => {
      const res = await fetch(url, { headers: { Authorization: `Bearer ${token}` } });
      return { status: res.status, body: await res.json() };
    },
    { url: `${harness.standins.api}api/v1/${endpoint}`, token },
  );
}

describe('real SPA SDK against the stand-ins', () => {
  beforeEach(() => harness.control.reset());

  test('signs in with PKCE S256 and the app scope, and the token works on the service', async (t) => {
    const { page } = await openProbe(t);
    const result = await signIn(page);
    assert.deepEqual(result.appState, { returnTo: '/account?x=1' });

    const [authorize] = (await harness.control.requests({ server: 'issuer', path: '/authorize' })).requests;
    assert.equal(authorize.query.code_challenge_method, 'S256');
    assert.equal(authorize.query.scope, 'openid profile email offline_access');
    assert.equal(authorize.query.redirect_uri, harness.probeUrl);

    const user = await withClient(page, (client) => client.getUser());
    assert.equal(user.email, harness.standins.user.email);
    const token = await withClient(page, (client) => client.getTokenSilently());
    const credits = await apiGet(page, 'user/credits', token);
    assert.equal(credits.status, 200);
    assert.equal(credits.body.email, harness.standins.user.email);
    const stored = await page.evaluate(() => Object.keys(localStorage));
    assert.ok(stored.some((k) => k.startsWith('@@auth0spajs@@::')), 'the SDK keeps its entries in local storage');
  });

  test('refreshes with a rotated refresh token, and a revoked one means signing in again', async (t) => {
    const { page } = await openProbe(t);
    await signIn(page);
    const first = await withClient(page, (client) => client.getTokenSilently());
    const second = await withClient(page, (client) => client.getTokenSilently({ cacheMode: 'off' }));
    assert.notEqual(second, first);
    const { refreshTokens } = await harness.control.tokens();
    assert.deepEqual(refreshTokens.map((r) => r.status), ['rotated', 'active']);

    await harness.control.revoke({ all: true });
    assert.equal((await apiGet(page, 'user/credits', second)).status, 401);
    const failure = await withClient(page, (client) =>
      client.getTokenSilently({ cacheMode: 'off' }).then(
        () => null,
        (e) => ({ error: e.error, message: e.message }),
      ),
    );
    assert.equal(failure.error, 'invalid_grant');
  });

  test('signs out through the issuer back to the page, with the cache emptied', async (t) => {
    const { page } = await openProbe(t);
    await signIn(page);
    const back = page.waitForURL((url) => url.origin === harness.probeUrl && !url.searchParams.has('code'), { timeout: 20_000 });
    await page.evaluate(() => {
      window.probe.then((client) => client.logout({ logoutParams: { returnTo: window.location.origin } }));
    });
    await back;
    await page.waitForLoadState('load');
    assert.equal(await withClient(page, (client) => client.isAuthenticated()), false);
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('@@auth0spajs@@'))), []);
    assert.equal((await harness.control.requests({ server: 'issuer', path: '/v2/logout' })).total, 1);
  });
});
