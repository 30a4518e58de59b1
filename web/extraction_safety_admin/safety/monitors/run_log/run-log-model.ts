// The weekly log and the history of a monitor: each run's pill and summary, the paper filters
// of a run, the searches every run used beside the changes of the monitor's search, and the
// wording of a trial change. Pure.
import type { StatusTone } from '../../../../shell/kit/components/StatusPill/StatusPill';
import { formatDate, parseServerTime, searchSummary, sourceLabel } from '../../monitor-wording';
import { countNoun } from '../../../../shell/kit/format/counts';
import { isNumber, normaliseQueries, searchNumber, type Monitor, type MonitorRun, type TrialChange } from '../monitor-records';

export const PAPERS_FAILED = 'We could not load these papers.';
export const ADD_FAILED = 'We could not add that file.';
export const ADDED = 'The file was added and is being read.';

const RUN_STATUS: Readonly<Record<string, { tone: StatusTone; label: string }>> = Object.freeze({
  running: { tone: 'info', label: 'Running' },
  complete: { tone: 'ok', label: 'Done' },
  failed: { tone: 'bad', label: 'Failed' },
  nothing_new: { tone: 'neu', label: 'Nothing new' },
});
export const runStatus = (status: string) => RUN_STATUS[status] ?? { tone: 'neu' as StatusTone, label: status };

export function runSummary(run: MonitorRun): string {
  if (run.status === 'running') return 'Searching for new papers.';
  if (run.status === 'failed') return 'This run did not finish. It will try again tomorrow.';
  const rec = run.reconciliation;
  if (rec) return `${rec.text ?? ''} ${countNoun(rec.patients ?? 0, 'patient')} found.`;
  return `${(run.counts?.found ?? 0).toLocaleString()} found`;
}

export type PaperFilter = 'all' | 'cases_found' | 'no_adverse_event' | 'needs_pdf' | 'failed';
export const FILTERS: ReadonlyArray<{ key: PaperFilter; label: string }> = [
  { key: 'all', label: 'All' },
  { key: 'cases_found', label: 'Cases found' },
  { key: 'no_adverse_event', label: 'No adverse event' },
  { key: 'needs_pdf', label: 'Needs PDF' },
  { key: 'failed', label: 'Failed' },
];

/** The filters a run offers with their counts: "All" always, the others when above 0. */
export function runFilters(outcomes: Record<string, number> | null | undefined): Array<{ key: PaperFilter; label: string; count: number }> {
  const o = outcomes ?? {};
  const n = (k: string) => (isNumber(o[k]) ? (o[k] as number) : 0);
  const count = (key: PaperFilter) => {
    if (key === 'all') return Object.values(o).reduce((a, b) => a + (isNumber(b) ? b : 0), 0);
    if (key === 'needs_pdf') return n('needs_pdf') + n('no_full_text');
    return n(key);
  };
  return FILTERS.map((f) => ({ ...f, count: count(f.key) })).filter((f) => f.key === 'all' || f.count > 0);
}

// ---- History: searches ----

export interface RunHistoryEntry {
  kind: 'run';
  key: string;
  at: number;
  window: MonitorRun;
  startedAt: string | null;
  query: string;
  sourcesText: string;
  perSource: Array<{ name: string; query: string }>;
  found: number | null;
  older: number;
  duplicates: number;
  seen: number;
  status: string;
}

export interface ChangeHistoryEntry {
  kind: 'change';
  key: string;
  at: number;
  text: string;
}

const changesText = (n: number) => `${n.toLocaleString()} trial ${n === 1 ? 'change' : 'changes'}`;

export function runSourcesText(run: MonitorRun): string {
  const search = run.search;
  if (!search) return '';
  return (search.sources ?? [])
    .map((source) => {
      const label = sourceLabel(source);
      if (source === 'clinicaltrials' && isNumber(run.counts?.trial_changes)) return `${label} ${changesText(run.counts?.trial_changes as number)}`;
      const n = search.by_source?.[source];
      return isNumber(n) ? `${label} ${n.toLocaleString()}` : label;
    })
    .join(', ');
}

export function runQueries(run: MonitorRun): Array<{ name: string; query: string }> {
  const out: Array<{ name: string; query: string }> = [];
  for (const [source, entries] of Object.entries(normaliseQueries(run.search?.queries))) {
    entries.forEach((entry, i) => {
      const name = entries.length > 1 ? `${sourceLabel(source)} · Search ${searchNumber(entry.searchId, run.search?.searches, i)}` : sourceLabel(source);
      out.push({ name, query: entry.query });
    });
  }
  return out;
}

const timeOf = (text: string | null | undefined) => {
  const t = text ? parseServerTime(text) : NaN;
  return Number.isNaN(t) ? 0 : t;
};

export function historyEntries(monitor: Monitor, runs: readonly MonitorRun[]): Array<RunHistoryEntry | ChangeHistoryEntry> {
  const fallback = searchSummary(monitor);
  const fromRuns: RunHistoryEntry[] = runs.map((run) => ({
    kind: 'run',
    key: run.id,
    at: timeOf(run.started_at ?? run.window_end),
    window: run,
    startedAt: run.started_at ?? null,
    query: run.search?.query?.trim() || fallback,
    sourcesText: runSourcesText(run),
    perSource: runQueries(run),
    found: run.status === 'running' || run.status === 'failed' ? null : (run.counts?.found ?? 0),
    older: run.search?.older_ignored ?? 0,
    duplicates: run.search?.duplicates_removed ?? 0,
    seen: run.counts?.already_seen ?? 0,
    status: run.status,
  }));
  const changes: ChangeHistoryEntry[] = (monitor.search_history ?? []).slice(1).map((h, i) => ({
    kind: 'change',
    key: `change-${i}`,
    at: timeOf(h.changed_at),
    text: `Search changed on ${formatDate(h.changed_at)}${h.changed_by_name ? ` by ${h.changed_by_name}` : ''}: ${h.query ?? ''}`,
  }));
  return [...fromRuns, ...changes].sort((a, b) => b.at - a.at);
}

export const olderText = (n: number) => `${n.toLocaleString()} older ${n === 1 ? 'record' : 'records'} ignored`;
export const duplicatesText = (n: number) => `${countNoun(n, 'duplicate')} removed`;
export const seenText = (n: number) => `${n.toLocaleString()} already seen in earlier weeks`;

// ---- History: trial changes ----

const present = (v: unknown) => v !== null && v !== undefined && v !== '';
const words = (text: string | null | undefined) => (text ? text.replaceAll('_', ' ') : '');

export function trialChangeText(change: TrialChange): string {
  if (change.summary) return change.summary;
  const head = [words(change.kind), words(change.field)].filter((p) => p !== '').join(': ') || 'Changed';
  if (!present(change.before) && !present(change.after)) return head;
  const side = (v: unknown) => (present(v) ? String(v) : 'none');
  return `${head} (${side(change.before)} to ${side(change.after)})`;
}
