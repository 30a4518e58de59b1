// The queues view's derived state: which queue is open, the list query and its key, the chips.
import { QUEUES, REVIEW_STATUSES, type QueueKey } from '../pv-model';

export const PAGE_SIZE = 25;
export const SEARCH_PAUSE_MS = 300;

export interface Filters {
  country: string | null;
  label: string | null;
  check: string | null;
  status: string | null;
  interest: string | null;
}

export const NO_FILTERS: Readonly<Filters> = Object.freeze({ country: null, label: null, check: null, status: null, interest: null });

const QUEUE_KEYS = new Set<string>(QUEUES.map((q) => q.key));

/** The URL wins; without it, needs review unless the counts show nothing there. */
export function currentQueue(fromUrl: string | null, counts: { needs_review?: unknown } | null): QueueKey {
  if (fromUrl && QUEUE_KEYS.has(fromUrl)) return fromUrl as QueueKey;
  if (counts && Number(counts.needs_review ?? 0) === 0) return 'to_report';
  return 'needs_review';
}

export interface Chip {
  key: keyof Filters | 'search';
  text: string;
}

const INTEREST_TEXT: Readonly<Record<string, string>> = { yes: 'Yes', no: 'No', unknown: 'Unknown' };

export function filterChips(filters: Filters, search: string, names: { labels: Map<string, string>; checks: Map<string, string> }): Chip[] {
  const chips: Chip[] = [];
  if (filters.country) chips.push({ key: 'country', text: `Country: ${filters.country}` });
  if (filters.label) chips.push({ key: 'label', text: names.labels.get(filters.label) ?? filters.label });
  if (filters.check) chips.push({ key: 'check', text: `Check: ${names.checks.get(filters.check) ?? filters.check}` });
  if (filters.interest) chips.push({ key: 'interest', text: `Of interest: ${INTEREST_TEXT[filters.interest] ?? filters.interest}` });
  if (filters.status) chips.push({ key: 'status', text: `Reviewer decision: ${REVIEW_STATUSES.find((s) => s.key === filters.status)?.label ?? filters.status}` });
  if (search) chips.push({ key: 'search', text: `Search: ${search}` });
  return chips;
}

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / PAGE_SIZE));
}

export function pagerText(page: number, total: number): string {
  if (total === 0) return 'No cases';
  const first = (page - 1) * PAGE_SIZE + 1;
  const last = Math.min(total, page * PAGE_SIZE);
  return `${first.toLocaleString()}–${last.toLocaleString()} of ${total.toLocaleString()} cases`;
}

/** The local date as YYYY-MM-DD. */
export function localToday(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export interface Reconciliation {
  nil?: boolean | null;
  text?: string | null;
  period?: string | null;
  sources?: string[] | null;
  window_start?: string | null;
  window_end?: string | null;
  waiting?: number | null;
  parts?: { could_not_read?: number | null } | null;
  /** Older answers carried the count at the top. */
  could_not_read?: number | null;
}

export interface QueueCounts {
  needs_review?: number;
  to_report?: number;
  not_reportable?: number;
  overdue?: number;
  of_interest?: number;
  reviewed?: Record<string, number>;
  overridden?: Record<string, number>;
  reconciliation?: Reconciliation | null;
}

type ArticleLike = { status?: string | null; n_patients?: number | null };

/** The reconciliation's count when it has one, else the articles that failed. */
export function unreadableCount(counts: QueueCounts | null, articles: readonly ArticleLike[]): number {
  const rec = counts?.reconciliation;
  const told = rec?.parts?.could_not_read ?? rec?.could_not_read;
  if (typeof told === 'number') return told;
  return articles.filter((a) => a.status === 'failed').length;
}

export function noEventArticles<T extends ArticleLike>(articles: readonly T[]): T[] {
  return articles.filter((a) => a.status === 'screened_out' || (a.status === 'done' && (a.n_patients ?? 0) === 0));
}

/** Papers wait for full text only on a check a monitor made; then the monitor page gets them. */
export function fullTextsWaiting(counts: QueueCounts | null, monitorId: string | null | undefined): number {
  const waiting = counts?.reconciliation?.waiting ?? 0;
  return monitorId && waiting > 0 ? waiting : 0;
}

export const monitorPath = (monitorId: string) => `/workspace?tab=monitors&monitor=${encodeURIComponent(monitorId)}`;

export function isNil(counts: QueueCounts): boolean {
  return counts.reconciliation?.nil === true && [counts.needs_review, counts.to_report, counts.not_reportable].every((n) => Number(n ?? 0) === 0);
}

type SettingsLike = { interest?: { standard?: string | null } | null; custom_checks?: ReadonlyArray<{ id?: string; name?: string; action?: string }> | null } | null | undefined;

export function showInterest(settings: SettingsLike, counts: QueueCounts | null): boolean {
  if (settings?.interest?.standard?.trim()) return true;
  if ((settings?.custom_checks ?? []).some((r) => r.action === 'interest')) return true;
  return counts?.of_interest !== undefined && counts?.of_interest !== null;
}

export interface Option {
  value: string;
  label: string;
}

/** The user's own checks that mark cases, by id; report sections are not filters. */
export function checkOptions(settings: SettingsLike): Option[] {
  return (settings?.custom_checks ?? []).filter((r) => r.id && r.action !== 'report_section').map((r) => ({ value: r.id!, label: r.name?.trim() || r.id! }));
}

type LabelCountsLike = { groups?: ReadonlyArray<{ group: string; labels: ReadonlyArray<{ label_id: string; jurisdiction?: string | null; title: string }> }> | null } | null;

export function specialOptions(labels: LabelCountsLike, key: (id: string, jurisdiction?: string | null) => string): Option[] {
  const group = labels?.groups?.find((g) => g.group === 'special_situations');
  return (group?.labels ?? []).map((l) => ({ value: key(l.label_id, l.jurisdiction), label: l.title }));
}

export function countryOptions(countries: ReadonlyArray<{ country?: string | null }> | null | undefined): string[] {
  return [...new Set((countries ?? []).map((c) => c.country).filter((c): c is string => Boolean(c)))].sort((a, b) => a.localeCompare(b));
}

export const INTEREST_OPTIONS: readonly Option[] = [
  { value: 'yes', label: 'Yes' },
  { value: 'no', label: 'No' },
  { value: 'unknown', label: 'Unknown' },
];

export const notReadNote = (n: number) => `${n.toLocaleString()} ${n === 1 ? 'article' : 'articles'} could not be read.`;
export const waitingButtonText = (n: number) => `Get the ${n.toLocaleString()} ${n === 1 ? 'paper' : 'papers'} waiting for full text`;
