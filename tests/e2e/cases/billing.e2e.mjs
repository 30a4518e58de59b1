// Billing, account and the top-bar widgets of the built app against the stand-ins: payment
// pages opened (or refused) in both modes, live events that reload the account record, the
// deactivated banner, the welcome dialog's skip per tab, and the two-factor set-up request.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { authorizeRequests, returnAfter, signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const MFA_POLICY = 'http://schemas.openid.net/pape/policies/2007/06/multi-factor';
const PAYMENT_PAGE = '<!doctype html><title>Payment stand-in</title><p>Payment page</p>';

function toasts(page) {
  return page.locator('[data-toasts] [data-visible="true"]');
}

const preset = (name) => harness.control.call('POST', 'billing/preset', { preset: name });

/** Signs in at `path` and waits for its page. */
async function signedIn(t, { mode = 'browser', path = '/billing', desktop } = {}) {
  const session = await openFor(t, { mode, path, desktop });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  return session;
}

/** Answers every request to the payment hosts with a small page, and lists them. */
async function catchPaymentPages(context) {
  const seen = [];
  await context.route(/^https:\/\/(checkout|billing)\.stripe\.com\//, (route) => {
    seen.push(route.request().url());
    return route.fulfill({ status: 200, contentType: 'text/html', body: PAYMENT_PAGE });
  });
  await context.route(/^https?:\/\/evil\.example\//, (route) => {
    seen.push(route.request().url());
    return route.fulfill({ status: 200, contentType: 'text/html', body: PAYMENT_PAGE });
  });
  return seen;
}

async function creditRequests() {
  return (await harness.control.requests({ server: 'api', path: '/api/v1/user/credits', method: 'GET' })).requests.length;
}

