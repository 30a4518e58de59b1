// Helpers for the sign-in tests that need no page markup: what the stand-ins saw, what the
// page stored, where the page's requests went.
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
