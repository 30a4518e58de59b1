import { describe, expect, it } from 'vitest';

import { defaultPricing } from '../../shell/account/billing/pricing';
import { addSeatsTotal, chargeSentence, seatBar, seatRows } from './billing-model';
import { planLabel, planStatus, shortPlanLabel, statusPillText } from './plan-status';
import type { ConsoleSeats } from './records';

const now = Date.parse('2026-07-01T12:00:00Z');
const later = '2026-08-01T00:00:00Z';
const earlier = '2026-06-01T00:00:00Z';

describe('planStatus', () => {
  it.each<[string, ConsoleSeats, string, string]>([
    ['a running trial', { billing_mode: 'contract', contract_kind: 'trial', access_ends_at: later }, 'Trial', 'info'],
    ['a trial without an access end', { billing_mode: 'contract', contract_kind: 'trial' }, 'Trial', 'info'],
    ['a trial whose access ended', { billing_mode: 'contract', contract_kind: 'trial', access_ends_at: earlier }, 'Ended', 'neu'],
    ['a trial awaiting billing', { billing_mode: 'contract', contract_kind: 'trial', awaiting_billing: true }, 'Awaiting billing', 'neu'],
    ['a trial with a failed payment', { billing_mode: 'contract', contract_kind: 'trial', payment_failed_at: earlier }, 'Payment issue', 'bad'],
    ['a running contract', { billing_mode: 'contract', contract_kind: 'contract', access_ends_at: later }, 'Active', 'ok'],
    ['a subscription', { subscription_status: 'active' }, 'Active', 'ok'],
    ['a trial kind outside a contract', { contract_kind: 'trial', subscription_status: 'past_due' }, 'Payment issue', 'bad'],
  ])('%s', (_, seats, label, tone) => {
    expect(planStatus(seats, now)).toEqual({ label, tone });
  });

  it('"Active" reads "Live" on the pill; the short label of a trial is "Trial"', () => {
    expect(statusPillText({ label: 'Active', tone: 'ok' })).toBe('Live');
    expect(statusPillText({ label: 'Trial', tone: 'info' })).toBe('Trial');
    expect(shortPlanLabel({ billing_mode: 'contract', contract_kind: 'trial', access_ends_at: later }, '$5,000 / year', now)).toBe('Trial');
    expect(shortPlanLabel({ billing_mode: 'contract', contract_kind: 'contract' }, '$5,000 / year', now)).toBe('$5,000 / year');
  });

  it.each<[ConsoleSeats | null, string]>([
    [{ billing_mode: 'contract', contract_kind: 'trial' }, 'Trial'],
    [{ billing_mode: 'contract' }, 'Contract'],
    [{ license_tier: 'small' }, 'Small license'],
    [{ license_tier: '' }, 'Enterprise plan'],
    [null, 'Enterprise plan'],
  ])('plan label of %j', (seats, label) => expect(planLabel(seats)).toBe(label));
});

describe('seat table rows', () => {
  it('shows rows with seats or members, adding contract add-ons only', () => {
    const seats: ConsoleSeats = { seats_student: 2, used_student: 1, seats_unlimited: 0, used_unlimited: 1, addon_seats_student: 1, seats_org_admin: 1, used_org_admin: 1 };
    expect(seatRows(seats)).toEqual([
      { label: 'Plus', used: 1, total: 2, added: 0 },
      { label: 'Unlimited', used: 1, total: 0, added: 0 },
      { label: 'Org admin', used: 1, total: 1, added: 0 },
    ]);
    expect(seatRows({ ...seats, billing_mode: 'contract' })[0]!.added).toBe(1);
    expect(seatRows(null)).toEqual([]);
  });

  it.each([
    [1, 0, 'none', 0],
    [3, 2, 'bad', 100],
    [9, 10, 'warn', 90],
    [1, 4, 'ok', 25],
  ])('%i of %i', (used, total, tone, percent) => expect(seatBar({ used, total })).toEqual({ tone, percent }));
});

describe('add-seats sums', () => {
  const pricing = defaultPricing();
  it.each<[Partial<ConsoleSeats>, Record<string, number>, string, number]>([
    [{ billing_interval: 'quarter', seat_rates: { student: 2500, premium: 9900 } }, { student: 2, premium: 1 }, 'Total per quarter', 447],
    [{ billing_interval: 'year', seat_rates: { researcher: 1000 } }, { researcher: 3 }, 'Total per year', 360],
    [{ billing_interval: 'term', seat_rates: { researcher: 1000 } }, { researcher: 3 }, 'Total per month', 30],
    [{ seat_rates: { researcher: 1000 } }, { researcher: 1 }, 'Total per month', 10],
  ])('%j with %j', (seats, counts, label, amount) => {
    expect(addSeatsTotal(seats as ConsoleSeats, counts, pricing)).toEqual({ label, amount });
  });

  it('takes the list price of a pool without a rate', () => {
    expect(addSeatsTotal({}, { premium: 1 }, pricing).amount).toBe(pricing.seat_list.premium);
  });

  it.each<[Partial<ConsoleSeats>, string | null, string]>([
    [{ billing_interval: 'term' }, 'Aug 1, 2026', 'Charged now for the rest of the term.'],
    [{ billing_interval: 'year' }, 'Aug 1, 2026', 'Charged now for the rest of this year, then every year until Aug 1, 2026.'],
    [{}, null, 'Charged now for the rest of this month, then every month.'],
  ])('%j', (seats, end, text) => expect(chargeSentence(seats as ConsoleSeats, end)).toBe(text));
});
