import { afterEach, describe, expect, it, vi } from 'vitest';

import { enterprise_pricing } from '../billing/plan-config';
import { defaultPricing } from '../billing/pricing';
import {
  TimeoutError,
  baselineSeats,
  changeNotice,
  changeWording,
  isReducing,
  isUnchanged,
  longDate,
  monthlyDifference,
  seatCount,
  tierDirection,
  tierFor,
  usd,
  withTimeout,
} from './payment-helpers';

const pricing = defaultPricing();
const tiers = enterprise_pricing.license_tiers;
const text = (w: ReturnType<typeof changeWording>) => w.parts.map((p) => p.text).join('');

describe('plan change wording follows the monthly prices', () => {
  it.each([
    ['Plus to Premium', 'student', 'premium', 'Upgrade your plan?', 'Upgrade now'],
    ['Free to Plus', 'free', 'student', 'Upgrade your plan?', 'Upgrade now'],
    ['Premium to Plus', 'premium', 'student', 'Schedule a downgrade?', 'Schedule change'],
    ['Plus to Free', 'student', 'free', 'Schedule a downgrade?', 'Schedule change'],
    ['Premium to Free', 'premium', 'free', 'Schedule a downgrade?', 'Schedule change'],
    ['to a plan of unknown price', 'premium', 'mystery', 'Upgrade your plan?', 'Upgrade now'],
  ])('%s', (_name, from, to, title, confirm) => {
    const wording = changeWording(from, to, pricing);
    expect([wording.title, wording.confirm]).toEqual([title, confirm]);
    if (title === 'Upgrade your plan?') expect(text(wording)).not.toContain('Nothing is charged now');
    else expect(text(wording)).toContain('Nothing is charged now.');
  });

  it('names both plans in bold and follows a price the service changed', () => {
    const wording = changeWording('student', 'premium', pricing);
    expect(wording.parts.filter((p) => p.bold).map((p) => p.text)).toEqual(['Plus', 'Premium']);
    expect(text(wording)).toBe(
      'Move from Plus to Premium? Your billing period restarts today: Stripe credits the unused part of your Plus month and charges a full Premium month now, and your Premium credits are available straight away.',
    );
    const cheapPremium = { ...pricing, plan: { ...pricing.plan, premium: 10 } };
    expect(changeWording('student', 'premium', cheapPremium).title).toBe('Schedule a downgrade?');
  });

  it.each([
    [{ pending: true, effective_at: '2026-08-01T12:00:00Z' }, 'Change scheduled', "You'll move to Plus on August 1, 2026. Nothing changes until then."],
    [{ pending: false, subscription_plan: 'student' }, 'Plan updated', "You're now on the Plus plan, and your new credits are available."],
    [null, 'Plan updated', "You're now on the Plus plan, and your new credits are available."],
  ])('the result notice %#', (reply, title, message) => {
    expect(changeNotice(reply, 'student', 'en-US')).toEqual({ title, message });
  });
});

describe('licence tiers', () => {
  it.each([
    [0, 'small'],
    [49, 'small'],
    [50, 'medium'],
    [250, 'medium'],
    [251, 'large'],
    [5000, 'large'],
  ])('%i seats fall in %s', (total, id) => {
    expect(tierFor(total, tiers)?.id).toBe(id);
  });

  it('falls back to the last tier when every tier has a ceiling', () => {
    expect(
      tierFor(999, [
        { id: 'small', label: 's', max_users: 10, annual_fee: 1 },
        { id: 'medium', label: 'm', max_users: 20, annual_fee: 2 },
      ])?.id,
    ).toBe('medium');
  });

  it.each([
    [null, 'medium', 'same'],
    ['medium', 'medium', 'same'],
    ['small', 'large', 'up'],
    ['large', 'small', 'down'],
    ['medium', 'small', 'down'],
  ] as const)('from %s to %s is %s', (from, to, direction) => {
    expect(
      tierDirection(
        from,
        tiers.find((t) => t.id === to),
        tiers,
      ),
    ).toBe(direction);
  });
});

describe('seats', () => {
  it.each([
    [
      { seats_researcher: 4, seats_student: 2, seats_org_admin: 3 },
      { researcher: 4, student: 2, extraAdmins: 2 },
    ],
    [{ seats_org_admin: 0 }, { researcher: 0, student: 0, extraAdmins: 0 }],
  ])('baseline %#', (record, base) => {
    expect(baselineSeats(record)).toEqual(base);
  });

  it.each([
    ['', 0],
    ['abc', 0],
    ['7', 7],
    [3, 3],
    [-2, 0],
  ] as const)('entry %j counts %i', (entry, n) => {
    expect(seatCount(entry)).toBe(n);
  });

  it('reducing and unchanged need a baseline', () => {
    const base = { researcher: 2, student: 1, extraAdmins: 0 };
    expect(isReducing({ ...base, student: 0 }, base)).toBe(true);
    expect(isReducing({ ...base, researcher: 5 }, base)).toBe(false);
    expect(isUnchanged(base, base)).toBe(true);
    expect(isUnchanged(base, null)).toBe(false);
    expect(isReducing(base, null)).toBe(false);
  });
});

describe('amounts and dates', () => {
  it.each([
    [30000, '$30,000'],
    [5000, '$5,000'],
    [-50, '$-50'],
    [0, '$0'],
  ])('usd(%d)', (n, written) => expect(usd(n)).toBe(written));

  it.each([
    [750, 700, { text: ' ($-50/mo)', increase: false }],
    [700, 750, { text: ' (+$50/mo)', increase: true }],
    [700, 700, null],
  ])('difference %d → %d', (from, to, expected) => expect(monthlyDifference(from, to)).toEqual(expected));

  it.each([
    [undefined, ''],
    ['not a date', ''],
    ['2026-03-05T12:00:00Z', 'March 5, 2026'],
  ])('long date of %s', (value, written) => {
    expect(longDate(value, 'en-US')).toBe(written);
  });
});

describe('withTimeout', () => {
  afterEach(() => vi.useRealTimers());

  it('rejects with the given message when the timer wins, and clears its timer otherwise', async () => {
    vi.useFakeTimers();
    const never = new Promise<string>(() => {});
    const raced = withTimeout(never, 45_000, 'Checkout is taking longer than expected. Please try again in a moment.');
    const caught = raced.catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(45_000);
    const error = await caught;
    expect(error).toBeInstanceOf(TimeoutError);
    expect((error as Error).message).toBe('Checkout is taking longer than expected. Please try again in a moment.');

    await expect(withTimeout(Promise.resolve('ok'), 20_000, 'late')).resolves.toBe('ok');
    expect(vi.getTimerCount()).toBe(0);
  });
});
