// Payments, organisation set-up, invitations and the public legal and contact pages, in Chromium
// against the stand-ins: hosted checkout and set-up pages on the loopback https stand-in under
// the provider's hosts, and a fake of the provider's browser script routed into the page.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { e2eRoot } from '../lib/paths.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const STRIPE_FAKE = join(e2eRoot, 'fixtures', 'stripe-fake', 'stripe.js');

/** Serves the fake script; `script.blocked = true` makes its host unreachable, as offline. */
async function routeStripe(context) {
  const script = { blocked: false, asked: 0 };
  await context.route('https://js.stripe.com/**', (route) => {
    script.asked += 1;
    return script.blocked ? route.abort('internetdisconnected') : route.fulfill({ path: STRIPE_FAKE, contentType: 'application/javascript' });
  });
  return script;
}

async function signedIn(t, { mode = 'browser', path, account } = {}) {
  if (account) await harness.control.seed({ account });
  const session = await openFor(t, { mode, path: '/workspace' });
  session.script = await routeStripe(session.context);
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  if (path) await session.page.goto(path);
  return session;
}

/** With E2E_SHOTS set, keeps a picture of the page there for a person to look at. */
async function shot(page, name, fullPage = false) {
  if (process.env.E2E_SHOTS) await page.screenshot({ path: join(process.env.E2E_SHOTS, `${name}.png`), fullPage });
}

