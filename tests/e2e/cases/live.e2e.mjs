// The live connection of the built app against the stand-in's WebSocket, in a browser and in
// the (faked) desktop frame: one ticket and one socket after sign-in, pushed messages as notices,
// a dropped socket reopened with a new ticket, a terminal close that stays closed, and the
// access token never in a socket's address.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { latestAccessToken, signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const MODES = ['browser', 'desktop'];
const RECONNECTED = 'Reconnected — live updates are on.';

/** Polls the stand-in's socket report until `condition` holds for it; returns that report. */
async function socketsWhen(condition, what, timeout = 20_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const report = await harness.control.sockets();
    if (condition(report)) return report;
    if (Date.now() > end) throw new Error(`${what}: ${JSON.stringify(report)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function toasts(page) {
  return page.locator('[data-toasts] [data-visible="true"]');
}

async function signedIn(t, mode) {
  const session = await openFor(t, { mode, path: '/workspace' });
  const socketUrls = [];
  session.page.on('websocket', (ws) => socketUrls.push(ws.url()));
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  return { ...session, socketUrls };
}

describe('live connection', () => {
  beforeEach(() => harness.control.reset());

  for (const mode of MODES) {
    test(`after sign-in one ticket and one socket; a pushed completion shows its notice (${mode})`, async (t) => {
      const { page, errors, socketUrls } = await signedIn(t, mode);
      const report = await socketsWhen((r) => r.connections.length === 1, 'no socket opened');
      assert.equal(report.counts.tickets, 1);
      assert.equal(report.counts.upgrades, 1);

      await harness.control.push({ type: 'job_complete', data: { review_title: 'Statins and sleep', included_count: 1234, total_papers: 5000 } });
      const notice = toasts(page).filter({ hasText: 'Screening complete' });
      await notice.waitFor();
      assert.equal(await notice.locator('p').textContent(), 'Statins and sleep finished — 1,234 of 5,000 included.');

      const token = await latestAccessToken();
      assert.ok(socketUrls.length >= 1);
      for (const url of [...socketUrls, ...report.connections.map((c) => c.url)]) {
        assert.match(url, /\/api\/v1\/ws\?ticket=[^&]+$/);
        assert.ok(!url.includes(token), 'the access token is in no socket address');
      }
      assert.equal((await harness.control.sockets()).counts.tickets, 1);
      assert.deepEqual(errors.map(String), []);
    });

    test(`a dropped socket reopens with a new ticket and says so once; a 4401 close stays closed (${mode})`, async (t) => {
      const { page, socketUrls } = await signedIn(t, mode);
      await socketsWhen((r) => r.connections.length === 1, 'no socket opened');

      await harness.control.closeSockets({ terminate: true });
      const reopened = await socketsWhen((r) => r.connections.length === 1 && r.counts.upgrades === 2, 'no second socket');
      assert.equal(reopened.counts.tickets, 2);
      const notice = toasts(page).filter({ hasText: RECONNECTED });
      await notice.waitFor();
      assert.equal(await notice.count(), 1);
      assert.equal(new Set(socketUrls).size, 2, 'each socket had its own ticket');

      await harness.control.closeSockets({ code: 4401, reason: 'Signed out' });
      await socketsWhen((r) => r.connections.length === 0, 'the socket stayed open');
      // The network "coming back" would reconnect at once, were it not a terminal close.
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await page.waitForTimeout(1_500);
      const after = await harness.control.sockets();
      assert.equal(after.counts.tickets, 2, 'no ticket asked for after 4401');
      assert.equal(after.connections.length, 0);
    });
  }

  test('three refused tickets before any open give one "Live updates unavailable" notice', async (t) => {
    await harness.control.failTickets({ times: 3, status: 503 });
    const { page } = await signedIn(t, 'browser');
    const notice = toasts(page).filter({ hasText: 'Live updates unavailable' });
    await notice.waitFor({ timeout: 20_000 });
    assert.equal(await notice.count(), 1);
    await socketsWhen((r) => r.connections.length === 1, 'no socket after the refusals');
  });
});
