// The organisation record of the platform list and what the console derives from it: status,
// billing kind, renewal badge, filters, search and sort, and pending seat edits.
import { formatShortDate } from '../../shell/kit/format/display-format';
import { DAY_MS, poolField, seatPools, seatsFor, seatRoleOptions, type OrgSeats } from '../../shell/account';
import type { SharingMode } from '../org_admin';
import { plural } from './formats';

export interface PlatformOrg extends OrgSeats {
  id: string;
  name: string;
  is_active: boolean;
  contract_kind?: string | null;
  renewal_due?: boolean;
  trial_requires_billing?: boolean;
  trial_converts?: boolean;
  converted_ends_at?: string | null;
  billing_setup_at?: string | null;
  contract_subscription_id?: string | null;
  contract_billing_status?: string | null;
  stripe_customer_id?: string | null;
  seat_rates?: Partial<Record<string, number>> | null;
  has_self_serve_subscription?: boolean;
  member_count?: number;
  phi_enabled?: boolean;
  baa_signed_at?: string | null;
  job_retention_days?: number | null;
  sharing_mode?: SharingMode | null;
  primary_contact_email?: string | null;
  org_admins?: Array<{ id: string; name?: string | null; email: string }>;
  pending_org_admin_invites?: string[];
  logo_url?: string | null;
  branding_enabled?: boolean;
  brand_color?: string | null;
  brand_pattern_color?: string | null;
}

const time = (value: string | null | undefined) => (value ? Date.parse(value) : NaN);

/** Whole days until a time, rounded up. */
export const daysUntil = (value: string, now: number) => Math.ceil((Date.parse(value) - now) / DAY_MS);

const contract = (o: PlatformOrg) => o.billing_mode === 'contract';

export function isInGrace(o: PlatformOrg, now = Date.now()): boolean {
  if (!contract(o) || !o.contract_ends_at || !o.access_ends_at) return false;
  return now > time(o.contract_ends_at) && now <= time(o.access_ends_at);
}

export function isLapsed(o: PlatformOrg, now = Date.now()): boolean {
  if (!contract(o) || !o.contract_ends_at) return false;
  const access = o.access_ends_at ? time(o.access_ends_at) : time(o.contract_ends_at);
  return now > time(o.contract_ends_at) && now > access;
}

export function isEndingSoon(o: PlatformOrg, now = Date.now()): boolean {
  if (!contract(o) || !o.contract_ends_at) return false;
  const d = daysUntil(o.contract_ends_at, now);
  return d >= 0 && d <= 30;
}

export const isBillingRunning = (o: PlatformOrg) => Boolean(o.contract_subscription_id) && o.contract_billing_status !== 'canceled';

export const seatTotal = (o: PlatformOrg) => seatRoleOptions.reduce((n, { value }) => n + seatsFor(o, value), 0);

export const converts = (o: PlatformOrg) => o.contract_kind === 'trial' && Boolean(o.trial_converts);

export const canEditContract = (o: PlatformOrg) => contract(o) || !o.has_self_serve_subscription || !o.subscription_status || o.subscription_status === 'canceled';

export const canRenew = (o: PlatformOrg) => contract(o) && o.contract_kind === 'contract';

export function canRestartBilling(o: PlatformOrg, now = Date.now()): boolean {
  return contract(o) && o.contract_kind === 'contract' && Boolean(o.billing_setup_at) && time(o.contract_ends_at) > now && !isBillingRunning(o);
}

export type StatusKey = 'payment_failed' | 'awaiting_billing' | 'payment_clearing' | 'lapsed' | 'grace' | 'ending_soon' | 'active' | 'inactive';

export interface OrgStatus {
  key: StatusKey;
  label: string;
  color: string;
}

/** The status key alone, without the label's date formatting. */
export function statusKey(o: PlatformOrg, now = Date.now()): StatusKey {
  if (o.payment_failed_at) return 'payment_failed';
  if (o.awaiting_billing) return 'awaiting_billing';
  if (o.first_payment_pending) return 'payment_clearing';
  if (isLapsed(o, now)) return 'lapsed';
  if (isInGrace(o, now)) return 'grace';
  if (isEndingSoon(o, now)) return 'ending_soon';
  return o.is_active ? 'active' : 'inactive';
}

