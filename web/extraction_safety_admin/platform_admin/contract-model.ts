// The contract editor's form: starting values per mode, term arithmetic on UTC calendar days,
// the estimate and summary lines, the save rules and the body sent to the service.
import { formatDollars } from '../../shell/account';
import { DAY_MS, poolField, seatPools, type SeatPool } from '../../shell/account';
import { plural } from './formats';
import { isBillingRunning, type PlatformOrg } from './org-model';

export type ContractMode = 'create' | 'edit' | 'renew';
export type ContractKind = 'contract' | 'trial';
export type Period = 'month' | 'quarter' | 'year' | 'term';
export type PaidBy = 'charge_automatically' | 'send_invoice';

export interface OnboardingTarget {
  id: string;
  organization_name: string;
  email: string;
}

export type ContractTarget = { mode: 'create'; onboarding: OnboardingTarget } | { mode: 'edit' | 'renew'; org: PlatformOrg };

/** An empty number field is ''. */
export type Amount = number | '';

export interface ContractForm {
  name: string;
  adminEmail: string;
  kind: ContractKind;
  start: string;
  end: string;
  seats: Record<SeatPool, number>;
  rates: Record<SeatPool, Amount>;
  orgAdminSeats: number;
  paidBy: PaidBy;
  period: Period;
  amount: Amount;
  customerId: string;
  requireBilling: boolean;
  converts: boolean;
  convertedEnd: string;
}

// ---- Calendar days, YYYY-MM-DD in UTC ----

export const utcDay = (value: string | number | Date) => new Date(value).toISOString().slice(0, 10);
export const todayUtc = (now = Date.now()) => utcDay(now);

function parts(day: string): [number, number, number] {
  const [y, m, d] = day.split('-').map(Number);
  return [y!, m! - 1, d!];
}

export function addDays(day: string, n: number): string {
  const [y, m, d] = parts(day);
  return utcDay(Date.UTC(y, m, d + n));
}

/** Keeps the day of the month; a day the month lacks carries into the next (31 Aug + 6 months = 3 Mar). */
export function addMonths(day: string, n: number): string {
  const [y, m, d] = parts(day);
  return utcDay(Date.UTC(y, m + n, d));
}

export const dayTerm = (start: string, days: number) => addDays(start, days - 1);
export const monthTerm = (start: string, months: number) => addDays(addMonths(start, months), -1);

const defaultEnd = (kind: ContractKind, start: string) => (kind === 'trial' ? dayTerm(start, 14) : monthTerm(start, 12));

// ---- Starting values ----

const POOLS = seatPools.map((p) => p.pool);
const byPool = <T>(value: (pool: SeatPool) => T) => Object.fromEntries(POOLS.map((pool) => [pool, value(pool)])) as Record<SeatPool, T>;

export const isLockedEdit = (target: ContractTarget) => target.mode === 'edit' && isBillingRunning(target.org);

export function initialForm(target: ContractTarget, now = Date.now()): ContractForm {
  const today = todayUtc(now);
  if (target.mode === 'create') {
    return {
      name: target.onboarding.organization_name,
      adminEmail: target.onboarding.email,
      kind: 'contract',
      start: today,
      end: monthTerm(today, 12),
      seats: byPool(() => 0),
      rates: byPool(() => ''),
      orgAdminSeats: 1,
      paidBy: 'charge_automatically',
      period: 'month',
      amount: '',
      customerId: '',
      requireBilling: false,
      converts: false,
      convertedEnd: '',
    };
  }
  const { org, mode } = target;
  const renew = mode === 'renew';
  const kind: ContractKind = renew ? 'contract' : org.contract_kind === 'trial' ? 'trial' : 'contract';
  let start: string;
  let end: string;
  if (renew) {
    const after = org.contract_ends_at ? addDays(utcDay(org.contract_ends_at), 1) : addDays(today, 1);
    start = after < today ? today : after;
    end = monthTerm(start, 12);
  } else {
    start = org.contract_starts_at ? utcDay(org.contract_starts_at) : today;
    end = org.contract_ends_at ? utcDay(org.contract_ends_at) : defaultEnd(kind, today);
  }
  return {
    name: org.name,
    adminEmail: '',
    kind,
    start,
    end,
    seats: byPool((pool) => (renew ? poolField(org, 'seats', pool) : Math.max(0, poolField(org, 'seats', pool) - poolField(org, 'addon_seats', pool)))),
    rates: byPool((pool) => (typeof org.seat_rates?.[pool] === 'number' ? org.seat_rates[pool]! / 100 : '')),
    orgAdminSeats: Math.max(1, org.seats_org_admin ?? 0),
    paidBy: org.billing_collection === 'send_invoice' ? 'send_invoice' : 'charge_automatically',
    period: (['month', 'quarter', 'year', 'term'] as const).find((p) => p === org.billing_interval) ?? 'month',
    amount: typeof org.billing_amount_cents === 'number' ? org.billing_amount_cents / 100 : '',
    customerId: org.stripe_customer_id ?? '',
    requireBilling: renew ? false : Boolean(org.trial_requires_billing),
    converts: renew ? false : Boolean(org.trial_converts),
    convertedEnd: !renew && org.converted_ends_at ? utcDay(org.converted_ends_at) : '',
  };
}

const storedKind = (target: ContractTarget) => (target.mode === 'create' ? null : (target.org.contract_kind ?? null));

/** A kind change; without a stored kind the term starts again from today. */
export function changeKind(form: ContractForm, kind: ContractKind, target: ContractTarget, now = Date.now()): ContractForm {
  if (storedKind(target) !== null) return { ...form, kind };
  const today = todayUtc(now);
  return { ...form, kind, start: today, end: defaultEnd(kind, today) };
}