async function until(check, ms = 10_000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('condition not met');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const notices = (page) => page.locator('[data-toasts] [data-visible="true"]');
const noPlan = { role: 'free', subscription_plan: null, subscription_status: 'canceled' };

describe('checkout', () => {
  beforeEach(() => harness.control.reset());

  test('signed out, a plan starts sign-up and returns to the plans', async (t) => {
    const { page } = await openFor(t, { path: '/payments' });
    await page.getByRole('heading', { name: 'Choose your plan' }).waitFor();
    const asked = page.waitForRequest((req) => req.url().startsWith(`${harness.standins.issuer}/authorize`));
    await page.locator('[data-plan="student"]').getByRole('button', { name: 'Choose Plus' }).click();
    const authorize = new URL((await asked).url());
    assert.equal(authorize.searchParams.get('screen_hint'), 'signup');
    await page.waitForURL((url) => url.origin === harness.appUrl && url.pathname === '/payments', { timeout: 20_000, waitUntil: 'commit' });
    await page.getByRole('heading', { name: 'Choose your plan' }).waitFor();
  });

  test('the hosted page\'s Pay returns to the success page and Cancel to the cancel page', async (t) => {
    const { page } = await signedIn(t, { path: '/payments', account: noPlan });
    await page.getByRole('heading', { name: 'Choose your plan' }).waitFor();
    await shot(page, 'e2e-plans', true);
    await page.locator('[data-plan="student"]').getByRole('button', { name: 'Choose Plus' }).click();
    await page.waitForURL((url) => url.host === 'checkout.stripe.com');
    await shot(page, 'e2e-hosted-checkout');
    await page.getByRole('link', { name: 'Pay' }).click();
    await page.waitForURL((url) => url.origin === harness.appUrl && url.pathname === '/payments/success');
    await page.getByRole('heading', { name: "You're all set" }).waitFor();
    await shot(page, 'e2e-success');

    await page.goBack();
    await page.waitForURL((url) => url.host === 'checkout.stripe.com');
    await page.getByRole('link', { name: 'Cancel' }).click();
    await page.getByRole('heading', { name: 'Checkout canceled' }).waitFor();
    assert.deepEqual(harness.paymentPages.visits.filter((v) => v.kind === 'pay').length >= 1, true);
  });

  test('in the desktop the checkout goes to the system browser and the card stays busy', async (t) => {
    const { page, desktop } = await signedIn(t, { mode: 'desktop', path: '/payments', account: noPlan });
    const card = page.locator('[data-plan="premium"]');
    await card.getByRole('button', { name: 'Choose Premium' }).click();
    await notices(page).filter({ hasText: 'Continue in your browser' }).waitFor();
    const opened = desktop.callsOf('desktop_open_external').map((c) => new URL(c.args.url));
    assert.equal(opened.length, 1);
    assert.equal(opened[0].host, 'checkout.stripe.com');
    assert.equal(await card.getByRole('button').getAttribute('data-loading'), 'true');
    assert.equal(new URL(page.url()).pathname, '/payments');
  });

  test('a checkout address off the payment hosts opens nothing', async (t) => {
    const { page, desktop } = await signedIn(t, { mode: 'desktop', path: '/payments', account: noPlan });
    await harness.control.inject({ method: 'POST', path: '/api/v1/billing/checkout', status: 200, body: { url: 'https://checkout.stripe.com.evil.example/pay' } });
    await page.locator('[data-plan="student"]').getByRole('button', { name: 'Choose Plus' }).click();
    await notices(page).filter({ hasText: 'Could not start checkout. Please try again.' }).waitFor();
    assert.equal(desktop.callsOf('desktop_open_external').length, 0);
    assert.equal(new URL(page.url()).pathname, '/payments');
  });
});

describe('organisation plan', () => {
  beforeEach(() => harness.control.reset());

  async function toPaymentStep(t, { blocked = false } = {}) {
    const session = await signedIn(t, { path: '/payments', account: noPlan });
    const { page } = session;
    session.script.blocked = blocked;
    await page.locator('[data-plan="enterprise"]').getByRole('button', { name: 'Contact sales' }).click();
    await page.getByLabel('Organization name').fill('Acme Evidence Lab');
    await page.getByLabel('Researcher seats').fill('12');
    await page.getByText('Fewer than 50 people · 12 seats').waitFor();
    await page.getByRole('button', { name: 'Create organization & continue' }).click();
    await page.getByRole('heading', { name: 'Complete your payment' }).waitFor();
    if (!blocked) await page.locator('[data-fake-payment-element]').waitFor();
    return session;
  }

  test('the provider\'s script loads only for the card form; offline the form says so and loads on "Try again"', async (t) => {
    const { page, script, errors } = await toPaymentStep(t, { blocked: true });
    const notice = page.getByRole('alert').filter({ hasText: "We couldn't load the payment form" });
    await notice.waitFor();
    assert.match(await notice.textContent(), /The payment provider couldn't be reached/);
    await shot(page, 'e2e-payment-form-failed');
    script.blocked = false;
    await notice.getByRole('button', { name: 'Try again' }).click();
    await page.locator('[data-fake-payment-element]').waitFor();
    assert.equal(await notice.count(), 0);
    assert.deepEqual(errors.map(String), []);
  });

  test('plans alone ask nothing of the provider\'s host, and throw nothing offline', async (t) => {
    const { page, script, errors } = await signedIn(t, { path: '/payments', account: noPlan });
    script.blocked = true;
    await page.locator('[data-plan="enterprise"]').waitFor();
    await page.waitForLoadState('networkidle');
    assert.equal(script.asked, 0);
    assert.deepEqual(errors.map(String), []);
  });

  test('Pay & activate confirms with the success address; a provider error frees the button', async (t) => {
    const { page } = await toPaymentStep(t);
    await shot(page, 'e2e-payment-step');
    await page.evaluate(() => {
      window.__stripeFake.nextError = 'Your card was declined.';
    });
    const pay = page.getByRole('button', { name: 'Pay & activate' });
    await pay.click();
    await page.getByRole('alert').filter({ hasText: 'Your card was declined.' }).waitFor();
    assert.equal(await pay.isEnabled(), true);

    await page.evaluate(() => {
      window.__stripeFake.nextError = null;
    });
    await pay.click();
    await page.waitForURL((url) => url.pathname === '/payments/success');
    const calls = await page.evaluate(() => JSON.parse(sessionStorage.getItem('stripe-fake:calls') || '[]'));
    const confirms = calls.filter((c) => c.call === 'confirmPayment');
    assert.equal(confirms.length, 2);
    assert.equal(confirms[1].return_url, `${harness.appUrl}/payments/success`);
    const elements = calls.find((c) => c.call === 'elements');
    assert.match(elements.clientSecret, /_secret_/);
    assert.deepEqual(elements.appearance, { theme: 'stripe', variables: { colorPrimary: '#1a33b6' } });
  });
});

describe('organisation set-up', () => {
  beforeEach(() => harness.control.reset());

  test('adding a bank account goes to the hosted set-up; its return confirms and shows the first-payment banner', async (t) => {
    await harness.control.call('POST', 'organization', {
      billing: 'awaiting_billing',
      confirmPendingPolls: 2,
      onboardings: [{ status: 'completed', organization_id: 'org_acme', organization_name: 'Acme Evidence Lab', documents: [{ original_filename: 'signed-agreement.pdf' }] }],
    });
    const { page } = await signedIn(t, { path: '/organization/setup', account: { org_role: 'org-admin', organization_name: 'Acme Evidence Lab' } });
    await page.getByRole('button', { name: 'Add a bank account (recommended)' }).click();
    await page.waitForURL((url) => url.host === 'checkout.stripe.com');
    await page.getByRole('link', { name: 'Pay' }).click();
    await page.waitForURL((url) => url.origin === harness.appUrl && url.pathname === '/organization/setup');
    // A fresh load after the provider: sign in again, back to where the provider returned.
    if (await page.locator('[data-sign-in-gate="sign-in"]').count()) await signInFromGate(page);
    await page.getByText('Billing is set up. Your organization is active.').or(page.getByText('Billing is set up. Your organization activates as soon as the first payment clears.')).waitFor({ timeout: 30_000 });
    await page.waitForURL((url) => url.search === '');
    await shot(page, 'e2e-setup', true);
  });

  test('an uploaded agreement appears and can be submitted for review', async (t) => {
    await harness.control.call('POST', 'organization', { onboardings: [{ status: 'invited', organization_name: 'Beta University' }] });
    const { page } = await signedIn(t, { path: '/organization/setup' });
    await page.getByText('Drop the signed agreement here, or click to choose a PDF.').waitFor();
    await page.locator('[data-setup-file]').setInputFiles([
      { name: 'agreement.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n%%EOF\n') },
      { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not a pdf') },
    ]);
    await page.getByText("notes.txt isn't a PDF or is over 25 MB.").waitFor();
    await page.getByText('agreement.pdf').waitFor();
    await page.getByRole('button', { name: 'Submit for review' }).click();
    await page.getByText("We're reviewing your documents. We'll email you when your organization is ready.").waitFor();
  });
});

describe('invitations', () => {
  beforeEach(() => harness.control.reset());

  test('the banner offers each invitation; a withdrawn one says "No longer open" and goes', async (t) => {
    await harness.control.seed({
      account: { subscription_plan: 'premium', subscription_status: 'active' },
      invitations: [
        { organization_name: 'Acme Evidence Lab', org_role: 'researcher' },
        { organization_name: 'Beta University', org_role: 'org-admin' },
      ],
    });
    const { page } = await signedIn(t);
    const banner = page.getByRole('region', { name: 'Organization invitations' });
    await banner.getByText('Join Acme Evidence Lab').waitFor();
    await banner.getByText('Set up Beta University on Folvendrix').waitFor();
    await shot(page, 'e2e-invitations');

    const state = await harness.control.state();
    const acme = state.invitations.find((i) => i.organization_name === 'Acme Evidence Lab');
    await harness.control.seed({ invitations: [{ organization_name: 'Beta University', org_role: 'org-admin' }] });
    await banner.locator(`[data-invitation-id="${acme.id}"]`).getByRole('button', { name: 'Accept invitation' }).click();
    await page.getByRole('dialog', { name: 'Join Acme Evidence Lab?' }).getByRole('button', { name: 'Join' }).click();
    await notices(page).filter({ hasText: 'That invitation is no longer open.' }).waitFor();
    await banner.getByText('Join Acme Evidence Lab').waitFor({ state: 'detached' });

    await page.goto('/invite/abc');
    await page.getByRole('heading', { name: 'This invitation is no longer open' }).waitFor();
    await page.getByText(`You're signed in as ${harness.standins.user.email}.`, { exact: false }).waitFor();
    assert.equal(await page.getByRole('region', { name: 'Organization invitations' }).count(), 0);
  });
});

describe('legal and contact', () => {
  beforeEach(() => harness.control.reset());

  for (const [path, count, date] of [['/terms', 10, 'July 13, 2026'], ['/eula', 16, 'September 15, 2026']]) {
    test(`${path} shows ${count} section headings and its date`, async (t) => {
      const { page } = await openFor(t, { path });
      await page.locator('.legal-updated').waitFor();
      assert.equal(await page.locator('.legal-page h2').count(), count);
      assert.equal(await page.locator('.legal-updated').textContent(), `Last Updated: ${date}`);
    });
  }

  async function fillContact(page) {
    await page.getByLabel('Your name').fill('Ada Lovelace');
    await page.getByLabel('Email').fill('ada@uni.edu');
    await page.getByPlaceholder('Pick one').click();
    await page.getByRole('option', { name: 'Technical support' }).click();
    await page.getByLabel('Your message').fill('We are sizing a review of 4,000 records and need help.');
  }

  test('the enquiry reaches the form service; with CORS refused the browser posts the same fields', async (t) => {
    const { page } = await openFor(t, { path: '/contact' });
    await page.getByLabel('Your name').fill(' A ');
    await page.getByRole('button', { name: 'Send message' }).click();
    await page.getByText('Please tell us your name').waitFor();
    await fillContact(page);
    await shot(page, 'e2e-contact', true);
    await page.getByRole('button', { name: 'Send message' }).click();
    await page.getByText("Thanks — that's with us").waitFor();

    await harness.control.call('PATCH', 'forms', { refuseCors: true });
    await page.getByRole('button', { name: 'Send another message' }).click();
    await fillContact(page);
    const left = page.waitForURL((url) => url.pathname === '/__forms/contact');
    await page.getByRole('button', { name: 'Send message' }).click();
    await left;
    const { submissions } = await harness.control.call('GET', 'forms');
    assert.deepEqual(submissions.map((s) => s.via), ['fetch', 'browser']);
    const expected = [
      ['name', 'Ada Lovelace'],
      ['email', 'ada@uni.edu'],
      ['organisation', '(not given)'],
      ['topic', 'Technical support'],
      ['message', 'We are sizing a review of 4,000 records and need help.'],
      ['_subject', 'Folvendrix enquiry — Technical support'],
    ];
    assert.deepEqual(submissions[0].fields, expected);
    assert.deepEqual([...submissions[1].fields].sort(), [...expected].sort());
  });

  test('in the desktop the button opens the public contact page', async (t) => {
    const { page, desktop } = await openFor(t, { mode: 'desktop', path: '/contact' });
    await page.getByRole('button', { name: 'Open the contact form in your browser' }).click();
    await until(() => desktop.callsOf('desktop_open_external').length > 0);
    assert.deepEqual(desktop.callsOf('desktop_open_external').map((c) => c.args.url), ['https://folvendrix.com/contact']);
    assert.equal(await page.getByRole('button', { name: 'Send message' }).count(), 0);
  });
});
