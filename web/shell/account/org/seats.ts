// The organisation's seats and billing state as the service reports it, and the pure helpers
// that turn it into the labels, amounts and notices several pages share.
import { formatCents, formatShortDate } from '../billing/plans';
import type { StatusTone } from '../../kit/components/StatusPill';

export interface OrgSeats {
  seats_student?: number;
  seats_premium?: number;
  seats_researcher?: number;
  seats_unlimited?: number;
  seats_org_admin?: number;
  used_student?: number;
  used_premium?: number;
  used_researcher?: number;
  used_unlimited?: number;
  used_org_admin?: number;
  addon_seats_student?: number;
  addon_seats_premium?: number;
  addon_seats_researcher?: number;
  addon_seats_unlimited?: number;
  license_tier?: string;
  subscription_status?: string;
  current_period_end?: string;
  cancel_at_period_end?: boolean;
  billing_mode?: string;
  contract_starts_at?: string;
  contract_ends_at?: string;
  access_ends_at?: string;
  screening_starts_at?: string;
  billing_amount_cents?: number;
  billing_interval?: string;
  added_seats_cents?: number;
  billing_collection?: string;
  awaiting_billing?: boolean;
  first_payment_pending?: boolean;
  payment_failed_at?: string;
  bank_verification_pending?: boolean;
  bank_verification_url?: string;
  can_add_seats?: boolean;
  add_seats_blocker?: string;
}

export type SeatRole = 'student' | 'premium' | 'researcher' | 'unlimited' | 'org-admin';
export type SeatPool = 'student' | 'premium' | 'researcher' | 'unlimited';

export const seatPools: ReadonlyArray<{ role: SeatRole; pool: SeatPool; label: string }> = [
  { role: 'student', pool: 'student', label: 'Plus' },
  { role: 'premium', pool: 'premium', label: 'Premium' },
  { role: 'researcher', pool: 'researcher', label: 'Professional' },
  { role: 'unlimited', pool: 'unlimited', label: 'Unlimited' },
];

export const seatRoleOptions: ReadonlyArray<{ value: SeatRole; label: string }> = [
  ...seatPools.map(({ role, label }) => ({ value: role, label })),
  { value: 'org-admin', label: 'Org admin' },
];

export const seatRoleLabels: Readonly<Record<SeatRole, string>> = {
  student: 'Plus',
  premium: 'Premium',
  researcher: 'Professional',
  unlimited: 'Unlimited',
  'org-admin': 'Org admin',
};

/** The label of a seat role; an unknown role is shown as given. */
export function seatRoleLabel(role: string): string {
  return (seatRoleLabels as Record<string, string>)[role] ?? role;
}

export const subscriptionStatusText: Readonly<Record<string, string>> = {
  active: 'Billing is current. Access is live.',
  trialing: "Billing hasn't started yet. Stripe charges the first payment when this period ends.",
  past_due: 'The latest payment failed and Stripe is retrying. Access may lapse if unresolved.',
  incomplete: "The first payment hasn't completed, such as an unfinished 3D Secure step.",
  unpaid: 'All payment retries were exhausted for this cycle.',
  canceled: 'Fully ended. No further billing.',
};

export const DAY_MS = 86_400_000;

type Numbers = Record<string, unknown>;

