// Sign-in through the real SDK in the built app against the issuer stand-in, in a browser and in
// the (faked) desktop frame: the gate, the round trip, where the return lands, a lapsed sign-in,
// the sealed cache of the desktop and signing out.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { FakeDesktop } from '../lib/desktop.mjs';
import { harness, openFor } from '../lib/harness.mjs';
import {
  authorizeNavigations,
  authorizeRequests,
  homeOf,
  issuedRefreshTokens,
  latestAccessToken,
  plantReturnTo,
  returnAfter,
  signInFromGate,
  startApiCalls,
  storageOf,
  waitForSignedIn,
  waitForStarted,
  watchRequests,
} from '../lib/session.mjs';

const MODES = ['browser', 'desktop'];
const SCOPE = 'openid profile email offline_access';
const LIBRARY_PREFIX = '@@auth0spajs@@';
const PROTECTED_PREFIX = 'folvendrix:auth:protected:v1:';
const LOOK_KEYS = ['ren-paper', 'mantine-color-scheme-value'];

function pathOf(page) {
  const url = new URL(page.url());
  return `${url.pathname}${url.search}`;
}

function gate(page) {
  return page.locator('[data-sign-in-gate="sign-in"]');
}

async function signedIn(t, { mode, path = '/workspace', desktop }) {
  const session = await openFor(t, { mode, path: '/workspace', desktop });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  if (path !== '/workspace') {
    await session.page.goto(path);
    await waitForSignedIn(session.page);
  }
  return session;
}

/** What a freshly loaded page settles on: "signed in" (the layout shows a page) or "gate". */
function shownAfterLoad(page) {
  return Promise.race([waitForSignedIn(page).then(() => 'signed in'), gate(page).waitFor().then(() => 'gate')]);
}

/** Resolves once the signed-in layout has the account record (the top bar's meter shows it). */
function accountRecordShown(page) {
  return page.waitForFunction(() => {
    const meter = document.querySelector('[role="meter"][aria-label="Credits used"]');
    return meter !== null && meter.getAttribute('aria-valuetext') !== 'Credits loading';
  });
}

