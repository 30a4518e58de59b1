// The rules of Discovery that do not need a screen: what a search sends, record keys, which
// addresses may become links, paging, the export dialog's arithmetic and the trials query.

export type Kind = 'papers' | 'patents' | 'trademarks';
export type AnyKind = Kind | 'trials';
export const KINDS: readonly Kind[] = ['papers', 'patents', 'trademarks'];
export const KIND_LABELS: Record<AnyKind, string> = {
  papers: 'Research papers',
  patents: 'Patents',
  trademarks: 'Trademarks',
  trials: 'Clinical trials',
};
// The public name of the clinical-trials registry the service searches, a setting of the build.
const buildEnv = (import.meta as { env?: Record<string, string | undefined> }).env;
export const REGISTRY = buildEnv?.VITE_TRIALS_REGISTRY?.trim() || 'ClinicalTrials.gov';
export const PAGE = 25;

const SOURCE_LABELS: Record<string, string> = {
  pubmed: 'PubMed',
  europepmc: 'Europe PMC',
  semanticscholar: 'Semantic Scholar',
  openalex: 'OpenAlex',
  core: 'CORE',
  crossref: 'Crossref',
  unpaywall: 'Unpaywall',
  ppubs: 'USPTO',
  epo_ops: 'EPO',
  tmsearch: 'USPTO',
  ctgov: REGISTRY,
  clinicaltrials: REGISTRY,
};
export const sourceLabel = (key: string): string => SOURCE_LABELS[key] ?? key;

export interface DiscoverySource {
  name: string;
  label: string;
  domain: Kind;
  configured: boolean;
  caveat?: string | null;
  covers?: string | null;
}

export interface ProviderStatus {
  domain: string;
  provider: string;
  state: string;
  total: number | null;
  error: string | null;
}

export type AnyRecord = Record<string, unknown> & { title?: string; url?: string; providers?: string[] };

export interface DiscoveryResult {
  query: string;
  papers: AnyRecord[];
  patents: AnyRecord[];
  trademarks: AnyRecord[];
  providers: ProviderStatus[];
  source_queries: Record<string, string>;
  interpreted_question?: string | null;
  query_notes?: Record<string, string[]>;
  validation?: Array<{ severity: string; database: string; message: string }>;
  credits_charged: number;
}

/** The one identity of a record across pages, selections and exports. */
export function recordKey(record: AnyRecord): string {
  for (const field of ['publication_number', 'serial_number', 'nct_id', 'doi']) {
    const value = record[field];
    if (typeof value === 'string' && value !== '') return value;
  }
  return typeof record.url === 'string' ? record.url : '';
}

/**
 * An address from a record as a link target, or null. Only https survives: a record's text comes
 * from outside databases, so "javascript:", "data:", plain http and relative paths stay text.
 */
export function safeHttpsUrl(value: unknown): string | null {
  if (typeof value !== 'string' || value === '' || value !== value.trim()) return null;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return null;
  }
  return url.protocol === 'https:' && url.hostname !== '' ? url.href : null;
}

// ---- The search form ----

export interface SearchForm {
  mode: 'normal' | 'advanced';
  question: string;
  chosenKinds: readonly Kind[];
  sources: readonly DiscoverySource[];
  chosenSources: readonly string[];
  perSourceQueries: Readonly<Record<string, string>>;
}

export const sourcesInKinds = (f: Pick<SearchForm, 'sources' | 'chosenKinds'>) => f.sources.filter((s) => f.chosenKinds.includes(s.domain));

/** Ticked sources that lie in a chosen kind; a tick in a switched-off kind stays but is not used. */
export function effectiveSources(f: SearchForm): string[] {
  const inKinds = new Set(sourcesInKinds(f).map((s) => s.name));
  return f.chosenSources.filter((name) => inKinds.has(name));
}

export function nativeQueries(f: SearchForm): Record<string, string> {
  const inKinds = new Set(sourcesInKinds(f).map((s) => s.name));
  const out: Record<string, string> = {};
  for (const name of f.chosenSources) {
    const text = (f.perSourceQueries[name] ?? '').trim();
    if (inKinds.has(name) && text !== '') out[name] = text;
  }
  return out;
}