function count(record: OrgSeats | null | undefined, field: string): number {
  const value = (record as Numbers | null | undefined)?.[field];
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

const suffix = (role: string) => (role === 'org-admin' ? 'org_admin' : role);

export const seatsFor = (record: OrgSeats | null | undefined, role: string) => count(record, `seats_${suffix(role)}`);
export const usedSeatsFor = (record: OrgSeats | null | undefined, role: string) => count(record, `used_${suffix(role)}`);
export const poolField = (record: OrgSeats | null | undefined, prefix: string, pool: string) => count(record, `${prefix}_${pool}`);

/** The roles a member may be given: those with seats bought, and always their current one. */
export function availableSeatRoles(record: OrgSeats | null | undefined, currentRole?: string | null) {
  if (!record) return [...seatRoleOptions];
  return seatRoleOptions.filter((option) => seatsFor(record, option.value) > 0 || option.value === currentRole);
}

export interface ContractBillingSummary {
  fee: string;
  added: string | null;
  total: string;
  short: string;
  collection: string | null;
}

function written(cents: number, term: boolean, interval: string): string {
  return term ? `${formatCents(cents)} for the whole term` : `${formatCents(cents)} per ${interval}`;
}

export function contractBillingSummary(record: OrgSeats | null | undefined): ContractBillingSummary | null {
  if (!record || typeof record.billing_amount_cents !== 'number' || !record.billing_interval) return null;
  const fee = record.billing_amount_cents;
  const interval = record.billing_interval;
  const term = interval === 'term';
  const added = term ? 0 : count(record, 'added_seats_cents');
  const seats = seatPools.reduce((sum, { pool }) => sum + poolField(record, 'addon_seats', pool), 0);
  const seatWords = seats === 0 ? 'added seats' : `${seats} added ${seats === 1 ? 'seat' : 'seats'}`;
  const collection = record.billing_collection === 'send_invoice' ? 'Invoiced, net 30' : record.billing_collection === 'charge_automatically' ? 'Charged automatically' : null;
  return {
    fee: written(fee, term, interval),
    added: added > 0 ? `+ ${formatCents(added)} for ${seatWords}` : null,
    total: written(fee + added, term, interval),
    short: term ? `${formatCents(fee + added)} upfront` : `${formatCents(fee + added)} / ${interval}`,
    collection,
  };
}

/** Credits left, coloured: none is bad, under 100 a warning. */
export function creditColor(credits: number): string {
  if (credits <= 0) return 'var(--status-bad-fg)';
  if (credits < 100) return 'var(--status-warn-fg)';
  return 'var(--color-heading)';
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

function passed(value: string | undefined, now: number): boolean {
  if (!value) return false;
  const at = Date.parse(value);
  return Number.isFinite(at) && at < now;
}

export function orgBillingStatus(record: OrgSeats, now: number = Date.now()): { label: string; tone: StatusTone } {
  if (record.awaiting_billing) return { label: 'Awaiting billing', tone: 'neu' };
  if (record.payment_failed_at) return { label: 'Payment issue', tone: 'bad' };
  if (record.first_payment_pending) return { label: 'Payment clearing', tone: 'info' };
  if (record.billing_mode === 'contract') {
    return passed(record.access_ends_at, now) ? { label: 'Ended', tone: 'neu' } : { label: 'Active', tone: 'ok' };
  }
  const status = record.subscription_status;
  if (status === 'past_due' || status === 'unpaid') return { label: 'Payment issue', tone: 'bad' };
  if (status === 'canceled') return { label: 'Ended', tone: 'neu' };
  if (status && status !== 'active') return { label: capitalised(status), tone: 'ok' };
  return { label: 'Active', tone: 'ok' };
}

export function billingCellText(record: OrgSeats | null | undefined): string {
  if (!record) return '—';
  if (record.awaiting_billing) return 'Awaiting billing';
  if (record.payment_failed_at) return 'Payment issue';
  if (record.first_payment_pending) return 'Payment clearing';
  const summary = contractBillingSummary(record);
  if (summary) return summary.short;
  return record.subscription_status ? capitalised(record.subscription_status) : '—';
}

export function contractNotice(record: OrgSeats, now: number = Date.now()): { message: string; withAction: boolean } | null {
  if (passed(record.access_ends_at, now)) {
    return { message: 'Your contract has ended. Screening is paused until you renew.', withAction: true };
  }
  if (passed(record.contract_ends_at, now)) {
    return {
      message: `Your contract ended on ${formatShortDate(record.contract_ends_at)}. Access continues until ${formatShortDate(record.access_ends_at)}. Contact us to renew.`,
      withAction: true,
    };
  }
  return null;
}

export function paymentIssueNotice(record: OrgSeats): string | null {
  if (!record.payment_failed_at) return null;
  return record.billing_collection === 'send_invoice'
    ? 'An invoice is overdue. You can pay it from Manage billing.'
    : "A payment didn't go through. Update your payment method in Manage billing.";
}

export function termProgress(record: OrgSeats, now: number = Date.now()): { progressPct: number | null; termLabel: string | null } {
  const start = record.contract_starts_at ? Date.parse(record.contract_starts_at) : NaN;
  const end = record.contract_ends_at ? Date.parse(record.contract_ends_at) : NaN;
  const progressPct = Number.isFinite(start) && Number.isFinite(end) && end > start ? Math.min(100, Math.max(0, ((now - start) / (end - start)) * 100)) : null;
  if (!Number.isFinite(end)) return { progressPct, termLabel: null };
  // Less than a day past the end still rounds up to 0 days left.
  const daysLeft = Math.ceil((end - now) / DAY_MS) || 0;
  const termLabel = daysLeft >= 0 ? `${daysLeft} ${daysLeft === 1 ? 'day' : 'days'} left` : `Ended ${formatShortDate(record.contract_ends_at)}`;
  return { progressPct, termLabel };
}

export function addedSeatsSummary(record: OrgSeats): string | null {
  const parts = seatPools
    .map(({ pool, label }) => ({ n: poolField(record, 'addon_seats', pool), label }))
    .filter(({ n }) => n > 0)
    .map(({ n, label }) => `${n} ${label}`);
  return parts.length > 0 ? parts.join(', ') : null;
}

export function contractStartNotice(record: OrgSeats): string | null {
  if (!record.screening_starts_at || record.first_payment_pending === true) return null;
  return `Your contract starts on ${formatShortDate(record.screening_starts_at)}. You can invite members now. Screening opens that day.`;
}

export function showContactSales(record: OrgSeats): boolean {
  return (
    record.can_add_seats !== true &&
    Boolean(record.add_seats_blocker) &&
    !record.awaiting_billing &&
    !record.first_payment_pending &&
    !record.payment_failed_at &&
    !record.screening_starts_at
  );
}
