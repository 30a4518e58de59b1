import { describe, expect, it } from 'vitest';

import { billingView, type BillingSummary } from './billing-view';

const PLUS: BillingSummary = {
  plan: 'Plus',
  cancel_at_period_end: false,
  current_period_end: '2026-04-01T12:00:00Z',
  pending_plan_key: null,
  can_change_tier: true,
  can_cancel: true,
  has_billing_portal: true,
  org: null,
  credits: { monthly_remaining: 320, monthly_limit: 500, purchased: 1200, purchased_expires_at: '2027-02-10T12:00:00Z', total_available: 1520 },
};

const view = (summary: BillingSummary) => billingView(summary, 'en-US');

describe('billingView', () => {
  it.each<[string, BillingSummary, Partial<ReturnType<typeof billingView>>]>([
    [
      'an active plan',
      PLUS,
      {
        title: 'Plus',
        badge: { text: 'Active', color: 'teal' },
        renewsText: 'Renews on April 1, 2026.',
        cancelNotice: null,
        coveredText: null,
        pendingText: null,
        totalAvailable: '1,520',
        monthlyText: '320 of 500 left',
        monthlyPercent: 64,
        purchased: { count: '1,200', caption: 'These carry over month to month, and expire February 10, 2027. Your monthly allowance is spent first.' },
      },
    ],
    [
      'cancelling without a period end',
      { ...PLUS, cancel_at_period_end: true, current_period_end: null },
      {
        badge: { text: 'Cancels at period end', color: 'red' },
        renewsText: null,
        cancelNotice:
          'You keep full access until the period ends, then your account returns to the free tier. Changing plan is unavailable while a cancellation is scheduled — resume first.',
        cancelQuestion: 'You keep full access until the end of this billing period, and you will not be charged again. After that your account returns to the free tier.',
      },
    ],
    [
      'cancelling with a period end',
      { ...PLUS, cancel_at_period_end: true },
      { badge: { text: 'Cancels April 1, 2026', color: 'red' }, cancelNotice: expect.stringContaining('until April 1, 2026, then') },
    ],
    ['an unreadable period end', { ...PLUS, current_period_end: 'soon' }, { renewsText: null }],
    [
      'covered by an organisation',
      { ...PLUS, org: { name: 'River Lab', covers_this_user: true } },
      {
        title: 'River Lab plan',
        coveredText: 'Your access is covered by River Lab, so there is nothing to pay here. Your organization admin manages the plan.',
        renewsText: null,
        cancelNotice: null,
        pendingText: null,
      },
    ],
    [
      'covered by an unnamed organisation',
      { ...PLUS, org: { name: null, covers_this_user: true } },
      { title: 'Organization plan', coveredText: expect.stringContaining('covered by your organization,') },
    ],
    ['an organisation that does not cover the user', { ...PLUS, org: { name: 'River Lab', covers_this_user: false } }, { title: 'Plus', coveredText: null }],
    [
      'a pending change with a date',
      { ...PLUS, pending_plan_key: 'premium', pending_plan_effective_at: '2026-04-01T12:00:00Z' },
      {
        pendingText: 'Moving to premium on April 1, 2026. You keep your current plan and credits until then.',
        cancelQuestion: expect.stringMatching(/free tier\. Your scheduled plan change will also be cancelled\.$/),
      },
    ],
    [
      'a pending change without a date',
      { ...PLUS, pending_plan_key: 'premium' },
      { pendingText: 'Moving to premium at the end of this period. You keep your current plan and credits until then.' },
    ],
    ['no plan', { ...PLUS, plan: null, current_period_end: null }, { title: 'Free', badge: null }],
    ['a monthly limit of 0', { ...PLUS, credits: { monthly_remaining: 0, monthly_limit: 0 } }, { monthlyPercent: 0, monthlyText: '0 of 0 left' }],
    ['no purchased credits', { ...PLUS, credits: { ...PLUS.credits, purchased: 0 } }, { purchased: null }],
    [
      'purchased credits without an expiry',
      { ...PLUS, credits: { ...PLUS.credits, purchased_expires_at: null } },
      { purchased: { count: '1,200', caption: 'These carry over month to month. Your monthly allowance is spent first.' } },
    ],
    ['no credits block at all', { plan: 'Plus' }, { totalAvailable: '0', monthlyText: '0 of 0 left', monthlyPercent: 0, purchased: null }],
  ])('%s', (_, summary, expected) => {
    expect(view(summary)).toMatchObject(expected);
  });
});