export function sourceCountsByKind(f: SearchForm): Partial<Record<Kind, number>> {
  const chosen = effectiveSources(f);
  const pool = chosen.length > 0 ? f.sources.filter((s) => chosen.includes(s.name)) : sourcesInKinds(f);
  const out: Partial<Record<Kind, number>> = {};
  for (const kind of f.chosenKinds) out[kind] = pool.filter((s) => s.domain === kind).length;
  return out;
}

export function advancedQueryText(f: SearchForm): string {
  const first = Object.values(nativeQueries(f))[0];
  return first ? first.slice(0, 80) : 'advanced search';
}

export function papersReady(f: SearchForm): boolean {
  if (f.chosenKinds.length === 0) return false;
  return f.mode === 'advanced' ? Object.keys(nativeQueries(f)).length > 0 : f.question.trim().length >= 2;
}

export function costCredits(papers: boolean, trials: boolean): number {
  return Math.max(1, (papers ? 1 : 0) + (trials ? 1 : 0));
}
export const costLabel = (n: number) => `Uses ${n} credit${n > 1 ? 's' : ''}`;

export const orderedKinds = (kinds: readonly Kind[]) => KINDS.filter((k) => kinds.includes(k));

export function searchBody(f: SearchForm): Record<string, unknown> {
  const body: Record<string, unknown> = {
    query: f.mode === 'advanced' ? advancedQueryText(f) : f.question.trim(),
    domains: orderedKinds(f.chosenKinds),
    offset: 0,
    results_per_source: PAGE,
    sources: effectiveSources(f),
    mode: f.mode,
  };
  if (f.mode === 'advanced') body.source_queries = nativeQueries(f);
  return body;
}

/** Appends a later page: records already loaded are dropped, and no new record ends the kind. */
export function mergePage<T extends AnyRecord>(loaded: readonly T[], page: readonly T[], key: (r: T) => string = recordKey): { records: T[]; exhausted: boolean } {
  if (page.length === 0) return { records: [...loaded], exhausted: true };
  const seen = new Set(loaded.map(key));
  const fresh = page.filter((r) => {
    const k = key(r);
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
  return fresh.length === 0 ? { records: [...loaded], exhausted: true } : { records: [...loaded, ...fresh], exhausted: false };
}

// ---- Record lines ----

export const joinParts = (parts: ReadonlyArray<string | null | undefined | false>) => parts.filter((p): p is string => typeof p === 'string' && p !== '').join(' · ');

export function authorLine(authors: readonly string[] | null | undefined): string {
  const list = authors ?? [];
  return list.slice(0, 4).join(', ') + (list.length > 4 ? ' et al.' : '');
}

export function firstThree(items: readonly string[] | null | undefined): string {
  const list = items ?? [];
  return list.slice(0, 3).join(', ') + (list.length > 3 ? ` +${list.length - 3} more` : '');
}

export const formatCount = (n: number) => n.toLocaleString('en-US');

export function adverseCell(stat: { affected?: number | null; at_risk?: number | null } | null | undefined): string {
  const a = stat?.affected;
  const r = stat?.at_risk;
  const has = (v: unknown) => typeof v === 'number';
  if (!stat || (!has(a) && !has(r))) return '–';
  return `${has(a) ? a : '?'}/${has(r) ? r : '?'}`;
}

export const TRIAL_STATUSES: ReadonlyArray<readonly [string, string, 'ok' | 'info' | 'neu' | 'bad' | 'warn']> = [
  ['RECRUITING', 'Recruiting', 'ok'],
  ['NOT_YET_RECRUITING', 'Not yet recruiting', 'info'],
  ['ACTIVE_NOT_RECRUITING', 'Active, not recruiting', 'info'],
  ['ENROLLING_BY_INVITATION', 'Enrolling by invitation', 'info'],
  ['COMPLETED', 'Completed', 'neu'],
  ['TERMINATED', 'Terminated', 'bad'],
  ['WITHDRAWN', 'Withdrawn', 'bad'],
  ['SUSPENDED', 'Suspended', 'warn'],
  ['UNKNOWN', 'Unknown status', 'neu'],
];
export function trialStatus(value: unknown): { label: string; tone: 'ok' | 'info' | 'neu' | 'bad' | 'warn' } {
  if (typeof value !== 'string' || value === '') return { label: 'Unknown', tone: 'neu' };
  const row = TRIAL_STATUSES.find(([v]) => v === value);
  return row ? { label: row[1], tone: row[2] } : { label: value, tone: 'neu' };
}

// ---- The export dialog ----

export type Detail = 'standard' | 'full' | 'narrow';
export const DETAIL_OPTIONS: Record<Kind, Array<[Detail, string]>> = {
  papers: [['standard', 'Standard fields']],
  patents: [
    ['standard', 'Standard fields'],
    ['full', 'Standard fields and the claims'],
    ['narrow', 'Title, abstract, link and the claims'],
  ],
  trademarks: [
    ['standard', 'Standard fields'],
    ['full', 'Standard fields, prosecution history and owner details'],
    ['narrow', 'Mark, description and link only'],
  ],
};
const SECONDS_PER_RECORD: Record<Kind, number> = { papers: 0, patents: 0.64, trademarks: 3.07 };
const DEFAULT_SOURCES: Record<Kind, number> = { papers: 6, patents: 2, trademarks: 1 };
const hasFull = (k: Kind) => k !== 'papers';

export interface DialogState {
  available: readonly Kind[];
  chosen: readonly Kind[];
  scope: 'loaded' | 'deeper';
  target: number;
  format: 'csv' | 'ris';
  narrowFor: Partial<Record<Kind, boolean>>;
  fullFor: Partial<Record<Kind, boolean>>;
  loaded: Partial<Record<Kind, number>>;
  selected: Partial<Record<Kind, number>>;
  sourceCounts: Partial<Record<Kind, number>>;
}

export function setDetail(state: Pick<DialogState, 'narrowFor' | 'fullFor'>, kind: Kind, detail: Detail) {
  return {
    narrowFor: { ...state.narrowFor, [kind]: detail === 'narrow' },
    fullFor: { ...state.fullFor, [kind]: detail === 'full' || (detail === 'narrow' && kind === 'patents') },
  };
}

export function detailOf(state: Pick<DialogState, 'narrowFor' | 'fullFor'>, kind: Kind): Detail {
  if (kind === 'papers') return 'standard';
  return state.narrowFor[kind] ? 'narrow' : state.fullFor[kind] ? 'full' : 'standard';
}

/** A typed count: a value that is no number becomes 1,000; kept within 1 and 10,000. */
export function exportTarget(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n) || (typeof value === 'string' && value.trim() === '')) return 1000;
  return Math.min(10_000, Math.max(1, Math.round(n)));
}