describe('sign-in', () => {
  beforeEach(() => harness.control.reset());

  for (const mode of MODES) {
    test(`signed out, "/workspace" shows the gate; sign-in goes out with PKCE S256 and comes back to "/workspace" (${mode})`, async (t) => {
      const { page, errors } = await openFor(t, { mode, path: '/workspace' });
      const requests = watchRequests(page);
      await gate(page).waitFor();
      assert.equal(await gate(page).getByRole('heading', { level: 1 }).textContent(), 'Your research workspace');
      const toLibrary = gate(page).getByRole('link', { name: 'My library' });
      assert.equal(await toLibrary.count(), mode === 'desktop' ? 1 : 0);
      if (mode === 'desktop') assert.equal(await toLibrary.getAttribute('href'), '/library');
      assert.equal(await page.locator('[data-signed-in-layout]').count(), 0);

      await signInFromGate(page);
      await waitForSignedIn(page);

      const sent = await authorizeRequests();
      assert.equal(sent.length, 1);
      const [{ query }] = sent;
      assert.equal(query.code_challenge_method, 'S256');
      assert.match(query.code_challenge, /^[A-Za-z0-9_-]{43}$/);
      assert.equal(query.scope, SCOPE);
      assert.equal(query.response_type, 'code');
      assert.equal(query.redirect_uri, harness.appUrl);
      assert.equal(query.audience, harness.standins.audience);

      assert.equal(pathOf(page), '/workspace');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.folvendrixStarted), '1');
      const layout = page.locator('[data-signed-in-layout]');
      assert.equal(await layout.locator('main.protected-layout__main h1').textContent(), 'Workspace');
      assert.equal(await page.title(), 'Workspace | Folvendrix');
      assert.equal(await layout.evaluate((el) => el.classList.contains('protected-layout--desktop')), mode === 'desktop');
      assert.equal(await page.locator('[data-user-bar]').getByRole('link', { name: 'My library' }).count(), mode === 'desktop' ? 1 : 0);
      assert.deepEqual(requests.outside(), []);
      assert.deepEqual(errors.map(String), []);
    });

    // The app itself saves only in-app paths; the saved state is replaced at the return to show
    // what the redirect callback does with whatever comes back.
    for (const [returnTo, landing] of [
      ['/account?x=1', '/account?x=1'],
      ['//evil.example/a', null],
      ['https://evil.example/', null],
      ['/\\evil.example', null],
    ]) {
      const expected = landing ?? homeOf(mode);
      test(`a saved returnTo ${JSON.stringify(returnTo)} lands on ${expected} (${mode})`, async (t) => {
        const { context, page } = await openFor(t, { mode, path: '/workspace' });
        await context.route(/evil\.example/, (route) => route.abort());
        await plantReturnTo(context, returnTo);
        const requests = watchRequests(page);

        await signInFromGate(page);
        // An outside target lands on the current path, the callback's "/", which the routes
        // send on to the mode's home page.
        await page.waitForURL((url) => `${url.pathname}${url.search}` === expected);
        if (expected === '/library') await page.getByRole('heading', { level: 1, name: 'Folvendrix Library' }).waitFor();
        else await waitForSignedIn(page);

        assert.equal(pathOf(page), expected);
        assert.deepEqual(requests.outside(), [], 'no request, navigations included, left for another host');
      });
    }

    test(`three failing API calls after the refresh token was revoked cause one authorize navigation, back to "/account?x=1" (${mode})`, async (t) => {
      const { page } = await signedIn(t, { mode, path: '/account?x=1' });
      const navigations = authorizeNavigations(page);
      await accountRecordShown(page);
      const token = await latestAccessToken();
      await harness.control.revoke({ sub: harness.standins.user.sub });
      const revokedAt = Date.now();

      await returnAfter(page, () => startApiCalls(page, { endpoint: 'user/credits', token, times: 3 }));
      await waitForSignedIn(page);

      assert.equal(navigations.length, 1);
      const authorizes = await authorizeRequests();
      assert.equal(authorizes.length, 2, 'the first sign-in and the one after the lapse');
      // The signed-in layout reads the account record itself before the revocation and after the
      // return; the three calls are the ones between.
      const calls = (await harness.control.requests({ server: 'api', method: 'GET', path: '/api/v1/user/credits' })).requests.filter(
        (call) => call.at >= revokedAt && call.at <= authorizes[1].at,
      );
      assert.equal(calls.length, 3, 'each call is sent once: no renewed token to retry with');
      assert.ok(calls.every((call) => call.authorization === true));
      assert.equal(pathOf(page), '/account?x=1');
      assert.equal(await page.locator('main.protected-layout__main h1').textContent(), 'Account');
    });

    test(`a return the issuer refused shows the verification screen on the page sign-in started from (${mode})`, async (t) => {
      await harness.control.authorizeError('access_denied', 'Please verify your email before logging in.');
      const { page } = await openFor(t, { mode, path: '/workspace' });
      await gate(page).waitFor();

      await signInFromGate(page);
      const verify = page.locator('[data-sign-in-gate="verify"]');
      await verify.waitFor();

      assert.equal(pathOf(page), '/workspace');
      assert.equal(await verify.getByRole('heading', { level: 1 }).textContent(), 'Verify your email to continue');
      assert.equal(await page.locator('[data-signed-in-layout]').count(), 0);
    });

    test(`sign-out ends signed out and clears what the page keeps (${mode})`, async (t) => {
      const { page } = await signedIn(t, { mode });
      // The account's saved appearance applies once its record arrives; plant the page's own
      // values after that.
      await accountRecordShown(page);
      await page.evaluate(() => {
        localStorage.setItem('folvendrix:extraction-draft:review-1', '{"rows":[]}');
        localStorage.setItem('folvendrix:last-activity', String(Date.now()));
        localStorage.setItem('ren-paper', 'sepia');
        sessionStorage.setItem('folvendrix.welcome-skipped:standin|test-user', '1');
        sessionStorage.setItem('folvendrix_pending_verification', '1');
      });
      const before = await storageOf(page);
      assert.ok(Object.keys(before.local).some((k) => k.startsWith(mode === 'desktop' ? PROTECTED_PREFIX : LIBRARY_PREFIX)));

      await page.getByRole('button', { name: 'Account menu' }).click();
      const signOut = page.locator('[data-sign-out]');
      assert.equal(await signOut.getAttribute('role'), 'menuitem');
      assert.equal((await signOut.textContent()).trim(), 'Sign Out');
      const loggedOut = page.waitForRequest((r) => r.isNavigationRequest() && new URL(r.url()).pathname === '/v2/logout');
      await signOut.click();
      await loggedOut;
      await page.waitForURL((url) => url.origin === harness.appUrl && url.pathname === homeOf(mode));
      await waitForStarted(page);

      const [logout] = (await harness.control.requests({ server: 'issuer', path: '/v2/logout' })).requests;
      assert.equal(logout.query.returnTo, harness.appUrl);
      const after = await storageOf(page);
      assert.deepEqual(
        Object.keys(after.local).filter((k) => k.startsWith(LIBRARY_PREFIX) || k.startsWith(PROTECTED_PREFIX) || k.startsWith('folvendrix:')),
        [],
      );
      assert.deepEqual(Object.keys(after.session).filter((k) => k.startsWith('folvendrix')), []);
      assert.equal(after.local['ren-paper'], 'sepia', 'the reading mode is the device\'s, not the account\'s');

      if (mode === 'desktop') await page.goto('/workspace');
      await gate(page).waitFor();
      assert.equal((await authorizeRequests()).length, 1, 'signed out, the gate waits for the user');
    });
  }
});

