// Every route of the app, signed in, with nothing reachable but this machine: no route throws an
// uncaught error, the payment provider's page script being out of reach included.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { goInApp, signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const JOBS = {
  screening: '3f2a9c1e-0000-4000-8000-000000000005',
  fullText: '3f2a9c1e-0000-4000-8000-000000000002',
  extraction: '3f2a9c1e-0000-4000-8000-000000000003',
  failed: '3f2a9c1e-0000-4000-8000-000000000006',
  safety: '3f2a9c1e-0000-4000-8000-000000000010',
};

const BROWSER_ROUTES = [
  '/workspace',
  '/workspace?tab=discovery',
  '/workspace?tab=search-assist',
  '/workspace?tab=monitors',
  '/workspace?tab=monitors&monitor=new',
  `/workspace?tab=results&job=${JOBS.screening}`,
  `/workspace?tab=results&job=${JOBS.failed}`,
  `/workspace?tab=results&kind=full-text&job=${JOBS.fullText}`,
  `/workspace?tab=results&kind=extraction&job=${JOBS.extraction}`,
  `/workspace?tab=results&kind=pv&job=${JOBS.safety}`,
  '/billing',
  '/account',
  '/notifications',
  '/organization/setup',
  '/invite/inv-unknown',
  '/admin',
  '/admin/platform',
  '/payments',
  '/payments/success',
  '/payments/cancel',
  '/contact',
  '/terms',
  '/eula',
  '/verify-email',
  '/no-such-page',
];

const DESKTOP_ROUTES = ['/library', '/get-papers', '/workspace'];

const LOCAL = new Set(['127.0.0.1', 'localhost', 'desktop-bridge.test']);

/** Opens a signed-in page whose requests off this machine fail as they do with no network. */
async function offline(t, mode) {
  const session = await openFor(t, { mode, path: null });
  await session.context.route('**/*', (route) => (LOCAL.has(new URL(route.request().url()).hostname) ? route.fallback() : route.abort('internetdisconnected')));
  let inFlight = 0;
  session.page.on('request', () => (inFlight += 1));
  for (const done of ['requestfinished', 'requestfailed']) session.page.on(done, () => (inFlight -= 1));
  session.settled = () => until(async () => inFlight === 0, 'requests never settled');
  await session.page.goto('/workspace');
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  return session;
}

async function visitAll(session, routes) {
  const { page, errors } = session;
  const seen = [];
  for (const path of routes) {
    await goInApp(page, path);
    await page.locator('h1, [role="alert"]').first().waitFor();
    await session.settled();
    seen.push(...errors.splice(0).map((error) => `${path}: ${error}`));
  }
  return seen;
}

describe('offline, every route', () => {
  test('in a browser no route throws an uncaught error', async (t) => {
    await harness.control.reset();
    await harness.control.call('POST', 'platform-staff', {});
    await harness.control.call('POST', 'org-admin', { role: 'org-admin' });
    const session = await offline(t, 'browser');
    assert.deepEqual(await visitAll(session, BROWSER_ROUTES), []);
  });

  test('in the desktop no route throws an uncaught error', async (t) => {
    await harness.control.reset();
    const session = await offline(t, 'desktop');
    assert.deepEqual(await visitAll(session, DESKTOP_ROUTES), []);
  });
});