export function dialogDerived(s: DialogState) {
  const kinds = s.available.filter((k) => s.chosen.includes(k));
  const papersOnly = kinds.length > 0 && kinds.every((k) => k === 'papers');
  const format = papersOnly ? s.format : 'csv';
  const fullApplies = format === 'csv' && kinds.some(hasFull);
  const recordsOf = (k: Kind) => (s.scope === 'deeper' ? s.target : s.selected[k] || s.loaded[k] || 0);
  const total = kinds.reduce((sum, k) => sum + recordsOf(k), 0);
  const sourcesOf = (k: Kind) => s.sourceCounts[k] ?? DEFAULT_SOURCES[k];
  const ceiling = kinds.reduce((sum, k) => sum + s.target * (k === 'patents' ? Math.max(1, sourcesOf(k)) : 1), 0);
  const seconds = fullApplies ? kinds.filter((k) => hasFull(k) && s.fullFor[k]).reduce((sum, k) => sum + SECONDS_PER_RECORD[k] * recordsOf(k), 0) : 0;
  const background = s.scope === 'deeper' || seconds > 30;
  return { kinds, papersOnly, format, fullApplies, recordsOf, total, sourcesOf, ceiling, seconds, background };
}

export function timePhrase(seconds: number): string {
  return seconds < 90 ? `about ${Math.round(seconds)} seconds` : `about ${Math.round(seconds / 60)} minutes`;
}

export function deeperNote(kind: Kind, target: number, sources: number): string {
  const t = formatCount(target);
  const label = KIND_LABELS[kind].toLowerCase();
  if (sources <= 1) return `${t} ${label} from the one database that holds them.`;
  if (kind === 'patents') return `Up to ${t} from each of the ${sources} patent offices, since one covers the US and the other is international.`;
  return `${t} ${label}, split about evenly across the ${sources} databases that hold them.`;
}

