// How weekly monitors, their runs and the papers they read are worded: titles, due state, next and
// last run, paper outcomes, the no-cases panel. Pure functions; all dates in UTC so a week window
// reads the same for every user.

import { DEFAULT_SCHOLARLY_HOSTS, type ScholarlyHostSettings } from '../../shell/kit/settings/read-settings';
import type { StatusTone } from '../../shell/kit/components/StatusPill/StatusPill';
import { doiUrl, identifierUrl } from '../../workspace';
import { countNoun } from '../../shell/kit/format/counts';

export interface TrialWatch {
  enabled?: boolean;
  sponsor?: string | null;
  condition?: string | null;
  intervention?: string | null;
  other_terms?: string | null;
}

export interface MonitorRecord {
  id: string;
  name?: string | null;
  kind?: string | null;
  drug?: string | null;
  sources?: string[] | null;
  query?: string | null;
  searches?: Array<{ id?: string; terms?: string | null }> | null;
  trial_watch?: TrialWatch | null;
  schedule?: string | null;
  status?: string | null;
  next_run_at?: string | null;
  due?: boolean | null;
  last_run_at?: string | null;
  last_window_end?: string | null;
  last_run_status?: string | null;
  last_run_cases?: number | null;
  last_run_to_review?: number | null;
}

const ZONED = /(?:Z|[+-]\d{2}:?\d{2})$/i;
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;