/** Ticking conversion also requires billing and proposes an end 12 months after the trial's. */
export function setConverts(form: ContractForm, converts: boolean): ContractForm {
  if (!converts) return { ...form, converts };
  const convertedEnd = form.convertedEnd || (form.end ? addMonths(form.end, 12) : '');
  return { ...form, converts, requireBilling: true, convertedEnd };
}

export const QUICK_LENGTHS: ReadonlyArray<{ label: string; end: (start: string) => string }> = [
  { label: '14 days', end: (s) => dayTerm(s, 14) },
  { label: '30 days', end: (s) => dayTerm(s, 30) },
  { label: '90 days', end: (s) => dayTerm(s, 90) },
  { label: '6 months', end: (s) => monthTerm(s, 6) },
  { label: '1 year', end: (s) => monthTerm(s, 12) },
];

export function quickLength(form: ContractForm, index: number, now = Date.now()): ContractForm {
  return { ...form, end: QUICK_LENGTHS[index]!.end(form.start || todayUtc(now)) };
}

// ---- Lines ----

export function termMonths(form: ContractForm, now = Date.now()): number {
  const today = todayUtc(now);
  const days = Math.max(0, Math.round((Date.parse(form.end || today) - Date.parse(form.start || today)) / DAY_MS));
  return Math.max(0, Math.round(days / 30));
}

const PERIOD_MONTHS: Readonly<Record<Exclude<Period, 'term'>, number>> = { month: 1, quarter: 3, year: 12 };
const hasAmount = (form: ContractForm) => typeof form.amount === 'number' && form.amount > 0;
const billed = (form: ContractForm) => form.kind === 'contract' || form.converts;

export function estimateLine(form: ContractForm, now = Date.now()): string | null {
  const months = termMonths(form, now);
  if (form.kind !== 'contract' || !hasAmount(form) || months < 1) return null;
  const amount = form.amount as number;
  const total = form.period === 'term' ? amount : amount * Math.max(1, Math.round(months / PERIOD_MONTHS[form.period]));
  return `About ${formatDollars(Math.round(total))} over ${months} month${plural(months)}.`;
}

export function summaryLine(form: ContractForm, now = Date.now()): string {
  const seats = POOLS.reduce((n, pool) => n + form.seats[pool], 0);
  const out = [`${seats} seat${plural(seats)}`];
  const months = termMonths(form, now);
  if (months > 0) out.push(`${months} month${plural(months)}`);
  if (billed(form) && hasAmount(form)) out.push(`${formatDollars(form.amount as number)} per ${form.period}`);
  return out.join(' · ');
}

// ---- Rules ----

const storedCustomer = (target: ContractTarget) => (target.mode === 'create' ? '' : (target.org.stripe_customer_id ?? ''));

export function customerIdHint(form: ContractForm, target: ContractTarget): string | null {
  const id = form.customerId.trim();
  if (id === '' || id === storedCustomer(target).trim() || id.startsWith('cus_')) return null;
  return 'Stripe customer ids start with cus_.';
}

export function conversionHint(form: ContractForm): string | null {
  if (!form.convertedEnd) return null;
  return form.end && form.convertedEnd > form.end ? null : 'Must be after the trial end date.';
}

export function canSave(form: ContractForm, target: ContractTarget): boolean {
  if (!form.start || !form.end) return false;
  if (customerIdHint(form, target)) return false;
  const complete = (form.kind === 'trial' && !form.converts) || (Boolean(form.paidBy) && Boolean(form.period) && hasAmount(form));
  if (!complete) return false;
  if (form.kind === 'trial' && form.converts && (!form.convertedEnd || conversionHint(form))) return false;
  if (target.mode === 'create' && (form.name.trim() === '' || form.adminEmail.trim() === '')) return false;
  return true;
}

// ---- Body ----

const cents = (value: number) => Math.round(value * 100);

export function contractBody(form: ContractForm, target: ContractTarget): Record<string, unknown> {
  const trial = form.kind === 'trial';
  const seatRates: Record<string, number> = {};
  for (const pool of POOLS) {
    const rate = form.rates[pool];
    if (typeof rate === 'number') seatRates[pool] = cents(rate);
  }
  const id = form.customerId.trim();
  const amount = hasAmount(form) || form.amount === 0 ? cents(form.amount as number) : null;
  return {
    kind: form.kind,
    starts_at: isLockedEdit(target) && target.mode === 'edit' ? (target.org.contract_starts_at ?? null) : form.start ? `${form.start}T00:00:00.000Z` : null,
    ends_at: `${form.end}T23:59:59.999Z`,
    seats_student: form.seats.student,
    seats_premium: form.seats.premium,
    seats_researcher: form.seats.researcher,
    seats_unlimited: form.seats.unlimited,
    seats_org_admin: form.orgAdminSeats,
    seat_rates: seatRates,
    billing_collection: !trial || form.converts || form.requireBilling ? form.paidBy : null,
    billing_interval: !trial || form.converts ? form.period : null,
    billing_amount_cents: !trial || form.converts ? amount : null,
    stripe_customer_id: id !== '' && id !== storedCustomer(target).trim() ? id : null,
    renew: target.mode === 'renew',
    trial_requires_billing: trial && (form.requireBilling || form.converts),
    trial_converts: trial && form.converts,
    converted_ends_at: trial && form.converts && form.convertedEnd ? `${form.convertedEnd}T23:59:59.999Z` : null,
  };
}

export function savedToast(target: ContractTarget, answerName?: string | null): string {
  if (target.mode === 'create') return `${answerName ?? target.onboarding.organization_name}: organization created.`;
  return `${target.org.name}: ${target.mode === 'renew' ? 'renewed' : 'contract saved'}.`;
}
