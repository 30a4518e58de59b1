// Current prices: the client tables, overridden key by key by the service's public price list.
// One cache per page load, shared by every component, so pages that mount together ask once.
import { useEffect, useState } from 'react';

import { getPricing } from './billing-calls';
import { enterprise_pricing, org_seat_list_prices, plans, priceNumber, type LicenseTier } from './plan-config';

export const PRICING_FRESH_MS = 300_000;

export interface Pricing {
  seat_costs: { researcher: number; student: number; org_admin: number };
  license_tiers: LicenseTier[];
  plan: { student: number; premium: number; researcher: number };
  seat_list: { student: number; premium: number; researcher: number; unlimited: number };
  credit_pack: number;
}

function planPrice(key: string): number {
  return priceNumber(plans.find((p) => p.key === key)?.price ?? '');
}

export function defaultPricing(): Pricing {
  return {
    seat_costs: { ...enterprise_pricing.seat_costs },
    license_tiers: enterprise_pricing.license_tiers.map((tier) => ({ ...tier })),
    plan: { student: planPrice('student'), premium: planPrice('premium'), researcher: org_seat_list_prices.researcher },
    seat_list: { ...org_seat_list_prices },
    credit_pack: 50,
  };
}

type Reply = Record<string, unknown>;

function num(reply: Reply, key: string, fallback: number): number {
  const value = reply[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** The service's reply over the defaults; a missing or null key keeps its default. */
export function mapPricing(reply: unknown): Pricing {
  const base = defaultPricing();
  if (typeof reply !== 'object' || reply === null) return base;
  const r = reply as Reply;
  const fees = { small: 'license_small', medium: 'license_medium', large: 'license_large' } as const;
  return {
    seat_costs: {
      researcher: num(r, 'seat_researcher', base.seat_costs.researcher),
      student: num(r, 'seat_student', base.seat_costs.student),
      org_admin: num(r, 'seat_org_admin', base.seat_costs.org_admin),
    },
    license_tiers: base.license_tiers.map((tier) => ({ ...tier, annual_fee: num(r, fees[tier.id], tier.annual_fee) })),
    plan: {
      student: num(r, 'plan_student', base.plan.student),
      premium: num(r, 'plan_premium', base.plan.premium),
      researcher: num(r, 'plan_researcher', base.plan.researcher),
    },
    seat_list: {
      student: num(r, 'seat_plus', base.seat_list.student),
      premium: num(r, 'seat_premium', base.seat_list.premium),
      researcher: num(r, 'seat_professional', base.seat_list.researcher),
      unlimited: num(r, 'seat_unlimited', base.seat_list.unlimited),
    },
    credit_pack: num(r, 'credit_pack', base.credit_pack),
  };
}

interface Cache {
  value: Pricing;
  at: number;
}

let cache: Cache | null = null;
let inFlight: Promise<Pricing> | null = null;

function fresh(now: number): Pricing | null {
  return cache && now - cache.at < PRICING_FRESH_MS ? cache.value : null;
}

/** One request at a time: components mounting together share it. */
function fetchPricing(): Promise<Pricing> {
  inFlight ??= getPricing()
    .then((reply) => {
      const value = mapPricing(reply);
      cache = { value, at: Date.now() };
      return value;
    })
    .finally(() => {
      inFlight = null;
    });
  return inFlight;
}

export function usePricing(): Pricing {
  const [pricing, setPricing] = useState<Pricing>(() => fresh(Date.now()) ?? defaultPricing());

  useEffect(() => {
    let live = true;
    const show = (value: Pricing) => {
      if (live) setPricing(value);
    };
    const load = () => fetchPricing().then(show, () => {});
    const cached = fresh(Date.now());
    if (cached) show(cached);
    else void load();
    const timer = setInterval(() => {
      if (cache && Date.now() - cache.at >= PRICING_FRESH_MS) void load();
    }, PRICING_FRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  return pricing;
}

export function resetPricingForTests(): void {
  cache = null;
  inFlight = null;
}