describe('sign-in in the desktop', () => {
  beforeEach(() => harness.control.reset());

  // Right after the return the first page is still reading its sealed entries; a page loaded
  // anew at once cuts those reads off and must still find the sign-in.
  test('a reload and a navigation at once after sign-in stay signed in without the issuer; the cache is kept only sealed', async (t) => {
    const { page, desktop } = await signedIn(t, { mode: 'desktop' });
    const navigations = authorizeNavigations(page);

    await page.reload();
    assert.equal(await shownAfterLoad(page), 'signed in', 'after the reload');
    assert.equal(pathOf(page), '/workspace');
    await page.goto('/account');
    assert.equal(await shownAfterLoad(page), 'signed in', 'after the navigation');
    assert.equal(navigations.length, 0);
    assert.equal((await authorizeRequests()).length, 1);

    const prefix = `${PROTECTED_PREFIX}${harness.standins.issuer}:${harness.standins.clientId}:`;
    const refreshTokens = await issuedRefreshTokens();
    assert.equal(refreshTokens.length, 1, 'the new pages read the sealed entries; none had to renew the tokens');
    const { local, session } = await storageOf(page);
    const cookies = await page.evaluate(() => document.cookie);
    const keys = Object.keys(local);
    assert.deepEqual(keys.filter((k) => k.startsWith(LIBRARY_PREFIX)), []);
    // Besides the device's look, the page keeps nothing but the sign-in cache.
    const signInKeys = keys.filter((k) => !LOOK_KEYS.includes(k));
    assert.ok(signInKeys.length >= 2, 'the tokens and the user are both cached');
    for (const key of signInKeys) {
      assert.ok(key.startsWith(prefix), key);
      assert.ok(key.slice(prefix.length).startsWith(`${LIBRARY_PREFIX}::${harness.standins.clientId}::`), key);
    }
    for (const token of refreshTokens) {
      for (const value of [...Object.values(local), ...Object.values(session), cookies]) assert.ok(!value.includes(token));
    }
    // The sealed entries are the library's real cache: the refresh token is inside one.
    const opened = signInKeys.map((key) => desktop.unseal(JSON.parse(local[key])));
    assert.ok(opened.some((text) => JSON.parse(text).body?.refresh_token === refreshTokens.at(-1)));
  });

  test('a cache copied to another Windows account opens nothing: the gate asks to sign in again', async (t) => {
    const first = await signedIn(t, { mode: 'desktop' });
    const { local } = await storageOf(first.page);
    const sealed = Object.fromEntries(Object.entries(local).filter(([k]) => k.startsWith(PROTECTED_PREFIX)));

    // The whole web view's storage, cookies too, on a machine where another account is signed in.
    const other = await openFor(t, { mode: 'desktop', path: null, desktop: new FakeDesktop() });
    await other.context.addCookies(await first.context.cookies(harness.appUrl));
    await other.context.addInitScript((entries) => {
      if (sessionStorage.getItem('copied')) return;
      sessionStorage.setItem('copied', '1');
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, sealed);
    await other.page.goto('/workspace');
    await gate(other.page).waitFor();

    assert.deepEqual(Object.keys((await storageOf(other.page)).local).filter((k) => k.startsWith(PROTECTED_PREFIX)), []);
    assert.ok(other.desktop.callsOf('auth_cache_unprotect').length > 0);
    assert.equal((await authorizeRequests()).length, 1, 'only the first account signed in');
  });
});