/** Milliseconds of a service time; a time without a zone, or a bare date, is UTC. NaN when unreadable. */
export function parseServerTime(text: string): number {
  const value = text.trim();
  if (DATE_ONLY.test(value)) return Date.parse(`${value}T00:00:00Z`);
  return Date.parse(ZONED.test(value) ? value : `${value}Z`);
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "Mar 5", with the year when it is not this UTC year; "Not yet" when empty. */
export function formatDay(text: string | null | undefined, now: number = Date.now()): string {
  if (!text) return 'Not yet';
  const time = parseServerTime(text);
  if (Number.isNaN(time)) return 'Not yet';
  const date = new Date(time);
  const day = `${MONTHS[date.getUTCMonth()]} ${date.getUTCDate()}`;
  return date.getUTCFullYear() === new Date(now).getUTCFullYear() ? day : `${day}, ${date.getUTCFullYear()}`;
}

/** Like formatDay but always with the year. */
export function formatDate(text: string | null | undefined): string {
  if (!text) return 'Not yet';
  const time = parseServerTime(text);
  if (Number.isNaN(time)) return 'Not yet';
  const date = new Date(time);
  return `${MONTHS[date.getUTCMonth()]} ${date.getUTCDate()}, ${date.getUTCFullYear()}`;
}

export function windowLabel(window: { window_start?: string | null; window_end?: string | null }, now: number = Date.now()): string {
  const start = formatDay(window.window_start, now);
  const end = formatDay(window.window_end, now);
  return start === end ? start : `${start} – ${end}`;
}

/** The UTC calendar date some days before today, as year-month-day. */
export function daysAgo(days: number, now: number = Date.now()): string {
  const date = new Date(now);
  date.setUTCDate(date.getUTCDate() - days);
  return date.toISOString().slice(0, 10);
}

const notLater = (text: string | null | undefined, now: number): boolean => {
  if (!text) return false;
  const time = parseServerTime(text);
  return !Number.isNaN(time) && time <= now;
};

export function isMonitorDue(monitor: MonitorRecord, now: number = Date.now()): boolean {
  if (monitor.status !== 'active' || monitor.schedule !== 'reminder') return false;
  if (typeof monitor.due === 'boolean') return monitor.due;
  return notLater(monitor.next_run_at, now);
}

export function nextRunText(monitor: MonitorRecord, now: number = Date.now()): string {
  if (monitor.status === 'paused') return 'Paused';
  if (!monitor.next_run_at) return 'Not scheduled';
  const passed = notLater(monitor.next_run_at, now);
  const day = formatDay(monitor.next_run_at, now);
  if (monitor.schedule === 'reminder') return passed ? 'Due' : `Reminder ${day}`;
  return passed ? 'Due now' : `Next run ${day}`;
}

export const NO_RUNS_YET = 'No runs yet';
export const RUNNING_NOW = 'Running now';

export function lastRunText(monitor: MonitorRecord, now: number = Date.now()): string {
  const time = monitor.last_run_at || monitor.last_window_end;
  if (!time) return NO_RUNS_YET;
  const day = formatDay(time, now);
  if (monitor.last_run_status === 'running') return RUNNING_NOW;
  if (monitor.last_run_status === 'failed') return `${day} · Did not finish`;
  if (monitor.last_run_cases === undefined || monitor.last_run_cases === null) return day;
  const review = monitor.last_run_to_review ?? 0;
  return `${day} · ${countNoun(monitor.last_run_cases, 'case')}${review > 0 ? `, ${review.toLocaleString()} to review` : ''}`;
}

export function monitorTitle(monitor: MonitorRecord): string {
  if (monitor.kind === 'drug') return monitor.drug?.trim() || 'Drug';
  const watch = monitor.trial_watch ?? {};
  const terms = [watch.sponsor, watch.condition, watch.intervention, watch.other_terms].map((term) => term?.trim() ?? '').filter((term) => term !== '');
  return terms.length > 0 ? terms.join(' · ') : 'Trials';
}

export function scheduleText(monitor: Pick<MonitorRecord, 'schedule'>): string {
  return monitor.schedule === 'reminder' ? 'Reminds you weekly' : 'Runs every week';
}

export function searchSummary(monitor: Pick<MonitorRecord, 'searches' | 'query' | 'drug'>): string {
  const terms = (monitor.searches ?? []).map((search) => search.terms?.trim() ?? '').filter((term) => term !== '');
  if (terms.length >= 2) return `${terms.length.toLocaleString()} searches`;
  if (terms.length === 1) return terms[0] ?? '';
  const query = monitor.query?.trim() ?? '';
  if (query) return query;
  const drug = monitor.drug?.trim() ?? '';
  return drug ? `"${drug}"` : '';
}

const SOURCE_LABELS: Readonly<Record<string, string>> = Object.freeze({
  pubmed: 'PubMed',
  europepmc: 'Europe PMC',
  preprints: 'Preprints',
  crossref: 'Crossref',
  openalex: 'OpenAlex',
  clinicaltrials: 'ClinicalTrials.gov',
});

export const sourceLabel = (id: string): string => SOURCE_LABELS[id] ?? id;
export const sourceListText = (ids: readonly string[] | null | undefined): string => (ids ?? []).map(sourceLabel).join(', ');

// Papers, as both a monitor run and a drug-safety check list them.

export type PaperOutcome = 'cases_found' | 'no_adverse_event' | 'needs_pdf' | 'no_full_text' | 'failed' | 'processing' | 'retracted';
export type ReadKind = 'abstract' | 'pmc_xml' | 'pdf' | 'txt' | 'trial';

export interface PaperRecord {
  item_id: string;
  pmid?: string | null;
  doi?: string | null;
  pmcid?: string | null;
  title?: string | null;
  entry_date?: string | null;
  outcome: PaperOutcome | string;
  n_cases?: number | null;
  article_id?: string | null;
  links?: { pubmed?: string | null; doi?: string | null; pmc?: string | null } | null;
  read?: { kind?: ReadKind | string | null; pages?: number | null; chars?: number | null } | null;
  screen?: unknown;
  reason?: string | null;
  actions?: string[] | null;
}

export const PAPER_OUTCOMES: Readonly<Record<PaperOutcome, { label: string; tone: StatusTone }>> = Object.freeze({
  cases_found: { label: 'Cases found', tone: 'warn' },
  no_adverse_event: { label: 'No adverse event', tone: 'neu' },
  needs_pdf: { label: 'Needs PDF', tone: 'info' },
  no_full_text: { label: 'No full text', tone: 'info' },
  failed: { label: 'Could not read', tone: 'bad' },
  processing: { label: 'Reading', tone: 'info' },
  retracted: { label: 'Retracted', tone: 'bad' },
});

const outcomeOf = (outcome: string) => (PAPER_OUTCOMES as Record<string, { label: string; tone: StatusTone }>)[outcome];

export const outcomeLabel = (outcome: string): string => outcomeOf(outcome)?.label ?? outcome;
export const outcomeTone = (outcome: string): StatusTone => outcomeOf(outcome)?.tone ?? 'neu';

export function outcomePillText(paper: Pick<PaperRecord, 'outcome' | 'n_cases'>): string {
  return paper.outcome === 'cases_found' ? countNoun(paper.n_cases ?? 0, 'case') : outcomeLabel(paper.outcome);
}

export function paperTitle(paper: Pick<PaperRecord, 'title' | 'pmid' | 'doi'>): string {
  return paper.title?.trim() || (paper.pmid ? `PMID ${paper.pmid}` : '') || paper.doi?.trim() || 'Untitled paper';
}

const READ_KINDS: Readonly<Record<string, string>> = Object.freeze({
  pmc_xml: 'Full text from PubMed Central',
  pdf: 'Your PDF',
  txt: 'Text file',
  trial: 'Trial record',
});

export function readText(paper: Pick<PaperRecord, 'read'>): string {
  const read = paper.read;
  if (!read || !read.kind) return '';
  if (read.kind === 'abstract') return 'Abstract only — no full text found';
  const label = READ_KINDS[read.kind];
  if (!label) return '';
  return read.pages ? `${label} · ${countNoun(read.pages, 'page')}` : label;
}

const ONLY_ABSTRACT = "We found only the abstract, and an abstract alone can't rule a paper in or out. Add the PDF to have it read.";

export function whyText(paper: Pick<PaperRecord, 'reason' | 'outcome' | 'n_cases'>): string {
  const reason = paper.reason?.trim();
  if (reason) return reason;
  switch (paper.outcome) {
    case 'needs_pdf':
    case 'no_full_text':
      return ONLY_ABSTRACT;
    case 'processing':
      return 'Still being read.';
    case 'cases_found':
      return `${countNoun(paper.n_cases ?? 0, 'patient')} found.`;
    case 'no_adverse_event':
      return 'We read it and found no patient with an adverse event.';
    case 'failed':
      return 'We could not read this paper.';
    case 'retracted':
      return 'This paper was retracted.';
    default:
      return '';
  }
}

export function hasReadText(paper: Pick<PaperRecord, 'article_id' | 'read'>): boolean {
  return Boolean(paper.article_id) && Boolean(paper.read?.kind) && paper.read?.kind !== 'abstract';
}

export function papersIntro(drug: string | null | undefined): string {
  return `We read each paper and check one thing: did anyone given ${drug?.trim() || 'the drug'} have an adverse event?`;
}

export interface CheckArticle {
  id: string;
  status?: string | null;
  n_patients?: number | null;
  pmid?: string | null;
  doi?: string | null;
  title?: string | null;
  source_kind?: string | null;
  n_pages?: number | null;
  n_chars?: number | null;
  screen?: unknown;
  reason?: string | null;
}

const SOURCE_READ_KIND: Readonly<Record<string, ReadKind>> = Object.freeze({
  pdf: 'pdf',
  pmc_xml: 'pmc_xml',
  trial: 'trial',
  xml: 'txt',
  txt: 'txt',
  docx: 'txt',
  html: 'txt',
  md: 'txt',
  rtf: 'txt',
});

/** A drug-safety check's article as a paper row; links are built from the ids, each id encoded. */
export function articleToPaper(article: CheckArticle, hosts: Pick<ScholarlyHostSettings, 'pubmedHost' | 'doiResolverHost'> = DEFAULT_SCHOLARLY_HOSTS): PaperRecord {
  const nPatients = article.n_patients ?? 0;
  const outcome: PaperOutcome = article.status === 'failed' ? 'failed' : article.status === 'pending' ? 'processing' : nPatients > 0 ? 'cases_found' : 'no_adverse_event';
  const pmid = article.pmid?.trim() ?? '';
  const doi = article.doi?.trim() ?? '';
  return {
    item_id: article.id,
    article_id: article.id,
    pmid: article.pmid ?? null,
    doi: article.doi ?? null,
    title: article.title ?? null,
    pmcid: null,
    entry_date: null,
    outcome,
    n_cases: article.n_patients ?? 0,
    links: {
      pubmed: pmid ? identifierUrl({ type: 'pmid', value: pmid }, hosts) : '',
      doi: doi ? doiUrl(doi, hosts) : '',
      pmc: '',
    },
    read: { kind: SOURCE_READ_KIND[article.source_kind ?? ''] ?? null, pages: article.n_pages ?? null, chars: article.n_chars ?? null },
    screen: article.screen ?? null,
    reason: article.reason ?? '',
  };
}

// The panel of a drug-safety run that found no cases.

const DAY_MS = 86_400_000;

export function noCasesTitle(summary: { window_start?: string | null; window_end?: string | null }): string {
  if (!summary.window_start || !summary.window_end) return 'No cases found.';
  const span = (parseServerTime(summary.window_end) - parseServerTime(summary.window_start)) / DAY_MS;
  if (Number.isNaN(span)) return 'No cases found.';
  return span <= 8 ? 'No cases found this week.' : 'No cases found in this period.';
}

export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

export function periodSentence(summary: { period?: string | null; sources?: string[] | null }): string {
  const period = summary.period?.trim() ?? '';
  if (!period) return '';
  const names = joinNames(summary.sources ?? []);
  return `Searched ${names ? `${names} for papers` : 'for papers'} published ${period}.`;
}
