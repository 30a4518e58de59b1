import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../../tests/fake-service';
import { defaultPricing, mapPricing, PRICING_FRESH_MS, resetPricingForTests, usePricing } from './pricing';

describe('mapPricing', () => {
  it('starts from the client tables', () => {
    const base = defaultPricing();
    expect(base.plan).toEqual({ student: 25, premium: 99, researcher: 450 });
    expect(base.seat_list).toEqual({ student: 25, premium: 99, researcher: 450, unlimited: 650 });
    expect(base.seat_costs).toEqual({ researcher: 350, student: 25, org_admin: 800 });
    expect(base.license_tiers.map((t) => [t.id, t.annual_fee])).toEqual([
      ['small', 5000],
      ['medium', 30000],
      ['large', 60000],
    ]);
    expect(base.credit_pack).toBe(50);
  });

  it.each([
    ['only credit_pack 60', { credit_pack: 60 }, (p = defaultPricing()) => ({ ...p, credit_pack: 60 })],
    ['license_medium null keeps its fee', { license_medium: null }, () => defaultPricing()],
    ['not an object', 'nope', () => defaultPricing()],
    [
      'every key',
      {
        seat_researcher: 1,
        seat_student: 2,
        seat_org_admin: 3,
        license_small: 4,
        license_medium: 5,
        license_large: 6,
        plan_student: 7,
        plan_premium: 8,
        plan_researcher: 9,
        seat_plus: 10,
        seat_premium: 11,
        seat_professional: 12,
        seat_unlimited: 13,
        credit_pack: 14,
      },
      () => {
        const p = defaultPricing();
        p.seat_costs = { researcher: 1, student: 2, org_admin: 3 };
        p.license_tiers = p.license_tiers.map((t, i) => ({ ...t, annual_fee: 4 + i }));
        p.plan = { student: 7, premium: 8, researcher: 9 };
        p.seat_list = { student: 10, premium: 11, researcher: 12, unlimited: 13 };
        p.credit_pack = 14;
        return p;
      },
    ],
  ])('%s', (_, reply, expected) => {
    expect(mapPricing(reply)).toEqual(expected());
  });
});

function PackPrice({ label }: { label: string }) {
  const pricing = usePricing();
  return (
    <p>
      {label}: {pricing.credit_pack}
    </p>
  );
}

describe('usePricing', () => {
  beforeEach(() => resetPricingForTests());
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('shows defaults first, then the reply; components share one request while it is fresh', async () => {
    const service = fakeService({ 'GET billing/pricing': { credit_pack: 60 } });
    const first = render(<PackPrice label="a" />);
    expect(screen.getByText('a: 50')).toBeInTheDocument();
    render(<PackPrice label="b" />);
    expect(await screen.findByText('a: 60')).toBeInTheDocument();
    expect(await screen.findByText('b: 60')).toBeInTheDocument();
    first.unmount();
    render(<PackPrice label="c" />);
    // A later component starts from the fresh cache.
    expect(screen.getByText('c: 60')).toBeInTheDocument();
    expect(service.calls('GET billing/pricing')).toHaveLength(1);
    expect(service.calls('GET billing/pricing')[0]!.authorization).toBeNull();
  });

  it('asks again once the cache is stale, and keeps the last value on failure', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let pack = 60;
    const service = fakeService({ 'GET billing/pricing': () => ({ credit_pack: pack }) });
    render(<PackPrice label="a" />);
    expect(await screen.findByText('a: 60')).toBeInTheDocument();
    pack = 70;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(PRICING_FRESH_MS);
    });
    expect(await screen.findByText('a: 70')).toBeInTheDocument();
    expect(service.calls('GET billing/pricing')).toHaveLength(2);

    service.answer('GET billing/pricing', () => {
      throw new TypeError('offline');
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(PRICING_FRESH_MS);
    });
    expect(screen.getByText('a: 70')).toBeInTheDocument();
  });

  it('keeps the defaults when the price list cannot be read', async () => {
    fakeService({});
    render(<PackPrice label="a" />);
    await act(async () => {});
    expect(screen.getByText('a: 50')).toBeInTheDocument();
  });
});