export function organizationStatus(o: PlatformOrg, now = Date.now()): OrgStatus {
  if (o.payment_failed_at) return { key: 'payment_failed', label: `Payment failed · ${formatShortDate(o.payment_failed_at)}`, color: 'red' };
  if (o.awaiting_billing && o.bank_verification_pending) return { key: 'awaiting_billing', label: 'Verifying bank', color: 'blue' };
  if (o.awaiting_billing) return { key: 'awaiting_billing', label: 'Awaiting billing', color: 'orange' };
  if (o.first_payment_pending) return { key: 'payment_clearing', label: 'First payment clearing', color: 'blue' };
  if (isLapsed(o, now)) return { key: 'lapsed', label: 'Lapsed', color: 'red' };
  if (isInGrace(o, now)) return { key: 'grace', label: `Grace until ${formatShortDate(o.access_ends_at)}`, color: 'orange' };
  if (isEndingSoon(o, now)) {
    const d = Math.max(0, daysUntil(o.contract_ends_at!, now));
    return { key: 'ending_soon', label: `Ends in ${d} day${plural(d)}`, color: 'yellow' };
  }
  if (o.is_active) return { key: 'active', label: 'Active', color: 'teal' };
  return { key: 'inactive', label: 'Inactive', color: 'gray' };
}

export const STATUS_RANK: Readonly<Record<StatusKey, number>> = {
  payment_failed: 0,
  awaiting_billing: 1,
  payment_clearing: 2,
  lapsed: 3,
  grace: 4,
  ending_soon: 5,
  inactive: 6,
  active: 7,
};

export function billingKind(o: PlatformOrg): { label: string; color: string } {
  if (contract(o)) return o.contract_kind === 'trial' ? { label: 'Trial', color: 'grape' } : { label: 'Contract', color: 'blue' };
  if (o.has_self_serve_subscription) return { label: 'Self-serve', color: 'teal' };
  return { label: 'Not set up', color: 'gray' };
}

export function renewalText(o: PlatformOrg, now = Date.now()): string | null {
  if (!o.renewal_due) return null;
  if (!o.contract_ends_at) return 'Renewal due';
  const d = daysUntil(o.contract_ends_at, now);
  if (d > 0) return `Ends in ${d} day${plural(d)}`;
  if (d === 0) return 'Ends today';
  return `Ended ${-d} day${plural(-d)} ago`;
}

/** The renewal badge beside the status badge: "Renewal due" where the date would only repeat it. */
export function renewalBadge(o: PlatformOrg, now = Date.now()): string | null {
  const text = renewalText(o, now);
  return text !== null && text === organizationStatus(o, now).label ? 'Renewal due' : text;
}

export type FilterKey =
  'all' | 'contracts' | 'awaiting_billing' | 'payment_problems' | 'ending_soon' | 'renewal_due' | 'in_grace' | 'lapsed' | 'trials' | 'self_serve' | 'inactive';

type Rule = (o: PlatformOrg, now: number) => boolean;

export const FILTERS: ReadonlyArray<{ key: FilterKey; label: string; rule: Rule }> = [
  { key: 'all', label: 'All', rule: () => true },
  { key: 'contracts', label: 'Contracts', rule: (o) => contract(o) && o.contract_kind !== 'trial' },
  { key: 'awaiting_billing', label: 'Awaiting billing', rule: (o) => Boolean(o.awaiting_billing) },
  { key: 'payment_problems', label: 'Payment problems', rule: (o) => Boolean(o.payment_failed_at) },
  { key: 'ending_soon', label: 'Ending in 30 days', rule: (o, now) => isEndingSoon(o, now) },
  { key: 'renewal_due', label: 'Renewals due', rule: (o) => Boolean(o.renewal_due) },
  { key: 'in_grace', label: 'In grace', rule: (o, now) => isInGrace(o, now) },
  { key: 'lapsed', label: 'Lapsed', rule: (o, now) => isLapsed(o, now) },
  { key: 'trials', label: 'Trials', rule: (o) => o.contract_kind === 'trial' },
  { key: 'self_serve', label: 'Self-serve', rule: (o) => !contract(o) && Boolean(o.has_self_serve_subscription) },
  { key: 'inactive', label: 'Inactive', rule: (o) => !o.is_active },
];

export const TILE_FILTERS: readonly FilterKey[] = ['contracts', 'awaiting_billing', 'payment_problems', 'ending_soon', 'renewal_due'];
export const CHIP_FILTERS = FILTERS.filter((f) => f.key !== 'contracts');

export function passes(o: PlatformOrg, filter: FilterKey, now = Date.now()): boolean {
  return (FILTERS.find((f) => f.key === filter)?.rule ?? (() => true))(o, now);
}

export function countBy(orgs: readonly PlatformOrg[], filter: FilterKey, now = Date.now()): number {
  return orgs.reduce((n, o) => n + (passes(o, filter, now) ? 1 : 0), 0);
}

export function matchesSearch(o: PlatformOrg, search: string): boolean {
  const text = search.trim().toLowerCase();
  if (text === '') return true;
  const fields = [o.name, o.primary_contact_email ?? '', ...(o.org_admins ?? []).map((a) => a.email)];
  return fields.some((f) => f.toLowerCase().includes(text));
}

export type SortKey = 'name' | 'status' | 'ends';
export interface Sort {
  key: SortKey;
  ascending: boolean;
}

