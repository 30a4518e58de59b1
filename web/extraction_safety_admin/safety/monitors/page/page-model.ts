// What a monitor's page says: its status and state lines, the line of a run at work, the exact
// searches each source gets next, and the retraction entries. Pure.
import type { StatusTone } from '../../../../shell/kit/components/StatusPill/StatusPill';
import { formatDay, isMonitorDue, parseServerTime, scheduleText, sourceLabel, windowLabel } from '../../monitor-wording';
import type { NoticeEntry } from '../../../../workspace';
import { isNumber, normaliseQueries, searchNumber, type Monitor, type MonitorRun, type RetractionRecord, type SourceQueries } from '../monitor-records';

export const LOAD_FAILED = 'We could not load this monitor.';
export const RUN_FAILED = 'We could not start a run.';
export const CHANGE_FAILED = 'We could not change this monitor.';
export const DELETE_FAILED = 'We could not delete this monitor.';
export const REPORT_FAILED = 'We could not download that report.';
export const RELOAD_MS = 5_000;

export const isRunActive = (run: MonitorRun) => run.status === 'running' || (run.outcomes?.processing ?? 0) > 0;
export const anyRunActive = (runs: readonly MonitorRun[]) => runs.some(isRunActive);

export function pageStatus(monitor: Monitor, now: number = Date.now()): { label: string; tone: StatusTone } {
  if (monitor.status === 'paused') return { label: 'Paused', tone: 'neu' };
  if (isMonitorDue(monitor, now)) return { label: 'Due', tone: 'warn' };
  return { label: 'Active', tone: 'ok' };
}

/** The dimmed line under the title: the pause, or the last search and when the next one comes. */
export function stateLine(monitor: Monitor, runs: readonly MonitorRun[], now: number = Date.now()): string {
  const schedule = scheduleText(monitor);
  if (monitor.status === 'paused') return `${monitor.pause_reason?.trim() || 'It will not check until you resume it.'} · ${schedule}`;
  let suffix = '';
  if (monitor.next_run_at) {
    const at = parseServerTime(monitor.next_run_at);
    suffix = !Number.isNaN(at) && at <= now ? ' · due now' : ` · next ${formatDay(monitor.next_run_at, now)}`;
  }
  const newest = runs[0];
  const last = newest ? `Last search: ${windowLabel(newest, now)}${suffix}` : `No search yet${suffix}`;
  return `${last} · ${schedule}`;
}

const STAGE_WORDS: Readonly<Record<string, string>> = Object.freeze({ queued: 'getting ready', fetching: 'getting the full texts' });
export const activityWord = (stage: string | null | undefined) => STAGE_WORDS[stage ?? ''] ?? 'reading the papers';

/** The line of work going on, or null. */
export function activityLine(runs: readonly MonitorRun[], starting: boolean, checking: boolean): string | null {
  const running = runs.find((r) => r.status === 'running');
  if (running) {
    const p = running.progress;
    if (p) {
      const total = p.total ?? 0;
      if (total > 0 && p.stage !== 'queued' && p.stage !== 'fetching')
        return `Running now · reading ${Math.min(p.done ?? 0, total).toLocaleString()} of ${total.toLocaleString()} papers`;
      return `Running now · ${activityWord(p.stage)}`;
    }
    return running.job_id ? 'Running now · reading the papers' : 'Running now · searching for new papers';
  }
  if (starting) return 'Starting a run';
  const reading = runs.find((r) => (r.outcomes?.processing ?? 0) > 0);
  if (reading) {
    const total = reading.progress?.total ?? 0;
    if (total > 0) return `Reading ${Math.min(reading.progress?.done ?? 0, total).toLocaleString()} of ${total.toLocaleString()} papers`;
    const n = reading.outcomes?.processing ?? 0;
    return `Reading ${n.toLocaleString()} ${n === 1 ? 'paper' : 'papers'} you added`;
  }
  return checking ? 'Checking new papers (abstracts)' : null;
}

const changes = (n: number) => `${n.toLocaleString()} trial ${n === 1 ? 'change' : 'changes'}`;

export interface SearchRow {
  key: string;
  source: string;
  /** The source's name, on its first row only. */
  name: string | null;
  search: string;
  query: string | null;
  found: string;
}

export function searchRows(monitor: Monitor, runs: readonly MonitorRun[], nextQueries: SourceQueries | null | undefined): SearchRow[] {
  const queries = normaliseQueries(nextQueries);
  const last = runs.find((r) => r.search?.by_source);
  const countOf = (source: string): string | null => {
    if (!last) return null;
    if (source === 'clinicaltrials') {
      const n = last.counts?.trial_changes;
      return isNumber(n) ? changes(n) : null;
    }
    const n = last.search?.by_source?.[source];
    return isNumber(n) ? n.toLocaleString() : null;
  };
  const rows: SearchRow[] = [];
  for (const source of monitor.sources ?? []) {
    const entries = queries[source] ?? [];
    const count = countOf(source);
    if (entries.length === 0) {
      rows.push({ key: source, source, name: sourceLabel(source), search: '', query: null, found: count ?? '—' });
      continue;
    }
    entries.forEach((entry, i) => {
      const bySearch = last?.search?.by_search?.[entry.searchId];
      const found = isNumber(bySearch) ? bySearch.toLocaleString() : i === 0 ? (count ?? '—') : '';
      rows.push({
        key: `${source}:${i}`,
        source,
        name: i === 0 ? sourceLabel(source) : null,
        search: entries.length > 1 ? `Search ${searchNumber(entry.searchId, monitor.searches, i)}` : '',
        query: entry.query,
        found,
      });
    });
  }
  return rows;
}

export function retractionEntries(records: readonly RetractionRecord[] | null | undefined): NoticeEntry[] {
  return (records ?? []).map((r) => {
    const notice = r.retraction ?? {};
    return {
      id: r.id,
      title: r.title || (r.pmid ? `PMID ${r.pmid}` : '') || r.doi || r.canonical_id || '',
      kind: notice.kind || notice.type || '',
      noticeDate: notice.date ?? null,
      noticeDoi: notice.notice_doi || notice.doi || null,
      reason: notice.reason ?? null,
      source: notice.source ?? null,
      detectedAt: notice.detected_at ?? null,
      identifier: r.doi ? { type: 'doi', value: r.doi } : r.pmid ? { type: 'pmid', value: r.pmid } : null,
      guessed: false,
    };
  });
}
