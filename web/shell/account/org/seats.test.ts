import { describe, expect, it } from 'vitest';

import {
  DAY_MS,
  addedSeatsSummary,
  availableSeatRoles,
  billingCellText,
  contractBillingSummary,
  contractNotice,
  contractStartNotice,
  creditColor,
  orgBillingStatus,
  paymentIssueNotice,
  seatRoleLabel,
  seatsFor,
  showContactSales,
  termProgress,
  usedSeatsFor,
  type OrgSeats,
} from './seats';

const yearly: OrgSeats = { billing_amount_cents: 500_000, billing_interval: 'year', added_seats_cents: 2_500, addon_seats_student: 1 };
const NOW = Date.parse('2026-06-01T12:00:00Z');
const at = (offsetMs: number) => new Date(NOW + offsetMs).toISOString();

describe('contractBillingSummary', () => {
  it.each([
    ['a yearly contract with one added seat', yearly, { fee: '$5,000 per year', added: '+ $25 for 1 added seat', total: '$5,025 per year', short: '$5,025 / year' }],
    [
      'a term ignores added seats',
      { ...yearly, billing_interval: 'term' },
      { fee: '$5,000 for the whole term', added: null, total: '$5,000 for the whole term', short: '$5,000 upfront' },
    ],
    ['added seats priced but not counted', { ...yearly, addon_seats_student: 0 }, { added: '+ $25 for added seats' }],
    ['two added seats in two pools', { ...yearly, addon_seats_premium: 1 }, { added: '+ $25 for 2 added seats' }],
    ['no added price', { billing_amount_cents: 120_050, billing_interval: 'month' }, { fee: '$1,200.50 per month', added: null, short: '$1,200.50 / month' }],
  ])('%s', (_name, record, expected) => {
    expect(contractBillingSummary(record)).toMatchObject(expected);
  });

  it.each([
    ['send_invoice', 'Invoiced, net 30'],
    ['charge_automatically', 'Charged automatically'],
    ['something_else', null],
  ])('collection %s', (collection, text) => {
    expect(contractBillingSummary({ ...yearly, billing_collection: collection })?.collection).toBe(text);
  });

  it('needs both the amount and the interval', () => {
    expect(contractBillingSummary({ billing_amount_cents: 100 })).toBeNull();
    expect(contractBillingSummary({ billing_interval: 'year' })).toBeNull();
    expect(contractBillingSummary({ billing_amount_cents: 0, billing_interval: 'year' })?.short).toBe('$0 / year');
  });
});

describe('orgBillingStatus', () => {
  it.each<[string, OrgSeats, string, string]>([
    ['awaiting billing wins over everything', { awaiting_billing: true, payment_failed_at: at(-1) }, 'Awaiting billing', 'neu'],
    ['a failed payment beats a pending first one', { payment_failed_at: at(-1), first_payment_pending: true }, 'Payment issue', 'bad'],
    ['first payment clearing', { first_payment_pending: true }, 'Payment clearing', 'info'],
    ['a contract whose access ended', { billing_mode: 'contract', access_ends_at: at(-1000) }, 'Ended', 'neu'],
    ['a running contract ignores the subscription', { billing_mode: 'contract', access_ends_at: at(DAY_MS), subscription_status: 'canceled' }, 'Active', 'ok'],
    ['active', { subscription_status: 'active' }, 'Active', 'ok'],
    ['past due', { subscription_status: 'past_due' }, 'Payment issue', 'bad'],
    ['unpaid', { subscription_status: 'unpaid' }, 'Payment issue', 'bad'],
    ['canceled', { subscription_status: 'canceled' }, 'Ended', 'neu'],
    ['paused', { subscription_status: 'paused' }, 'Paused', 'ok'],
    ['no status', {}, 'Active', 'ok'],
  ])('%s', (_name, record, label, tone) => {
    expect(orgBillingStatus(record, NOW)).toEqual({ label, tone });
  });
});

describe('billingCellText', () => {
  it.each<[string, OrgSeats | null, string]>([
    ['no record', null, '—'],
    ['awaiting', { awaiting_billing: true, ...yearly }, 'Awaiting billing'],
    ['failed', { payment_failed_at: at(-1), ...yearly }, 'Payment issue'],
    ['clearing', { first_payment_pending: true }, 'Payment clearing'],
    ['a contract', yearly, '$5,025 / year'],
    ['a subscription', { subscription_status: 'trialing' }, 'Trialing'],
    ['nothing known', {}, '—'],
  ])('%s', (_name, record, text) => {
    expect(billingCellText(record)).toBe(text);
  });
});

