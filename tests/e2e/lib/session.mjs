// Helpers for the sign-in tests: what the stand-ins saw, what the page stored, where the page's
// requests went, and the round trip through the issuer.
import { harness } from './harness.mjs';

export const STARTED = 'html[data-folvendrix-started="1"]';

export function waitForStarted(page, timeout = 30_000) {
  return page.locator(STARTED).waitFor({ state: 'attached', timeout });
}

/** The /authorize requests the issuer stand-in received, with their query parameters. */
export async function authorizeRequests() {
  return (await harness.control.requests({ server: 'issuer', path: '/authorize' })).requests;
}

/** Every refresh-token string the issuer stand-in handed out (to look for them in storage). */
export async function issuedRefreshTokens() {
  return (await harness.control.tokens()).refreshTokens.map((r) => r.token);
}

/** {local, session}: both of the page's stores as key-to-value objects. */
export function storageOf(page) {
  return page.evaluate(() => {
    const dump = (store) => Object.fromEntries(Array.from({ length: store.length }, (_, i) => store.key(i)).map((k) => [k, store.getItem(k)]));
    return { local: dump(localStorage), session: dump(sessionStorage) };
  });
}

/**
 * Records the origin of every request the page makes from now on; `outside()` lists those that
 * went anywhere but the app, the stand-ins and the faked desktop bridge.
 */
export function watchRequests(page) {
  const { standins } = harness;
  const known = new Set([harness.appUrl, new URL(standins.api).origin, new URL(standins.issuer).origin, 'http://desktop-bridge.test']);
  const seen = [];
  page.on('request', (request) => seen.push(request.url()));
  return {
    all: () => [...seen],
    outside: () => seen.filter((url) => !url.startsWith('data:') && !url.startsWith('blob:') && !known.has(new URL(url).origin)),
  };
}

/** The in-app path "/" sends a visitor on to: the local library in the desktop, else the workspace. */
export function homeOf(mode) {
  return mode === 'desktop' ? '/library' : '/workspace';
}

/**
 * Every top-level navigation of the page to the issuer's /authorize from now on (a live list),
 * so a test can tell how many times the app itself sent the user to sign in.
 */
export function authorizeNavigations(page) {
  const issuer = new URL(harness.standins.issuer).origin;
  const seen = [];
  page.on('request', (request) => {
    if (!request.isNavigationRequest() || request.frame() !== page.mainFrame()) return;
    const url = new URL(request.url());
    if (url.origin === issuer && url.pathname === '/authorize') seen.push(url);
  });
  return seen;
}

/**
 * Runs `action` (which sends the page to the issuer), then resolves once the page has come back
 * and the app has left the callback address.
 */
export async function returnAfter(page, action, { timeout = 20_000 } = {}) {
  const back = page.waitForURL((url) => url.origin === harness.appUrl && url.searchParams.has('state'), { timeout });
  await action();
  await back;
  await page.waitForURL((url) => !url.searchParams.has('state'), { timeout });
  await waitForStarted(page, timeout);
}

/** Clicks the sign-in gate's button; the issuer signs the test user in at once and sends them back. */
export function signInFromGate(page) {
  const button = page.locator('[data-sign-in-gate="sign-in"]').getByRole('button', { name: 'Sign in' });
  return returnAfter(page, () => button.click());
}

/**
 * Moves the app to `path` the way its own links do, without reloading: only the views of the new
 * page load, so a case can tell which requests a page of its own made.
 */
export function goInApp(page, path) {
  return page.evaluate((to) => {
    window.history.pushState(null, '', to);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

/** Resolves once the signed-in layout shows a page. */
export function waitForSignedIn(page, timeout = 20_000) {
  return page.locator('[data-signed-in-layout] main.protected-layout__main h1').waitFor({ timeout });
}

/**
 * Replaces the `returnTo` the sign-in library saved when sign-in started, in the document the
 * issuer sends back to, before any of the app's scripts run: a saved state the app's own sign-in
 * code never writes (an outside address, say) reaches the real redirect callback this way.
 */
export function plantReturnTo(context, returnTo) {
  return context.addInitScript(
    ({ key, returnTo, appOrigin }) => {
      if (window.location.origin !== appOrigin || !new URLSearchParams(window.location.search).has('state')) return;
      const saved = sessionStorage.getItem(key);
      if (saved !== null) sessionStorage.setItem(key, JSON.stringify({ ...JSON.parse(saved), appState: { returnTo } }));
    },
    { key: `a0.spajs.txs.${harness.standins.clientId}`, returnTo, appOrigin: harness.appUrl },
  );
}

/**
 * Starts `times` calls of GET `endpoint` through the app's own REST client in its page (the test
 * entry of the build) and returns at once: a lapsed sign-in makes the page leave while they run.
 */
export function startApiCalls(page, { endpoint, token, times }) {
  return page.evaluate(
    async ({ probe, endpoint, token, times }) => {
      const { apiGet } = await import(probe);
      for (let i = 0; i < times; i += 1) apiGet(endpoint, token).catch(() => {});
    },
    { probe: harness.appProbeUrl, endpoint, token, times },
  );
}

/** The newest access token the issuer handed to the test user. */
export async function latestAccessToken() {
  const { accessTokens } = await harness.control.tokens();
  const mine = accessTokens.filter((t) => t.sub === harness.standins.user.sub);
  if (mine.length === 0) throw new Error('the issuer has handed out no access token yet');
  return mine[mine.length - 1].token;
}
