import assert from 'node:assert/strict';
import { request } from 'node:http';
import { beforeEach, describe, test } from 'node:test';

import { APP_ORIGIN, api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const post = (endpoint, body) => api(s(), endpoint, { token, method: 'POST', body, origin: APP_ORIGIN });

describe('personal plans', () => {
  test('checkout gives a hosted page on the payment host that returns to the calling page', async () => {
    const res = await post('billing/checkout', { plan_key: 'student' });
    assert.equal(res.status, 200);
    const url = new URL(res.body.url);
    assert.equal(`${url.protocol}//${url.host}`, 'https://checkout.stripe.com');
    assert.equal(url.searchParams.get('success_url'), `${APP_ORIGIN}/payments/success`);
    assert.equal(url.searchParams.get('cancel_url'), `${APP_ORIGIN}/payments/cancel`);
    assert.equal((await post('billing/checkout', { plan_key: 'gold' })).status, 422);
  });

  test('a cheaper plan is scheduled, a dearer one applies at once, and a schedule can be called off', async () => {
    await control(s(), 'seed', { account: { subscription_plan: 'premium', subscription_status: 'active' } });
    const down = await post('billing/change-tier', { plan_key: 'student' });
    assert.equal(down.body.pending, true);
    assert.ok(Date.parse(down.body.effective_at) > Date.now());
    assert.equal((await api(s(), 'user/credits', { token })).body.pending_plan_key, 'student');
    assert.equal((await post('billing/cancel-pending-tier-change', {})).status, 200);
    assert.equal((await post('billing/cancel-pending-tier-change', {})).status, 409);

    await control(s(), 'seed', { account: { subscription_plan: 'student' } });
    const up = await post('billing/change-tier', { plan_key: 'premium' });
    assert.deepEqual([up.body.pending, up.body.subscription_plan], [false, 'premium']);
  });
});

describe('organisation plans', () => {
  test('the first payment, the preview and the adjustment follow the seat counts', async () => {
    const checkout = await post('billing/enterprise/checkout', { researcher_seats: 2, student_seats: 0, org_admin_seats: 0, organization_name: 'Acme Lab' });
    assert.equal(checkout.status, 200);
    assert.match(checkout.body.client_secret, /_secret_/);
    assert.deepEqual([checkout.body.monthly_total, checkout.body.annual_license, checkout.body.license_tier], [700, 5000, 'small']);

    await control(s(), 'organization', { billing: 'active', seats: { seats_researcher: 2, seats_student: 2, seats_org_admin: 1 } });
    const preview = await post('billing/enterprise/adjust/preview', { researcher_seats: 2, student_seats: 0, org_admin_seats: 0 });
    assert.deepEqual([preview.body.current_monthly_total, preview.body.new_monthly_total], [750, 700]);
    await post('billing/enterprise/adjust', { researcher_seats: 60, student_seats: 0, org_admin_seats: 2 });
    const seats = (await api(s(), 'organizations/seats', { token })).body;
    assert.deepEqual([seats.seats_researcher, seats.seats_org_admin, seats.license_tier], [60, 3, 'medium']);
    assert.equal((await post('billing/enterprise/cancel', { cancel: true })).body.cancel_at_period_end, true);
  });

  test('a confirmation held pending reads as clearing for the set number of polls', async () => {
    await control(s(), 'organization', { billing: 'awaiting_billing', confirmPendingPolls: 2 });
    const setup = await post('organizations/billing/setup-session', {});
    const url = new URL(setup.body.url);
    assert.match(url.searchParams.get('success_url'), /\/organization\/setup\?billing=done&session_id=cs_setup_1$/);
    const confirmed = await post('organizations/billing/confirm', { session_id: 'cs_setup_1' });
    assert.deepEqual([confirmed.body.awaiting_billing, confirmed.body.first_payment_pending], [false, true]);
    const reads = [];
    for (let i = 0; i < 3; i += 1) reads.push((await api(s(), 'organizations/seats', { token })).body.first_payment_pending);
    assert.deepEqual(reads, [true, false, false]);
  });

  test('set-ups take PDFs up to ten, submit, and refuse a stranger with 403 on seats', async () => {
    const [onboarding] = (await control(s(), 'organization', { onboardings: [{ organization_name: 'Beta Uni', documents: Array.from({ length: 9 }, (_, i) => ({ original_filename: `d${i}.pdf` })) }] })).onboardings;
    const upload = () => {
      const form = new FormData();
      form.append('file', new Blob(['%PDF-1.4'], { type: 'application/pdf' }), 'signed.pdf');
      return fetch(`${s().api.base}api/v1/onboarding/${onboarding.id}/documents`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
    };
    const first = await upload();
    assert.equal(first.status, 201);
    assert.equal((await first.json()).original_filename, 'signed.pdf');
    assert.equal((await upload()).status, 409);
    const submitted = await post(`onboarding/${onboarding.id}/submit`, {});
    assert.equal(submitted.body.status, 'submitted');
    const link = await api(s(), `onboarding/${onboarding.id}/documents/${onboarding.documents[0].id}/download`, { token });
    assert.ok(link.body.url.startsWith(s().api.url));

    await control(s(), 'organization', { forbidden: true });
    assert.equal((await api(s(), 'organizations/seats', { token })).status, 403);
    assert.equal((await control(s(), 'organization', { billing: 'no-such-state' }).catch((e) => e.message)).includes('400'), true);
  });
});

describe('the form service', () => {
  const send = (headers) => {
    const form = new FormData();
    form.append('name', 'Ada');
    form.append('organisation', '(not given)');
    return fetch(`${s().api.url}/__forms/contact`, { method: 'POST', body: form, headers: { Origin: APP_ORIGIN, ...headers } });
  };

  // As a browser posts a form itself (fetch here would mark itself a cross-origin request).
  const browserPost = async () => {
    const form = new FormData();
    form.append('name', 'Ada');
    form.append('organisation', '(not given)');
    const encoded = new Response(form);
    const body = Buffer.from(await encoded.arrayBuffer());
    return new Promise((resolve, reject) => {
      const req = request(`${s().api.url}/__forms/contact`, {
        method: 'POST',
        headers: { Origin: APP_ORIGIN, 'Sec-Fetch-Mode': 'navigate', 'Content-Type': encoded.headers.get('content-type'), 'Content-Length': body.length },
      }, (res) => {
        res.resume();
        resolve(res.statusCode);
      });
      req.on('error', reject);
      req.end(body);
    });
  };

  test('records the fields; with CORS refused it turns away the fetch but takes the browser post', async () => {
    const fetched = await send({ 'Sec-Fetch-Mode': 'cors', Accept: 'application/json' });
    assert.equal(fetched.status, 200);
    assert.equal(fetched.headers.get('access-control-allow-origin'), APP_ORIGIN);
    await control(s(), 'forms', { refuseCors: true }, 'PATCH');
    const refused = await send({ 'Sec-Fetch-Mode': 'cors' });
    assert.equal(refused.status, 403);
    assert.equal(refused.headers.get('access-control-allow-origin'), null);
    assert.equal(await browserPost(), 200);
    const { submissions } = await control(s(), 'forms');
    assert.deepEqual(submissions.map((x) => [x.via, x.fields]), [
      ['fetch', [['name', 'Ada'], ['organisation', '(not given)']]],
      ['browser', [['name', 'Ada'], ['organisation', '(not given)']]],
    ]);
  });
});
