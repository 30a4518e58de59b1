// The notifications inbox and the bell against the stand-in: 45 seeded notifications paged as
// 30 then 45, a comment pushed over the live connection that lands first in both lists once,
// raises the bell's count and shows its notice, and "Open" that follows an in-app link only.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const HOUR = 3_600_000;

function seeded(count) {
  const now = Date.now();
  return Array.from({ length: count }, (_, i) => ({
    kind: ['comment', 'job_complete', 'job_failed', 'invitation'][i % 4],
    title: i === 0 ? 'Results are ready' : `Screening update ${i + 1}`,
    body: i === 1 ? '<img src=x onerror="window.__pwned=1">' : `Stage ${i + 1} of the review changed.`,
    link: i === 0 ? '/workspace?tab=results' : i === 2 ? 'https://evil.example/' : undefined,
    created_at: new Date(now - i * 7 * HOUR).toISOString(),
  }));
}

async function socketOpen() {
  const end = Date.now() + 20_000;
  while ((await harness.control.sockets()).connections.length !== 1) {
    if (Date.now() > end) throw new Error('no live connection');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

describe('notifications', () => {
  beforeEach(() => harness.control.reset());

  test('inbox pages 45, a pushed comment lands once in inbox and bell with a notice, "Open" follows in-app links only', async (t) => {
    await harness.control.seed({ notifications: seeded(45) });
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/notifications' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const rows = page.locator('.notifications-inbox__row');
    const bellCount = page.locator('[data-bell-count]');

    await page.waitForFunction(() => document.querySelectorAll('.notifications-inbox__row').length === 30);
    await page.getByRole('button', { name: 'Load more' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.notifications-inbox__row').length === 45);
    assert.equal(await page.getByRole('button', { name: 'Load more' }).count(), 0);
    assert.equal(await bellCount.textContent(), '45');
    assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
    assert.equal(await rows.nth(1).locator('img').count(), 0);
    // Only the first row's link stays inside the app.
    assert.equal(await rows.nth(0).getByRole('button', { name: 'Open' }).count(), 1);
    assert.equal(await rows.nth(2).getByRole('button', { name: 'Open' }).count(), 0);

    await socketOpen();
    const pushed = { id: 'live-1', kind: 'comment', title: 'Priya commented on record 214', body: 'Is this one an RCT?', created_at: new Date().toISOString() };
    await harness.control.notify(pushed);
    await harness.control.notify(pushed);
    await page.locator('[data-toasts] [data-visible="true"]').filter({ hasText: 'Priya commented on record 214' }).waitFor();
    await page.waitForFunction(() => document.querySelectorAll('.notifications-inbox__row').length === 46);
    assert.match(await rows.nth(0).textContent(), /Priya commented on record 214/);
    await page.waitForFunction(() => document.querySelector('[data-bell-count]')?.textContent === '46');

    await page.getByRole('button', { name: 'Notifications' }).click();
    const entries = page.locator('.notification-bell__entry');
    await entries.first().waitFor();
    assert.equal(await entries.count(), 8);
    assert.match(await entries.first().textContent(), /Priya commented on record 214/);
    const shots = process.env.E2E_SCREENSHOTS;
    if (shots) {
      // Past the drop-down's opening transition, so the picture shows it settled.
      await page.waitForTimeout(400);
      await page.screenshot({ path: `${shots}/notifications-bell.png` });
    }
    await page.keyboard.press('Escape');
    if (shots) {
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.waitForTimeout(400);
      await page.screenshot({ path: `${shots}/notifications.png` });
    }

    await rows.filter({ hasText: 'Results are ready' }).getByRole('button', { name: 'Open' }).click();
    await page.waitForURL((url) => url.pathname === '/workspace' && url.search === '?tab=results');
    // The removal reaches the service after the page has moved on.
    const end = Date.now() + 10_000;
    while ((await harness.control.state()).notifications.some((n) => n.title === 'Results are ready')) {
      if (Date.now() > end) throw new Error('the opened notification was not removed on the service');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(errors.map(String), []);
  });

  test("an organisation's logo sits in the top bar and its brand colour replaces the app's", async (t) => {
    await harness.control.seed({
      account: {
        organization_name: 'Harbor Lane Research',
        organization_logo_url: '/api/v1/organizations/org_harbor/logo.svg?name=Harbor%20Lane%20Research',
        organization_brand_color: ' #0D7A5F ',
        org_role: 'researcher',
      },
    });
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/notifications' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const logo = page.locator('[data-user-bar] [data-org-badge] img');
    await logo.waitFor();
    assert.equal(await logo.getAttribute('alt'), 'Harbor Lane Research logo');
    await page.waitForFunction(() => document.querySelector('[data-org-badge] img')?.naturalWidth > 0);
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--primary-color') === 'rgb(13, 122, 95)');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('[data-user-bar]')).backgroundColor), 'rgb(13, 122, 95)');
    await page.locator('.notifications-inbox__row').first().waitFor();
    if (process.env.E2E_SCREENSHOTS) await page.screenshot({ path: `${process.env.E2E_SCREENSHOTS}/notifications-brand.png` });
    assert.deepEqual(errors.map(String), []);
  });
});