export interface ExportChoice {
  domains: Kind[];
  scope: 'loaded' | 'deeper';
  target: number;
  format: 'csv' | 'ris';
  abstractsOnly: boolean;
  abstractsOnlyFor: Partial<Record<Kind, boolean>>;
  fullText: boolean;
  fullTextFor: Partial<Record<Kind, boolean>>;
}

export function exportChoice(s: DialogState): ExportChoice {
  const d = dialogDerived(s);
  const abstractsOnlyFor: Partial<Record<Kind, boolean>> = {};
  const fullTextFor: Partial<Record<Kind, boolean>> = {};
  for (const k of d.kinds) {
    abstractsOnlyFor[k] = k !== 'papers' && s.narrowFor[k] === true;
    fullTextFor[k] = d.fullApplies && s.fullFor[k] === true;
  }
  return {
    domains: d.kinds,
    scope: s.scope,
    target: s.target,
    format: d.format,
    abstractsOnly: Object.values(abstractsOnlyFor).some(Boolean),
    abstractsOnlyFor,
    fullText: Object.values(fullTextFor).some(Boolean),
    fullTextFor,
  };
}

// ---- Export jobs ----

export type JobStatus = 'pending' | 'running' | 'complete' | 'failed';
export interface SourceReport {
  provider: string;
  records: number;
  stopped_because: string | null;
}
export interface Harvest {
  id: string;
  status: JobStatus;
  domain: AnyKind;
  query?: string;
  created_at?: string;
  records_collected?: number;
  target_records?: number;
  records_ceiling?: number | null;
  with_abstract?: number | null;
  include_full_text?: boolean;
  abstracts_only?: boolean;
  file_ready?: boolean;
  file_name?: string | null;
  harvested_records?: number | null;
  duplicates_removed?: number | null;
  source_report?: SourceReport[];
  provenance?: ProvenanceRow[];
  note?: string | null;
  error?: string | null;
}
export interface ProvenanceRow {
  provider: string;
  label: string;
  records: number;
  total: number | null;
  stopped_because: string | null;
  query: string;
  note?: string | null;
  query_notes?: string[];
  calls?: Array<{ endpoint: string; query: string; status: number | null }>;
}
export interface ExportJob {
  job_id: string;
  status: JobStatus;
  exports: Harvest[];
}
export const isActive = (status: string | undefined) => status === 'pending' || status === 'running';

export function bannerFigures(job: ExportJob) {
  const exports = job.exports ?? [];
  const collected = exports.reduce((s, h) => s + (h.records_collected ?? 0), 0);
  const wanted = exports.reduce((s, h) => s + (h.target_records ?? 0), 0);
  const percent = wanted === 0 ? 0 : Math.min(100, (collected / wanted) * 100);
  const ceilings = exports.flatMap((h) => (h.source_report ?? []).filter((r) => r.stopped_because === 'ceiling'));
  const firstError = exports.find((h) => h.error)?.error ?? null;
  return { collected, wanted, percent, ceilings, firstError, kinds: exports.length };
}

export const STOP_REASONS: Record<string, [string, string]> = {
  target: ['teal', 'target met'],
  complete: ['teal', 'complete'],
  short_page: ['yellow', 'possibly incomplete'],
  ceiling: ['yellow', 'source limit'],
  budget: ['yellow', 'allowance spent'],
  throttled: ['yellow', 'rate limited'],
  skipped: ['gray', 'not searched'],
  disabled: ['gray', 'not configured'],
  error: ['red', 'failed'],
};
export function stopReason(value: string | null | undefined): [string, string] {
  if (value === null || value === undefined) return ['gray', 'Still searching'];
  return STOP_REASONS[value] ?? ['gray', value];
}
export const HARVEST_COLORS: Record<string, string> = { complete: 'teal', running: 'blue', pending: 'gray', failed: 'red' };

export function harvestContent(h: Harvest): string {
  if (h.abstracts_only) return h.domain === 'trademarks' ? 'Titles and the goods-and-services description only' : 'Titles and abstracts only';
  if (h.include_full_text) return h.domain === 'patents' ? 'Standard fields plus claims' : 'Full record: prosecution history and owner';
  return 'Standard fields';
}

