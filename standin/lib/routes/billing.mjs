// Billing, prices and credit history of the stand-in, with one seeded account per billing case.
// Payment pages are addresses on the payment provider's hosts that the web app's settings
// allow by default; nothing answers there, so tests catch the navigation themselves.
import { HttpError } from '../http.mjs';
import { PAYMENT_PORTAL_HOST, intQuery, invalid, objectBody } from './helpers.mjs';
import { orgBillingPortal } from './org_admin.mjs';
import { addPurchased, balanceOf, historyOf, restartHistory } from '../records/credits.mjs';

export const PAYMENT_CHECKOUT_HOST = 'checkout.stripe.com';
const MAX_PACKS = 1000;
const DAY_MS = 86_400_000;

const iso = (offsetDays) => new Date(Date.now() + offsetDays * DAY_MS).toISOString();

const ACTIVE = { cancel_at_period_end: false, current_period_end: iso(18), pending_plan_key: null, pending_plan_effective_at: null, org: null };

/** Each billing case: the account fields and the billing record that go with it. */
export const BILLING_PRESETS = Object.freeze({
  free: {
    account: { role: 'free', subscription_plan: null, subscription_status: null, credits_remaining: 32, monthly_limit: 50, purchased_credits: 0, purchased_credits_expire_at: null },
    billing: { ...ACTIVE, plan: null, current_period_end: null, can_change_tier: false, can_cancel: false, has_billing_portal: false, history: [] },
  },
  plus: {
    account: { role: 'student', subscription_plan: 'student', subscription_status: 'active', credits_remaining: 320, monthly_limit: 500, purchased_credits: 1200, purchased_credits_expire_at: iso(300) },
    billing: { ...ACTIVE, plan: 'Plus', can_change_tier: true, can_cancel: true, has_billing_portal: true },
  },
  org: {
    account: {
      role: 'premium',
      org_role: 'researcher',
      organization_name: 'Northwind Health Research',
      subscription_plan: null,
      credits_remaining: 4100,
      monthly_limit: 5000,
      purchased_credits: 0,
      purchased_credits_expire_at: null,
    },
    billing: { ...ACTIVE, plan: 'Premium', can_change_tier: false, can_cancel: false, has_billing_portal: false, org: { name: 'Northwind Health Research', covers_this_user: true } },
  },
  pending: {
    account: { role: 'student', subscription_plan: 'student', credits_remaining: 410, monthly_limit: 500, purchased_credits: 0, pending_plan_key: 'premium', pending_plan_effective_at: iso(18) },
    billing: { ...ACTIVE, plan: 'Plus', pending_plan_key: 'premium', pending_plan_effective_at: iso(18), can_change_tier: true, can_cancel: true, has_billing_portal: true },
  },
  cancelling: {
    account: { role: 'premium', subscription_plan: 'premium', subscription_status: 'active', credits_remaining: 2750, monthly_limit: 5000, purchased_credits: 0 },
    billing: { ...ACTIVE, plan: 'Premium', cancel_at_period_end: true, can_change_tier: false, can_cancel: false, has_billing_portal: true },
  },
  unlimited: {
    account: { role: 'unlimited', subscription_plan: 'unlimited', credits_remaining: 0, monthly_limit: 0, purchased_credits: 0 },
    billing: { ...ACTIVE, plan: 'Unlimited', current_period_end: iso(200), can_change_tier: false, can_cancel: true, has_billing_portal: true },
  },
});

/** The billing record of a user, made on first use from the account as it stands. */
export function billingOf(record) {
  record.billing ??= {
    ...ACTIVE,
    plan: record.account.subscription_plan ? 'Professional' : null,
    can_change_tier: Boolean(record.account.subscription_plan),
    can_cancel: Boolean(record.account.subscription_plan),
    has_billing_portal: Boolean(record.account.subscription_plan),
  };
  return record.billing;
}

export function applyBillingPreset(record, name) {
  const preset = BILLING_PRESETS[name];
  if (!preset) throw new HttpError(400, { detail: `preset must be one of ${Object.keys(BILLING_PRESETS).join(', ')}` });
  Object.assign(record.account, structuredClone(preset.account));
  const { history, ...billing } = structuredClone(preset.billing);
  record.billing = billing;
  restartHistory(record, history ?? null);
}

function summary(record) {
  const billing = billingOf(record);
  const a = record.account;
  const { monthly, purchased } = balanceOf(record);
  return {
    plan: billing.plan,
    cancel_at_period_end: billing.cancel_at_period_end,
    current_period_end: billing.current_period_end,
    pending_plan_key: billing.pending_plan_key,
    pending_plan_effective_at: billing.pending_plan_effective_at,
    can_change_tier: billing.can_change_tier && !billing.cancel_at_period_end,
    can_cancel: billing.can_cancel && !billing.cancel_at_period_end,
    has_billing_portal: billing.has_billing_portal,
    org: billing.org,
    credits: {
      monthly_remaining: monthly,
      monthly_limit: a.monthly_limit ?? 0,
      purchased,
      purchased_expires_at: a.purchased_credits_expire_at ?? null,
      total_available: monthly + purchased,
    },
  };
}

