// The plan status the console shows: the shared billing status with one rule in front of its
// contract rule, since a trial is a contract whose access has not ended.
import { orgBillingStatus } from '../../shell/account';
import type { StatusTone } from '../../shell/kit/components/StatusPill';
import type { ConsoleSeats } from './records';

export interface PlanStatus {
  label: string;
  tone: StatusTone;
}

const ended = (value: unknown, now: number) => typeof value === 'string' && Date.parse(value) <= now;

export function planStatus(seats: ConsoleSeats, now: number = Date.now()): PlanStatus {
  const shared = orgBillingStatus(seats, now);
  const beforeContractRule = seats.awaiting_billing || seats.payment_failed_at || seats.first_payment_pending;
  if (!beforeContractRule && seats.billing_mode === 'contract' && seats.contract_kind === 'trial' && !ended(seats.access_ends_at, now)) {
    return { label: 'Trial', tone: 'info' };
  }
  return shared;
}

/** The pill's wording: "Active" reads "Live". */
export function statusPillText(status: PlanStatus): string {
  return status.label === 'Active' ? 'Live' : status.label;
}

const capitalise = (text: string) => (text === '' ? text : text.charAt(0).toUpperCase() + text.slice(1));

/** "Trial" or "Contract" on a contract; otherwise the licence tier, or the enterprise plan. */
export function planLabel(seats: ConsoleSeats | null): string {
  if (seats?.billing_mode === 'contract') return seats.contract_kind === 'trial' ? 'Trial' : 'Contract';
  const tier = typeof seats?.license_tier === 'string' ? seats.license_tier.trim() : '';
  return tier === '' ? 'Enterprise plan' : `${capitalise(tier)} license`;
}

/** The short billing label: the shared one, except that a running trial reads "Trial". */
export function shortPlanLabel(seats: ConsoleSeats | null, billingCell: string, now: number = Date.now()): string {
  if (seats && planStatus(seats, now).label === 'Trial') return 'Trial';
  return billingCell;
}
