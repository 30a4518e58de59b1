// What the screening results page derives from its record: the selection across pages, the
// pager line, the header status and the pinned run handed to the export bar.
import type { Job } from '../../projects/jobs';
import type { RunHistoryEntry } from '../slots';

export const PAGE_SIZE = 25;

export interface ResultPaper {
  id: string;
  title?: string | null;
  authors?: string[] | string | null;
  abstract?: string | null;
  doi?: string | null;
  year?: string | number | null;
  decision?: string | null;
  auto_label?: string | null;
  reasoning?: string | null;
  retraction?: { kind?: string | null } | null;
  found_ids?: FoundIds | null;
}

export interface FoundId {
  value?: string | null;
  source?: string | null;
}

export interface FoundIds {
  doi?: FoundId | null;
  pmid?: FoundId | null;
}

export interface AbstractScreeningRecord {
  review_title?: string | null;
  research_question?: string | null;
  total_papers?: number | null;
  included_count?: number | null;
  excluded_count?: number | null;
  workload_reduction?: number | null;
  raw_inclusion_criteria?: string | null;
  raw_exclusion_criteria?: string | null;
  run_history?: RunHistoryEntry[] | null;
  duplicates_removed?: number | null;
  records_missing_fields?: number | null;
  has_skipped_records?: boolean | null;
  processed_papers?: number | null;
}

export type ResultsJob = Omit<Job, 'abstract_screening_job'> & { abstract_screening_job?: AbstractScreeningRecord | null };

export interface ResultsRecord {
  job: ResultsJob;
  papers: ResultPaper[];
  total: number;
}

// ---- selection ----

export interface Selection {
  whole: boolean;
  chosen: ReadonlySet<string>;
  unchosen: ReadonlySet<string>;
}

export const EMPTY_SELECTION: Selection = { whole: false, chosen: new Set(), unchosen: new Set() };

/** The header box: whole-review mode on or off, every individual choice forgotten. */
export function setWholeReview(whole: boolean): Selection {
  return { whole, chosen: new Set(), unchosen: new Set() };
}

export function togglePaper(selection: Selection, id: string): Selection {
  const key = String(id);
  const flip = (set: ReadonlySet<string>) => {
    const next = new Set(set);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  };
  return selection.whole ? { ...selection, unchosen: flip(selection.unchosen) } : { ...selection, chosen: flip(selection.chosen) };
}

export function isSelected(selection: Selection, id: string): boolean {
  const key = String(id);
  return selection.whole ? !selection.unchosen.has(key) : selection.chosen.has(key);
}

export function selectedCount(selection: Selection, total: number): number {
  return selection.whole ? Math.max(0, total - selection.unchosen.size) : selection.chosen.size;
}

export function headerBoxState(selection: Selection, total: number): { checked: boolean; indeterminate: boolean } {
  const checked = selection.whole && selection.unchosen.size === 0;
  return { checked, indeterminate: !checked && selectedCount(selection, total) > 0 };
}

// ---- pager ----

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / PAGE_SIZE));
}

export function pagerText(page: number, shown: number, total: number, selection: Selection): string {
  const first = total === 0 ? 0 : (page - 1) * PAGE_SIZE + 1;
  const last = (page - 1) * PAGE_SIZE + shown;
  const count = selectedCount(selection, total);
  const picked = count > 0 ? ` · ${count.toLocaleString('en-US')}${selection.whole ? ' (all)' : ''} selected` : '';
  return `Showing ${first.toLocaleString('en-US')}–${last.toLocaleString('en-US')} of ${total.toLocaleString('en-US')}${picked}`;
}

// ---- header and export bar ----

export function statusLine(job: ResultsJob, canStartFullText: boolean): string | null {
  if (job.status !== 'complete') return null;
  const n = job.abstract_screening_job?.included_count ?? 0;
  const lead = `${n.toLocaleString('en-US')} ${n === 1 ? 'paper' : 'papers'} made it through.`;
  return canStartFullText && !job.group_id ? `${lead} Full text is ready when you are.` : lead;
}

export interface Totals {
  all: number;
  included: number;
  excluded: number;
}

export interface PinnedRun {
  run_version: number;
  totals: Totals;
}

export function pinnedRunOf(job: ResultsJob): PinnedRun | null {
  const pinned = job.pinned_run_version;
  if (pinned === null || pinned === undefined) return null;
  if (pinned === (job.run_version ?? 1)) return null;
  const run = job.abstract_screening_job?.run_history?.find((entry) => entry.run_version === pinned);
  if (!run) return null;
  return { run_version: pinned, totals: { all: run.total ?? 0, included: run.included_count ?? 0, excluded: run.excluded_count ?? 0 } };
}

export function workloadText(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? `${(value * 100).toFixed(1)}%` : '—';
}

/** "1,234 records identified · 3 duplicates removed · 5 without title or abstract", or null. */
export function recordStripParts(asjob: AbstractScreeningRecord): { identified: string; duplicates: string | null; missing: string | null } | null {
  const dup = asjob.duplicates_removed;
  const miss = asjob.records_missing_fields;
  const has = (v: number | null | undefined): v is number => typeof v === 'number';
  if (!has(dup) && !has(miss)) return null;
  const identified = (asjob.total_papers ?? 0) + (dup ?? 0) + (miss ?? 0);
  return {
    identified: `${identified.toLocaleString('en-US')} records identified`,
    duplicates: has(dup) ? `${dup.toLocaleString('en-US')} duplicate${dup === 1 ? '' : 's'} removed` : null,
    missing: has(miss) ? `${miss.toLocaleString('en-US')} without title or abstract` : null,
  };
}