/** Progress of a running harvest: the bar's share and its sentence. */
export function harvestProgress(h: Harvest, shownTotal: number) {
  const collected = h.records_collected ?? 0;
  const stillSearching = (h.source_report ?? []).some((r) => r.stopped_because === null || r.stopped_because === undefined);
  const readingFullText = !stillSearching && h.include_full_text === true;
  const ceiling = h.records_ceiling || h.target_records || 0;
  const raw = readingFullText && shownTotal !== 0 ? (collected / shownTotal) * 100 : ceiling ? (collected / ceiling) * 100 : 0;
  const percent = Math.min(100, raw);
  let text: string;
  if (readingFullText) {
    text = `Searching is finished. Now reading the full text of each record, ${formatCount(collected)} of ${formatCount(shownTotal)} so far.`;
  } else {
    const perOffice =
      h.domain === 'patents' && h.target_records !== undefined && ceiling > h.target_records
        ? ` — ${formatCount(h.target_records)} from each patent office, searched separately because they barely overlap`
        : '';
    text = `${formatCount(collected)} of ${formatCount(ceiling)} collected${perOffice}. This count is before duplicates are removed, so it drops when the harvest finishes.`;
  }
  return { percent, text };
}

// ---- Previous exports ----

export interface JobRow {
  id: string;
  job_type: string;
  status: string;
  created_at?: string;
  updated_at?: string;
  discovery_export_jobs?: Array<{ query?: string; records_collected?: number }> | null;
}

export function exportJobName(job: JobRow): string {
  return job.discovery_export_jobs?.[0]?.query || 'Discovery export';
}
export const jobRecords = (job: JobRow) => (job.discovery_export_jobs ?? []).reduce((s, h) => s + (h.records_collected ?? 0), 0);
const jobTime = (job: JobRow) => Date.parse(job.updated_at ?? job.created_at ?? '') || 0;

/** Own jobs first, then shared ones; only export jobs, each id once (the first wins), newest first. */
export function exportJobs(mine: readonly JobRow[], shared: readonly JobRow[]): JobRow[] {
  const seen = new Set<string>();
  const out: JobRow[] = [];
  for (const job of [...mine, ...shared]) {
    if (job.job_type !== 'discovery_export' || seen.has(job.id)) continue;
    seen.add(job.id);
    out.push(job);
  }
  return out
    .map((job, i) => ({ job, i }))
    .sort((a, b) => jobTime(b.job) - jobTime(a.job) || a.i - b.i)
    .map(({ job }) => job);
}

export function filterJobs(jobs: readonly JobRow[], search: string): JobRow[] {
  const needle = search.trim().toLowerCase();
  return needle === '' ? [...jobs] : jobs.filter((j) => exportJobName(j).toLowerCase().includes(needle));
}

// ---- Clinical trials ----

export interface TrialFilters {
  condition: string;
  intervention: string;
  other_terms: string;
  sponsor: string;
  location: string;
  status: string[];
  phase: string[];
  study_type: string | null;
  nct_ids: string;
}
export const EMPTY_FILTERS: TrialFilters = { condition: '', intervention: '', other_terms: '', sponsor: '', location: '', status: [], phase: [], study_type: null, nct_ids: '' };

export const nctIds = (text: string): string[] => [...text.matchAll(/NCT\d{8}(?!\d)/gi)].map((m) => m[0].toUpperCase());

export function trialQuery(f: TrialFilters): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const field of ['condition', 'intervention', 'other_terms', 'sponsor', 'location'] as const) {
    const text = f[field].trim();
    if (text !== '') out[field] = text;
  }
  if (f.status.length > 0) out.status = [...f.status];
  if (f.phase.length > 0) out.phase = [...f.phase];
  if (f.study_type) out.study_type = f.study_type;
  const ids = nctIds(f.nct_ids);
  if (ids.length > 0) out.nct_ids = ids;
  return out;
}
export const trialsCanSearch = (f: TrialFilters) => Object.keys(trialQuery(f)).length > 0;

export function trialDisplayQuery(f: TrialFilters): string {
  let text = [f.condition, f.intervention, f.sponsor, f.other_terms, f.location]
    .map((v) => v.trim())
    .filter((v) => v !== '')
    .join(' ');
  if (text === '') text = nctIds(f.nct_ids).join(' ');
  if (text === '') text = 'clinical trials';
  return text.slice(0, 80);
}
