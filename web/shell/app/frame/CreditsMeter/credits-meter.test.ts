import { describe, expect, it } from 'vitest';

import type { UserCredits } from '../../../kit/session/credits-context';
import { meterReading } from './credits-meter';

describe('meterReading', () => {
  it.each<[string, UserCredits | null, { used: number; percent: number; label: string; caption?: string }]>([
    ['no record', null, { used: 0, percent: 0, label: 'Credits loading', caption: '' }],
    ['half spent', { monthly_limit: 5000, credits_remaining: 2500 }, { used: 2500, percent: 50, label: '2,500 of 5,000 credits used' }],
    [
      'with purchased credits',
      { monthly_limit: 5000, credits_remaining: 50, purchased_credits: 200 },
      { used: 4950, percent: 99, label: '4,950 of 5,000 credits used · 200 purchased credits left', caption: '4,950 of 5,000 credits used' },
    ],
    ['credits added above the limit', { monthly_limit: 500, credits_remaining: 700 }, { used: 0, percent: 0, label: '0 of 500 credits used' }],
    ['a negative balance', { monthly_limit: 500, credits_remaining: -20 }, { used: 500, percent: 100, label: '500 of 500 credits used' }],
    ['a limit of 0', { monthly_limit: 0, credits_remaining: 0 }, { used: 0, percent: 0, label: '0 of 0 credits used' }],
    ['rounding', { monthly_limit: 3, credits_remaining: 1 }, { used: 2, percent: 67, label: '2 of 3 credits used' }],
    ['unlimited', { role: 'unlimited', monthly_limit: 100, credits_remaining: 10 }, { used: 90, percent: 0, label: 'Unlimited plan', caption: 'Unlimited plan' }],
  ])('%s', (_, credits, expected) => {
    expect(meterReading(credits, 'en-US')).toMatchObject(expected);
  });
});
