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
