// Personal plans (hosted checkout and plan changes; calling a schedule off is billing.mjs's) and the organisation plan
// (embedded first payment, seat adjustments with a price preview, cancel and resume).
import { invalid, objectBody } from './helpers.mjs';
import { billingOf } from './billing.mjs';
import { hostedUrl, orgOf } from './organization.mjs';

const DAY = 86_400_000;
const PLAN_PRICES = { free: 0, student: 25, premium: 99, researcher: 450 };
const SEAT_COSTS = { researcher: 350, student: 25, org_admin: 800 };
const TIERS = [
  { id: 'small', max: 49, fee: 5000 },
  { id: 'medium', max: 250, fee: 30000 },
  { id: 'large', max: null, fee: 60000 },
];

function planKey(body) {
  const input = objectBody(body);
  if (!(input.plan_key in PLAN_PRICES)) throw invalid('plan_key', `Input should be ${Object.keys(PLAN_PRICES).map((k) => `'${k}'`).join(', ')}`, 'enum');
  return input.plan_key;
}

function seatCounts(body) {
  const input = objectBody(body);
  const counts = {};
  for (const field of ['researcher_seats', 'student_seats', 'org_admin_seats']) {
    const value = input[field];
    if (!Number.isInteger(value) || value < 0) throw invalid(field, 'Input should be a whole number of 0 or more', 'int_type');
    counts[field] = value;
  }
  return counts;
}

const monthly = (c) => c.researcher_seats * SEAT_COSTS.researcher + c.student_seats * SEAT_COSTS.student + c.org_admin_seats * SEAT_COSTS.org_admin;
const tierOf = (c) => {
  const total = c.researcher_seats + c.student_seats + c.org_admin_seats;
  return TIERS.find((t) => t.max === null || t.max >= total) ?? TIERS[TIERS.length - 1];
};
const currentCounts = (seats) => ({
  researcher_seats: seats.seats_researcher ?? 0,
  student_seats: seats.seats_student ?? 0,
  org_admin_seats: Math.max(0, (seats.seats_org_admin ?? 1) - 1),
});

export const PAYMENT_ROUTES = [
  [
    'POST',
    'billing/checkout',
    ({ record, body, origin, state }) => {
      const key = planKey(body);
      record.payments ??= { checkouts: 0 };
      record.payments.checkouts += 1;
      const id = `cs_test_${record.payments.checkouts}`;
      const from = origin ?? 'http://127.0.0.1:5173';
      return [200, { url: hostedUrl(state, 'pay', id, `${from}/payments/success`, `${from}/payments/cancel`), plan_key: key }];
    },
  ],
  [
    'POST',
    'billing/change-tier',
    ({ record, body }) => {
      const key = planKey(body);
      const account = record.account;
      const current = account.subscription_plan ?? 'free';
      if (PLAN_PRICES[key] < PLAN_PRICES[current]) {
        // Cheaper: scheduled for the end of the period.
        const at = new Date(Date.now() + 20 * DAY).toISOString();
        Object.assign(account, { pending_plan_key: key, pending_plan_effective_at: at });
        // The billing summary's record holds the schedule too (calling it off clears both).
        Object.assign(billingOf(record), { pending_plan_key: key, pending_plan_effective_at: at });
        return [200, { pending: true, effective_at: at, subscription_plan: current }];
      }
      Object.assign(account, { subscription_plan: key, role: key, subscription_status: 'active', pending_plan_key: null, pending_plan_effective_at: null });
      return [200, { pending: false, effective_at: null, subscription_plan: key }];
    },
  ],
  [
    'POST',
    'billing/enterprise/checkout',
    ({ record, body }) => {
      const counts = seatCounts(body);
      const input = objectBody(body);
      if (!record.account.org_role && !(typeof input.organization_name === 'string' && input.organization_name.trim())) {
        throw invalid('organization_name', 'Give the organization a name', 'missing');
      }
      const tier = tierOf(counts);
      record.payments ??= { checkouts: 0 };
      record.payments.checkouts += 1;
      record.payments.enterprise = { ...counts, organization_name: input.organization_name ?? null };
      return [200, { client_secret: `pi_standin_${record.payments.checkouts}_secret_standin`, monthly_total: monthly(counts), annual_license: tier.fee, license_tier: tier.id }];
    },
  ],
  [
    'POST',
    'billing/enterprise/adjust/preview',
    ({ record, body }) => {
      const counts = seatCounts(body);
      const seats = orgOf(record).seats;
      const current = currentCounts(seats);
      return [200, {
        current_monthly_total: monthly(current),
        new_monthly_total: monthly(counts),
        annual_license: tierOf(counts).fee,
        current_license_tier: seats.license_tier ?? tierOf(current).id,
        new_license_tier: tierOf(counts).id,
      }];
    },
  ],
  [
    'POST',
    'billing/enterprise/adjust',
    ({ record, body }) => {
      const counts = seatCounts(body);
      const seats = orgOf(record).seats;
      Object.assign(seats, {
        seats_researcher: counts.researcher_seats,
        seats_student: counts.student_seats,
        seats_org_admin: counts.org_admin_seats + 1,
        license_tier: tierOf(counts).id,
      });
      return [200, seats];
    },
  ],
  [
    'POST',
    'billing/enterprise/cancel',
    ({ record, body }) => {
      const input = objectBody(body);
      if (typeof input.cancel !== 'boolean') throw invalid('cancel', 'Input should be a valid boolean', 'bool_type');
      const seats = orgOf(record).seats;
      seats.cancel_at_period_end = input.cancel;
      return [200, { cancel_at_period_end: seats.cancel_at_period_end }];
    },
  ],
];
