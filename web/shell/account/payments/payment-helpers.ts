// Pure helpers of the payments page: the wording of plan changes, the licence tier of a seat
// count, amounts and dates as the page writes them, and the time-out race.
import { plans, type LicenseTier, type PlanEntry } from '../billing/plan-config';
import type { Pricing } from '../billing/pricing';

export const planTitle = (key: string) => plans.find((plan) => plan.key === key)?.title ?? key;

/**
 * What a plan costs a month, or null when not known. Changes are worded by price: the
 * provider charges a move to a dearer plan now and schedules one to a cheaper plan.
 */
export function planMonthlyPrice(key: string, pricing: Pricing): number | null {
  if (key === 'free') return 0;
  if (key === 'student' || key === 'premium' || key === 'researcher') return pricing.plan[key];
  return null;
}

export interface ChangeWording {
  kind: 'upgrade' | 'downgrade';
  title: string;
  confirm: string;
  /** The text with the two plan titles marked, so the dialog can set them in bold. */
  parts: Array<{ text: string; bold?: boolean }>;
}

export function changeWording(currentKey: string, nextKey: string, pricing: Pricing): ChangeWording {
  const current = planTitle(currentKey);
  const next = planTitle(nextKey);
  const from = planMonthlyPrice(currentKey, pricing);
  const to = planMonthlyPrice(nextKey, pricing);
  // Only a move known to cost less is a scheduled downgrade; anything else is charged now.
  const cheaper = from !== null && to !== null && to < from;
  const lead = [{ text: 'Move from ' }, { text: current, bold: true }, { text: ' to ' }, { text: next, bold: true }, { text: '? ' }];
  if (cheaper) {
    return {
      kind: 'downgrade',
      title: 'Schedule a downgrade?',
      confirm: 'Schedule change',
      parts: [
        ...lead,
        {
          text: `Nothing is charged now. You keep ${current} — and the credits you have already paid for — until the end of your current billing period, then ${next} begins. You can call this off any time before then.`,
        },
      ],
    };
  }
  return {
    kind: 'upgrade',
    title: 'Upgrade your plan?',
    confirm: 'Upgrade now',
    parts: [
      ...lead,
      {
        text: `Your billing period restarts today: Stripe credits the unused part of your ${current} month and charges a full ${next} month now, and your ${next} credits are available straight away.`,
      },
    ],
  };
}

export interface ChangeReply {
  pending?: boolean;
  effective_at?: string;
  subscription_plan?: string;
}

/** The notice after a plan change the service accepted. */
export function changeNotice(reply: ChangeReply | null | undefined, nextKey: string, locale?: string): { title: string; message: string } {
  const title = planTitle(nextKey);
  if (reply?.pending) {
    return { title: 'Change scheduled', message: `You'll move to ${title} on ${longDate(reply.effective_at, locale)}. Nothing changes until then.` };
  }
  return { title: 'Plan updated', message: `You're now on the ${title} plan, and your new credits are available.` };
}

/** "$" and the number with US digit grouping, whatever the user's locale. */
export function usd(n: number): string {
  return `$${n.toLocaleString('en-US')}`;
}

/** The locale's long date (full month, day, year); empty for a missing or invalid date. */
export function longDate(value: string | null | undefined, locale?: string): string {
  if (!value) return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString(locale, { month: 'long', day: 'numeric', year: 'numeric' });
}

/** The first tier whose ceiling holds the total; the last tier when none does. */
export function tierFor(total: number, tiers: readonly LicenseTier[]): LicenseTier | undefined {
  return tiers.find((tier) => tier.max_users === null || tier.max_users >= total) ?? tiers[tiers.length - 1];
}

export type Direction = 'same' | 'up' | 'down';

export function tierDirection(currentId: string | null | undefined, next: LicenseTier | undefined, tiers: readonly LicenseTier[]): Direction {
  if (!currentId || !next || currentId === next.id) return 'same';
  const from = tiers.findIndex((tier) => tier.id === currentId);
  const to = tiers.findIndex((tier) => tier.id === next.id);
  return to > from ? 'up' : 'down';
}

export interface Seats {
  researcher: number;
  student: number;
  extraAdmins: number;
}

export const seatTotal = (seats: Seats) => seats.researcher + seats.student + seats.extraAdmins;
export const isReducing = (seats: Seats, base: Seats | null) =>
  base !== null && (seats.researcher < base.researcher || seats.student < base.student || seats.extraAdmins < base.extraAdmins);
export const isUnchanged = (seats: Seats, base: Seats | null) =>
  base !== null && seats.researcher === base.researcher && seats.student === base.student && seats.extraAdmins === base.extraAdmins;

/** The baseline from the organisation's seats: one administrator seat comes with the licence. */
export function baselineSeats(record: { seats_researcher?: number; seats_student?: number; seats_org_admin?: number }): Seats {
  return {
    researcher: record.seats_researcher ?? 0,
    student: record.seats_student ?? 0,
    extraAdmins: Math.max(0, (record.seats_org_admin ?? 0) - 1),
  };
}

/** A number field's entry: empty or not a number counts as 0. */
export function seatCount(entry: string | number): number {
  const n = typeof entry === 'number' ? entry : Number.parseInt(entry, 10);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

/** " (+$50/mo)" or " ($-50/mo)"; empty when the totals agree. */
export function monthlyDifference(current: number, next: number): { text: string; increase: boolean } | null {
  const difference = next - current;
  if (difference === 0) return null;
  return difference > 0 ? { text: ` (+${usd(difference)}/mo)`, increase: true } : { text: ` (${usd(difference)}/mo)`, increase: false };
}

export function plural(n: number, one: string, many: string): string {
  return n === 1 ? one : many;
}

export class TimeoutError extends Error {}

/** Races the operation against a timer; the timer is cleared either way, the operation left running. */
export function withTimeout<T>(operation: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new TimeoutError(message)), ms);
  });
  return Promise.race([operation, expired]).finally(() => clearTimeout(timer));
}

export type { PlanEntry };
