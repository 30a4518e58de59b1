// The service's records of weekly monitors as the monitor views read them: the monitor with the
// fields the list's wording does not need, its detail with runs and next searches, and the
// answers of the source list, the test search and the search help.
import type { MonitorRecord, PaperRecord } from '../monitor-wording';
import type { StoredSettings } from '../pv-records';

export interface SavedSearch {
  id?: string;
  terms?: string | null;
  sources?: string[] | null;
  per_source?: Record<string, unknown> | null;
}

export interface Monitor extends MonitorRecord {
  searches?: SavedSearch[] | null;
  pause_reason?: string | null;
  start_date?: string | null;
  settings?: StoredSettings | null;
  search_history?: Array<{ changed_at?: string | null; changed_by_name?: string | null; query?: string | null }> | null;
}

/** Per source: one search text, or one entry per search. */
export type SourceQueries = Record<string, string | Array<{ search_id?: string | null; query?: unknown }> | null | undefined>;

export interface RunSearch {
  query?: string | null;
  sources?: string[] | null;
  queries?: SourceQueries | null;
  searches?: Array<{ id?: string | null }> | null;
  by_source?: Record<string, unknown> | null;
  by_search?: Record<string, unknown> | null;
  older_ignored?: number | null;
  duplicates_removed?: number | null;
}

export type RunStatus = 'running' | 'complete' | 'failed' | 'nothing_new';

export interface MonitorRun {
  id: string;
  status: RunStatus | string;
  window_start?: string | null;
  window_end?: string | null;
  started_at?: string | null;
  job_id?: string | null;
  counts?: { found?: number | null; already_seen?: number | null; trial_changes?: number | null } | null;
  search?: RunSearch | null;
  outcomes?: Record<string, number> | null;
  progress?: { total?: number | null; done?: number | null; stage?: string | null } | null;
  reconciliation?: { text?: string | null; patients?: number | null; nil?: boolean | null } | null;
}

export interface RetractionRecord {
  id: string;
  title?: string | null;
  pmid?: string | null;
  doi?: string | null;
  canonical_id?: string | null;
  retraction?: {
    kind?: string | null;
    type?: string | null;
    date?: string | null;
    notice_doi?: string | null;
    doi?: string | null;
    reason?: string | null;
    source?: string | null;
    detected_at?: string | null;
  } | null;
}

export interface TrialChange {
  nct_id: string;
  title?: string | null;
  summary?: string | null;
  kind?: string | null;
  field?: string | null;
  before?: unknown;
  after?: unknown;
}

export interface MonitorDetail {
  monitor: Monitor;
  runs?: MonitorRun[] | null;
  next_queries?: SourceQueries | null;
  retractions?: RetractionRecord[] | null;
  trial_changes?: TrialChange[] | null;
}

export interface MonitorSource {
  id: string;
  label: string;
  kind: 'literature' | 'trials' | string;
  default_on?: boolean;
  description?: string;
}

export interface PreviewAnswer {
  counts?: Record<string, number | null | undefined> | null;
  by_search?: Record<string, Record<string, number | null | undefined>> | null;
  total?: number | null;
}

export interface QuickSearchAnswer {
  by_source?: Record<string, string | null | undefined> | null;
  note?: string | null;
  names?: Array<{ source: string; name: string }> | null;
  pubmed_count?: number | null;
  issues?: unknown[] | null;
}

export interface RunPapersAnswer {
  items?: PaperRecord[] | null;
}

export const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

// Rules over these records that the monitor page and its run log both read.

/** Whether a run has a report to download. */
export const hasReport = (run: MonitorRun) => run.status === 'complete' || run.status === 'nothing_new';

export interface QueryEntry {
  searchId: string;
  query: string;
}

/** Per source, its searches: a text is one entry without a search id, a list keeps its texts. */
export function normaliseQueries(queries: SourceQueries | null | undefined): Record<string, QueryEntry[]> {
  const out: Record<string, QueryEntry[]> = {};
  for (const [source, value] of Object.entries(queries ?? {})) {
    if (typeof value === 'string') out[source] = value === '' ? [] : [{ searchId: '', query: value }];
    else if (Array.isArray(value)) out[source] = value.filter((e) => typeof e?.query === 'string').map((e) => ({ searchId: e.search_id ?? '', query: e.query as string }));
    else out[source] = [];
  }
  return out;
}

/** "Search {n}" of an entry: its search's place among the searches, else its own place. */
export function searchNumber(searchId: string, searches: ReadonlyArray<{ id?: string | null }> | null | undefined, own: number): number {
  const at = (searches ?? []).findIndex((s) => s.id === searchId);
  return (at >= 0 ? at : own) + 1;
}