describe('payment pages', () => {
  beforeEach(async () => {
    await harness.control.reset();
    await preset('plus');
  });

  test('browser: the portal and a credit checkout on the payment hosts are navigated to', async (t) => {
    const { context, page, errors } = await signedIn(t);
    const seen = await catchPaymentPages(context);
    await page.getByRole('button', { name: 'Open billing settings' }).click();
    await page.waitForURL(/^https:\/\/billing\.stripe\.com\/p\/session\//);
    assert.equal(seen.length, 1);

    await page.goto('/billing');
    await waitForSignedIn(page);
    await page.getByRole('button', { name: 'Buy more credits' }).click();
    const dialog = page.getByRole('dialog', { name: 'Buy more credits' });
    await dialog.getByLabel('Credit packs').fill('3');
    assert.equal(await dialog.locator('[data-pack-total]').textContent(), '$150');
    await dialog.getByRole('button', { name: 'Buy 3,000 credits' }).click();
    await page.waitForURL('https://checkout.stripe.com/c/pay/cs_test_packs_3');
    const posted = (await harness.control.requests({ server: 'api', path: '/api/v1/billing/credits/checkout', method: 'POST' })).requests;
    assert.equal(posted.length, 1);
    assert.deepEqual(errors.map(String), []);
  });

  test('desktop: both go to the system browser and the page stays', async (t) => {
    const { context, page, desktop } = await signedIn(t, { mode: 'desktop' });
    const seen = await catchPaymentPages(context);
    await page.getByRole('button', { name: 'Open billing settings' }).click();
    await until(() => desktop.callsOf('desktop_open_external').length === 1, 'the portal was not handed to the system browser');
    assert.match(desktop.callsOf('desktop_open_external')[0].args.url, /^https:\/\/billing\.stripe\.com\/p\/session\//);

    await page.getByRole('button', { name: 'Buy more credits' }).click();
    await page.getByRole('dialog', { name: 'Buy more credits' }).getByRole('button', { name: 'Buy 1,000 credits' }).click();
    await until(() => desktop.callsOf('desktop_open_external').length === 2, 'the checkout was not handed to the system browser');
    assert.equal(desktop.callsOf('desktop_open_external')[1].args.url, 'https://checkout.stripe.com/c/pay/cs_test_packs_1');
    assert.equal(new URL(page.url()).pathname, '/billing');
    assert.deepEqual(seen, []);
  });

  for (const url of ['https://evil.example/p', 'http://billing.stripe.com/p/session/x', 'javascript:alert(1)']) {
    test(`a payment address ${url} opens nothing`, async (t) => {
      const { context, page } = await signedIn(t);
      const seen = await catchPaymentPages(context);
      await harness.control.inject({ method: 'POST', path: '/api/v1/billing/portal', status: 200, body: { url } });
      await page.getByRole('button', { name: 'Open billing settings' }).click();
      await toasts(page).filter({ hasText: 'Something went wrong' }).waitFor();

      await harness.control.inject({ method: 'POST', path: '/api/v1/billing/credits/checkout', status: 200, body: { url } });
      await page.getByRole('button', { name: 'Buy more credits' }).click();
      const buy = page.getByRole('dialog', { name: 'Buy more credits' }).getByRole('button', { name: 'Buy 1,000 credits' });
      await buy.click();
      await toasts(page).filter({ hasText: 'Could not start checkout.' }).waitFor();
      await assert.doesNotReject(buy.click({ trial: true, timeout: 2_000 }), 'the button is usable again');
      assert.equal(new URL(page.url()).pathname, '/billing');
      assert.deepEqual(seen, []);
    });
  }
});

describe('billing page against the stand-in', () => {
  beforeEach(() => harness.control.reset());

  test('a pending change is cancelled and the page shows the plan without it', async (t) => {
    await preset('pending');
    const { page } = await signedIn(t);
    const notice = page.getByRole('alert').filter({ hasText: 'Plan change scheduled' });
    await notice.getByRole('button', { name: 'Cancel this change' }).click();
    await toasts(page).filter({ hasText: 'Scheduled change cancelled' }).waitFor();
    await notice.waitFor({ state: 'detached' });
    assert.equal((await harness.control.requests({ server: 'api', path: '/api/v1/billing/summary', method: 'GET' })).requests.length, 2);
  });

  test('covered by an organisation: nothing to pay, and the meter offers no buying', async (t) => {
    await preset('org');
    const { page } = await signedIn(t);
    await page.getByText('Your access is covered by Northwind Health Research').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Cancel subscription' }).count(), 0);
    assert.equal(await page.locator('[data-credits-meter]').getByRole('button').count(), 0);
  });
});

describe('live events and notices', () => {
  beforeEach(() => harness.control.reset());

  async function meterText(page) {
    return page.getByRole('meter', { name: 'Credits used' }).getAttribute('aria-valuetext');
  }

  test('credits_changed and a logo change reload the record; a rename does not', async (t) => {
    const { page } = await signedIn(t, { path: '/account' });
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no socket');
    await until(async () => (await meterText(page)) === '70 of 250 credits used', 'the meter never read the record');

    await harness.control.seed({ account: { credits_remaining: 50, purchased_credits: 200 } });
    await harness.control.push({ type: 'credits_changed', data: {} });
    await until(async () => (await meterText(page)) === '200 of 250 credits used · 200 purchased credits left', 'credits_changed did not reload');

    const before = await creditRequests();
    await harness.control.push({ type: 'org_changed', data: { reason: 'name' } });
    await harness.control.push({ type: 'org_changed', data: { reason: 'logo' } });
    await until(async () => (await creditRequests()) === before + 1, 'the logo change did not reload the record');
    await page.waitForTimeout(500);
    assert.equal(await creditRequests(), before + 1, 'the rename reloaded it too');
  });

  test('removed from the organisation on "/admin" goes to "/workspace"', async (t) => {
    const { page } = await signedIn(t, { path: '/admin' });
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no socket');
    const entries = await page.evaluate(() => window.history.length);
    await harness.control.push({ type: 'membership_changed', data: { reason: 'removed' } });
    await page.waitForURL((url) => url.pathname === '/workspace');
    assert.equal(await page.evaluate(() => window.history.length), entries, '"/admin" was replaced, not left behind');
  });

  test('a reply marked account_deactivated shows the banner with a way to get in touch', async (t) => {
    await harness.control.inject({
      method: 'GET',
      path: '/api/v1/billing/summary',
      status: 403,
      body: { detail: 'This account has been deactivated.' },
      headers: { 'X-Error-Code': 'account_deactivated' },
    });
    const { page } = await signedIn(t);
    const banner = page.locator('[data-deactivated-banner]');
    await banner.waitFor();
    assert.match(await banner.textContent(), /^Account deactivated.*An administrator has deactivated your account/);
    assert.equal(await banner.getByRole('link', { name: 'contact us' }).getAttribute('href'), '/contact');
  });
});

describe('account', () => {
  beforeEach(() => harness.control.reset());

  test('the welcome dialog skipped in one tab shows again in a new tab', async (t) => {
    await harness.control.seed({ account: { first_name: '', last_name: '' } });
    const { context, page } = await signedIn(t, { path: '/account' });
    const welcome = page.getByRole('dialog', { name: 'Welcome to Folvendrix' });
    await welcome.getByRole('button', { name: 'Skip for now' }).click();
    await welcome.waitFor({ state: 'detached' });
    await page.reload();
    await waitForSignedIn(page);
    await page.getByRole('meter', { name: 'Credits used' }).waitFor();
    await page.waitForTimeout(300);
    assert.equal(await welcome.count(), 0, 'the skip holds in this tab');

    const other = await context.newPage();
    await other.goto('/account');
    await other.getByRole('dialog', { name: 'Welcome to Folvendrix' }).waitFor();
  });

  test('"Sepia" marks the page, remembers it, shows the light scheme and saves it to the account', async (t) => {
    const { page } = await signedIn(t, { path: '/account' });
    await page.getByRole('region', { name: 'Appearance' }).getByText('Sepia', { exact: true }).click({ force: true });
    await until(async () => (await harness.control.state()).account.theme_preference === 'sepia', 'the choice was not saved');
    const look = await page.evaluate(() => ({
      paper: document.documentElement.getAttribute('data-ren-paper'),
      scheme: document.documentElement.getAttribute('data-mantine-color-scheme'),
      stored: localStorage.getItem('ren-paper'),
    }));
    assert.deepEqual(look, { paper: 'sepia', scheme: 'light', stored: 'sepia' });
  });

  test('two-factor set-up asks the issuer for the multi-factor policy and comes back to "/account"', async (t) => {
    const { page } = await signedIn(t, { path: '/account' });
    const before = (await authorizeRequests()).length;
    await returnAfter(page, () => page.getByRole('button', { name: 'Set up two-factor sign-in' }).click());
    const requests = await authorizeRequests();
    assert.equal(requests.length, before + 1);
    assert.equal(requests[requests.length - 1].query.acr_values, MFA_POLICY);
    await page.waitForURL((url) => url.pathname === '/account');
  });
});