const PRICES = Object.freeze({
  seat_researcher: 350,
  seat_student: 25,
  seat_org_admin: 800,
  license_small: 5000,
  license_medium: 30000,
  license_large: 60000,
  plan_student: 25,
  plan_premium: 99,
  plan_researcher: 450,
  seat_plus: 25,
  seat_premium: 99,
  seat_professional: 450,
  seat_unlimited: 650,
  credit_pack: 50,
});

const cursorOf = (offset) => Buffer.from(`o:${offset}`).toString('base64url');
function offsetOf(cursor) {
  const m = /^o:(\d+)$/.exec(Buffer.from(cursor, 'base64url').toString('utf8'));
  if (!m) throw new HttpError(400, { detail: 'Invalid cursor' });
  return Number(m[1]);
}

function noBilledPlan(billing) {
  if (!billing.plan || billing.org?.covers_this_user) throw new HttpError(409, { detail: 'There is no subscription to change.' });
}

export const BILLING_ROUTES = [
  ['GET', 'billing/pricing', () => [200, PRICES], { public: true }],
  ['GET', 'billing/summary', ({ record }) => [200, summary(record)]],
  [
    'POST',
    'billing/cancel',
    ({ record, body, live, sub }) => {
      const input = objectBody(body);
      if (typeof input.cancel !== 'boolean') throw invalid('cancel', 'Input should be a valid boolean', 'bool_type');
      const billing = billingOf(record);
      noBilledPlan(billing);
      billing.cancel_at_period_end = input.cancel;
      if (input.cancel) {
        billing.pending_plan_key = null;
        billing.pending_plan_effective_at = null;
        record.account.pending_plan_key = null;
      }
      live.push({ type: 'credits_changed', data: {}, sub });
      return [200, { cancel_at_period_end: billing.cancel_at_period_end }];
    },
  ],
  [
    'POST',
    'billing/cancel-pending-tier-change',
    ({ record, live, sub }) => {
      const billing = billingOf(record);
      if (!billing.pending_plan_key) throw new HttpError(409, { detail: 'No plan change is scheduled.' });
      billing.pending_plan_key = null;
      billing.pending_plan_effective_at = null;
      record.account.pending_plan_key = null;
      record.account.pending_plan_effective_at = null;
      live.push({ type: 'credits_changed', data: {}, sub });
      return [200, { cancelled: true }];
    },
  ],
  [
    'POST',
    'billing/portal',
    ({ record, url }) => {
      if (url.searchParams.get('scope') === 'org') return orgBillingPortal(record);
      if (url.searchParams.get('scope') !== 'user') throw new HttpError(400, { detail: 'scope must be "user" here' });
      if (!billingOf(record).has_billing_portal) throw new HttpError(409, { detail: 'There is no billing account for this user yet.' });
      return [200, { url: `https://${PAYMENT_PORTAL_HOST}/p/session/test_${Date.now().toString(36)}` }];
    },
  ],
  [
    'POST',
    'billing/credits/checkout',
    ({ body }) => {
      const input = objectBody(body);
      if (!Number.isInteger(input.packs) || input.packs < 1 || input.packs > MAX_PACKS) {
        throw invalid('packs', `Input should be a whole number from 1 to ${MAX_PACKS}`, 'int_range');
      }
      return [200, { url: `https://${PAYMENT_CHECKOUT_HOST}/c/pay/cs_test_packs_${input.packs}` }];
    },
  ],
  [
    'GET',
    'user/credits/history',
    ({ record, url }) => {
      const limit = intQuery(url, 'limit', 50, 1, 200);
      const cursor = url.searchParams.get('cursor');
      const offset = cursor ? offsetOf(cursor) : 0;
      const rows = historyOf(record);
      const page = rows.slice(offset, offset + limit);
      return [200, { transactions: page, next_cursor: offset + limit < rows.length ? cursorOf(offset + limit) : null }];
    },
  ],
];

/** Test controls: pick a billing case, or finish a credit purchase as the payment provider would. */
export const BILLING_CONTROLS = {
  'POST /__control/billing/preset': ({ ctx, body }) => {
    const sub = typeof body?.sub === 'string' ? body.sub : ctx.defaultSub;
    const record = ctx.state.of(sub);
    applyBillingPreset(record, body?.preset);
    return { account: record.account, summary: summary(record) };
  },
  'POST /__control/billing/complete-purchase': ({ ctx, body }) => {
    const sub = typeof body?.sub === 'string' ? body.sub : ctx.defaultSub;
    const packs = body?.packs ?? 1;
    if (!Number.isInteger(packs) || packs < 1) throw new HttpError(400, { detail: 'packs must be a positive whole number' });
    const record = ctx.state.of(sub);
    addPurchased(record, packs * 1000, `Credit pack ×${packs}`);
    return ctx.live.push({ type: 'credits_changed', data: {}, sub });
  },
};