describe('termProgress', () => {
  it.each<[string, OrgSeats, number | null, string | null]>([
    ['halfway', { contract_starts_at: at(-10 * DAY_MS), contract_ends_at: at(10 * DAY_MS) }, 50, '10 days left'],
    ['ending in 30 hours', { contract_ends_at: at(30 * 3_600_000) }, null, '2 days left'],
    ['ending in exactly a day', { contract_ends_at: at(DAY_MS) }, null, '1 day left'],
    ['ended an hour ago', { contract_starts_at: at(-5 * DAY_MS), contract_ends_at: at(-3_600_000) }, 100, '0 days left'],
    ['not started yet', { contract_starts_at: at(DAY_MS), contract_ends_at: at(3 * DAY_MS) }, 0, '3 days left'],
    ['an end before the start', { contract_starts_at: at(DAY_MS), contract_ends_at: at(-DAY_MS * 2) }, null, 'Ended May 30, 2026'],
    ['no end', { contract_starts_at: at(-DAY_MS) }, null, null],
  ])('%s', (_name, record, pct, label) => {
    expect(termProgress(record, NOW)).toEqual({ progressPct: pct, termLabel: label });
  });
});

describe('notices', () => {
  it('contract notices by date', () => {
    expect(contractNotice({ access_ends_at: at(-1) }, NOW)).toEqual({
      message: 'Your contract has ended. Screening is paused until you renew.',
      withAction: true,
    });
    expect(contractNotice({ contract_ends_at: '2026-05-20T12:00:00Z', access_ends_at: '2026-06-20T12:00:00Z' }, NOW)?.message).toBe(
      'Your contract ended on May 20, 2026. Access continues until Jun 20, 2026. Contact us to renew.',
    );
    expect(contractNotice({ contract_ends_at: at(DAY_MS) }, NOW)).toBeNull();
  });

  it.each<[OrgSeats, string | null]>([
    [{}, null],
    [{ payment_failed_at: at(-1), billing_collection: 'send_invoice' }, 'An invoice is overdue. You can pay it from Manage billing.'],
    [{ payment_failed_at: at(-1) }, "A payment didn't go through. Update your payment method in Manage billing."],
  ])('payment issue %#', (record, text) => {
    expect(paymentIssueNotice(record)).toBe(text);
  });

  it('contract start notice waits for the first payment', () => {
    const starts = { screening_starts_at: '2026-07-01T12:00:00Z' };
    expect(contractStartNotice(starts)).toBe('Your contract starts on Jul 1, 2026. You can invite members now. Screening opens that day.');
    expect(contractStartNotice({ ...starts, first_payment_pending: true })).toBeNull();
    expect(contractStartNotice({})).toBeNull();
  });

  it('added seats in pool order', () => {
    expect(addedSeatsSummary({ addon_seats_researcher: 1, addon_seats_student: 2 })).toBe('2 Plus, 1 Professional');
    expect(addedSeatsSummary({ addon_seats_unlimited: 0 })).toBeNull();
  });

  it.each<[string, OrgSeats, boolean]>([
    ['blocked with a reason', { can_add_seats: false, add_seats_blocker: 'Contract seats are fixed' }, true],
    ['allowed', { can_add_seats: true, add_seats_blocker: 'x' }, false],
    ['no reason', { can_add_seats: false }, false],
    ['billing missing', { add_seats_blocker: 'x', awaiting_billing: true }, false],
    ['payment clearing', { add_seats_blocker: 'x', first_payment_pending: true }, false],
    ['payment failed', { add_seats_blocker: 'x', payment_failed_at: at(-1) }, false],
    ['not started', { add_seats_blocker: 'x', screening_starts_at: at(DAY_MS) }, false],
  ])('contact sales: %s', (_name, record, shown) => {
    expect(showContactSales(record)).toBe(shown);
  });
});

describe('seats and roles', () => {
  it('reads seats by role, admin seats under their own field', () => {
    const record: OrgSeats = { seats_org_admin: 3, used_org_admin: 2, seats_premium: 4 };
    expect([seatsFor(record, 'org-admin'), usedSeatsFor(record, 'org-admin'), seatsFor(record, 'premium'), seatsFor(record, 'student')]).toEqual([3, 2, 4, 0]);
  });

  it('offers bought roles and always the current one', () => {
    const roles = availableSeatRoles({ seats_premium: 2, seats_unlimited: 0 }, 'unlimited').map((o) => o.label);
    expect(roles).toEqual(['Premium', 'Unlimited']);
    expect(availableSeatRoles(null).map((o) => o.value)).toEqual(['student', 'premium', 'researcher', 'unlimited', 'org-admin']);
  });

  it('labels known roles and shows others as given', () => {
    expect(['student', 'researcher', 'org-admin', 'visiting'].map(seatRoleLabel)).toEqual(['Plus', 'Professional', 'Org admin', 'visiting']);
  });

  it.each([
    [0, 'var(--status-bad-fg)'],
    [-5, 'var(--status-bad-fg)'],
    [99, 'var(--status-warn-fg)'],
    [100, 'var(--color-heading)'],
  ])('credit colour of %i', (credits, colour) => {
    expect(creditColor(credits)).toBe(colour);
  });
});
