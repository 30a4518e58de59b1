import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { BILLING_PRESETS } from '../lib/routes/billing.mjs';
import { api, control, decodePart, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const summary = async () => (await api(s(), 'billing/summary', { token })).body;

describe('billing cases', () => {
  const expected = {
    free: { plan: null, has_billing_portal: false, can_cancel: false, org: null },
    plus: { plan: 'Plus', has_billing_portal: true, can_cancel: true, cancel_at_period_end: false },
    org: { org: { name: 'Northwind Health Research', covers_this_user: true }, can_cancel: false },
    pending: { pending_plan_key: 'premium', can_change_tier: true },
    cancelling: { cancel_at_period_end: true, can_cancel: false, can_change_tier: false },
    unlimited: { plan: 'Unlimited' },
  };
  for (const [preset, fields] of Object.entries(expected)) {
    test(`the ${preset} case`, async () => {
      await control(s(), 'billing/preset', { preset });
      const reply = await summary();
      assert.deepEqual(Object.fromEntries(Object.keys(fields).map((k) => [k, reply[k]])), fields);
      const account = (await api(s(), 'user/credits', { token })).body;
      assert.equal(account.role, BILLING_PRESETS[preset].account.role);
      assert.equal(reply.credits.total_available, Math.max(0, account.credits_remaining) + account.purchased_credits);
    });
  }

  test('an unknown case is refused', async () => {
    await assert.rejects(control(s(), 'billing/preset', { preset: 'gold' }), /400/);
  });
});

describe('billing actions', () => {
  test('cancel and resume flip the period-end flag; cancelling drops a pending change', async () => {
    await control(s(), 'billing/preset', { preset: 'pending' });
    assert.equal((await api(s(), 'billing/cancel', { token, method: 'POST', body: { cancel: true } })).status, 200);
    let reply = await summary();
    assert.equal(reply.cancel_at_period_end, true);
    assert.equal(reply.pending_plan_key, null);
    await api(s(), 'billing/cancel', { token, method: 'POST', body: { cancel: false } });
    reply = await summary();
    assert.equal(reply.cancel_at_period_end, false);
    assert.equal((await api(s(), 'billing/cancel', { token, method: 'POST', body: { cancel: 'yes' } })).status, 422);
  });

  test('a scheduled change can be called off once', async () => {
    await control(s(), 'billing/preset', { preset: 'pending' });
    const first = await api(s(), 'billing/cancel-pending-tier-change', { token, method: 'POST', body: {} });
    assert.equal(first.status, 200);
    assert.equal((await summary()).pending_plan_key, null);
    assert.equal((await api(s(), 'billing/cancel-pending-tier-change', { token, method: 'POST', body: {} })).status, 409);
  });

  test('payment pages are https addresses on the payment hosts', async () => {
    await control(s(), 'billing/preset', { preset: 'plus' });
    const portal = await api(s(), 'billing/portal?scope=user', { token, method: 'POST', body: {} });
    assert.match(portal.body.url, /^https:\/\/billing\.stripe\.com\/p\/session\//);
    const checkout = await api(s(), 'billing/credits/checkout', { token, method: 'POST', body: { packs: 3 } });
    assert.equal(checkout.body.url, 'https://checkout.stripe.com/c/pay/cs_test_packs_3');
    for (const packs of [0, 1001, 2.5, '3']) {
      assert.equal((await api(s(), 'billing/credits/checkout', { token, method: 'POST', body: { packs } })).status, 422, String(packs));
    }
    await control(s(), 'billing/preset', { preset: 'free' });
    assert.equal((await api(s(), 'billing/portal?scope=user', { token, method: 'POST', body: {} })).status, 409);
  });

  test('prices are public; the rest needs a token', async () => {
    const prices = await api(s(), 'billing/pricing');
    assert.equal(prices.status, 200);
    assert.equal(prices.body.credit_pack, 50);
    assert.equal((await api(s(), 'billing/summary')).status, 401);
  });
});

describe('credit history', () => {
  test('pages follow the cursor to the end', async () => {
    const seen = [];
    let cursor = null;
    let pages = 0;
    do {
      const query = cursor ? `limit=25&cursor=${encodeURIComponent(cursor)}` : 'limit=25';
      const { body } = await api(s(), `user/credits/history?${query}`, { token });
      seen.push(...body.transactions.map((t) => t.id));
      cursor = body.next_cursor;
      pages += 1;
    } while (cursor);
    assert.equal(pages, 3);
    assert.equal(new Set(seen).size, seen.length);
    assert.equal((await api(s(), 'user/credits/history?cursor=bogus', { token })).status, 400);
  });

  test('a finished purchase adds the credits, a history row and a live nudge', async () => {
    await control(s(), 'billing/preset', { preset: 'free' });
    const result = await control(s(), 'billing/complete-purchase', { packs: 2 });
    assert.equal(result.delivered, 0);
    const account = (await api(s(), 'user/credits', { token })).body;
    assert.equal(account.purchased_credits, 2000);
    const { body } = await api(s(), 'user/credits/history', { token });
    assert.deepEqual([body.transactions[0].kind, body.transactions[0].amount], ['purchase', 2000]);
  });
});

describe('two-factor set-up', () => {
  const MFA = 'http://schemas.openid.net/pape/policies/2007/06/multi-factor';

  test('a sign-in asking for the multi-factor policy gets an ID token that says it was met', async () => {
    const plain = await signIn(s());
    assert.equal(decodePart(plain.id_token, 1).acr, undefined);
    const stepped = await signIn(s(), { acr_values: MFA });
    const claims = decodePart(stepped.id_token, 1);
    assert.equal(claims.acr, MFA);
    assert.deepEqual(claims.amr, ['mfa']);
    const seen = (await control(s(), 'requests?server=issuer&path=/authorize')).requests;
    assert.equal(seen.at(-1).query.acr_values, MFA);
  });
});