/** Clicking the sorted header turns it round; another header sorts by it, ascending. */
export const nextSort = (sort: Sort, key: SortKey): Sort => (sort.key === key ? { key, ascending: !sort.ascending } : { key, ascending: true });

export function sortOrgs(orgs: readonly PlatformOrg[], sort: Sort, now = Date.now()): PlatformOrg[] {
  const sign = sort.ascending ? 1 : -1;
  if (sort.key === 'name') return [...orgs].sort((a, b) => sign * a.name.localeCompare(b.name));
  // Each key once per organisation, not once per comparison.
  const keyed = orgs.map((o) => {
    if (sort.key === 'status') return { o, v: STATUS_RANK[statusKey(o, now)] };
    const end = time(o.contract_ends_at);
    return { o, v: Number.isFinite(end) ? end : Infinity };
  });
  keyed.sort((a, b) => (a.v === b.v ? 0 : sign * (a.v < b.v ? -1 : 1)));
  return keyed.map((k) => k.o);
}

/** The list shown: search matches that pass the chosen filter, in the chosen order. */
export function visibleOrgs(orgs: readonly PlatformOrg[], search: string, filter: FilterKey, sort: Sort, now = Date.now()): PlatformOrg[] {
  return sortOrgs(
    orgs.filter((o) => matchesSearch(o, search) && passes(o, filter, now)),
    sort,
    now,
  );
}

// ---- Seat edits of self-serve subscriptions ----

export interface SeatPair {
  seats_researcher: number;
  seats_student: number;
}
export type SeatEdits = Readonly<Record<string, SeatPair>>;

const stored = (o: PlatformOrg): SeatPair => ({ seats_researcher: o.seats_researcher ?? 0, seats_student: o.seats_student ?? 0 });

export function seatPairOf(o: PlatformOrg, edits: SeatEdits): SeatPair {
  return edits[o.id] ?? stored(o);
}

/** Typing one field keeps the other as edited before, or as stored. */
export function editSeat(edits: SeatEdits, o: PlatformOrg, field: keyof SeatPair, typed: unknown): SeatEdits {
  const n = typeof typed === 'number' && Number.isFinite(typed) ? Math.max(0, Math.floor(typed)) : 0;
  return { ...edits, [o.id]: { ...seatPairOf(o, edits), [field]: n } };
}

export function hasSeatChanges(o: PlatformOrg, edits: SeatEdits): boolean {
  const edit = edits[o.id];
  if (!edit) return false;
  const s = stored(o);
  return edit.seats_researcher !== s.seats_researcher || edit.seats_student !== s.seats_student;
}

export const anySeatChanges = (orgs: readonly PlatformOrg[], edits: SeatEdits) => orgs.some((o) => hasSeatChanges(o, edits));

export function withoutEdit(edits: SeatEdits, id: string): SeatEdits {
  const next = { ...edits };
  delete next[id];
  return next;
}

const TIER_RANK: Readonly<Record<string, number>> = { small: 0, medium: 1, large: 2 };
export const tierRank = (tier: string | null | undefined) => (tier && tier in TIER_RANK ? TIER_RANK[tier]! : -1);

export const UPGRADE_NOTE = "The license upgrade is prorated and charged now; this year's already-paid license isn't re-billed.";
export const NO_REFUND_NOTE = 'No refund on the license — the org keeps the tier it paid for this year, and the lower rate applies at its next annual renewal.';

export interface SeatPreview {
  current_monthly_total?: number | null;
  new_monthly_total?: number | null;
  current_license_tier?: string | null;
  new_license_tier?: string | null;
  annual_license?: number | null;
}

/** The tier row of a preview: none when the tier stays. */
export function tierChange(preview: SeatPreview): { note: string } | null {
  if ((preview.current_license_tier ?? null) === (preview.new_license_tier ?? null)) return null;
  return { note: tierRank(preview.new_license_tier) > tierRank(preview.current_license_tier) ? UPGRADE_NOTE : NO_REFUND_NOTE };
}

/** Seat pools shown in the panel: those with seats or added seats. */
export function seatRows(o: PlatformOrg) {
  return seatPools
    .map((p) => ({ ...p, seats: poolField(o, 'seats', p.pool), added: poolField(o, 'addon_seats', p.pool), rate: o.seat_rates?.[p.pool] }))
    .filter((row) => row.seats > 0 || row.added > 0);
}

/** A finished export of an organisation's work. */
export interface WorkExport {
  id: string;
  organization_id?: string | null;
  organization_name?: string | null;
  subject?: string | null;
  member_email?: string | null;
  job_count: number;
  size_bytes: number;
  created_at: string;
}

export function workExportSubject(x: { subject?: string | null; member_email?: string | null }): string {
  if (x.subject === 'member') return x.member_email ? `Member (${x.member_email})` : 'Member';
  return 'Whole organization';
}
