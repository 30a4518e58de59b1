// The projects dashboard's lists worked out from its state: which jobs it lists, filters, pages,
// the PDF expiry notice, what may start what, and in-place progress.
import { daysLeft, entryJobs, groupProjects, isActiveJob, jobSortTime, pdfDownloadBlockReason, type Job, type ProjectEntry } from '../projects/jobs';

export const PAGE_SIZE = 8;

export type Scope = 'mine' | 'shared' | 'all';
export type TypeFilter = 'all' | 'combined' | 'abstract_screening' | 'full_text_screening' | 'data_extraction' | 'pharmacovigilance';
export type StatusFilter = 'all' | 'active';

export const typeFilterOptions: ReadonlyArray<{ value: TypeFilter; label: string }> = [
  { value: 'all', label: 'All types' },
  { value: 'combined', label: 'Combined screening' },
  { value: 'abstract_screening', label: 'Abstract screening' },
  { value: 'full_text_screening', label: 'Full text screening' },
  { value: 'data_extraction', label: 'Data extraction' },
  { value: 'pharmacovigilance', label: 'Pharmacovigilance' },
];

/** Discovery exports and monitor-made safety checks have lists of their own. */
export function dashboardJobs(jobs: readonly Job[]): Job[] {
  return jobs.filter((job) => job.job_type !== 'discovery_export' && !job.pv_job?.monitor_id);
}

export function jobSearchTitle(job: Job): string {
  return (
    job.title ||
    job.pv_job?.drug ||
    job.data_extraction_job?.review_title ||
    job.abstract_screening_job?.review_title ||
    job.full_text_screening_job?.review_title ||
    job.discovery_export_jobs?.[0]?.query ||
    ''
  );
}

export const effectiveScope = (scope: Scope, sharedJobs: readonly Job[]): Scope => (sharedJobs.length === 0 ? 'mine' : scope);

export function scopedJobs(scope: Scope, myJobs: readonly Job[], sharedJobs: readonly Job[]): Job[] {
  const list = scope === 'mine' ? [...myJobs] : scope === 'shared' ? [...sharedJobs] : [...myJobs, ...sharedJobs];
  return list
    .map((job, index) => ({ job, index }))
    .sort((a, b) => jobSortTime(b.job) - jobSortTime(a.job) || a.index - b.index)
    .map((item) => item.job);
}

export interface DateRange {
  start: Date | null;
  end: Date | null;
}

export interface Filters {
  type: TypeFilter;
  status: StatusFilter;
  search: string;
  range: DateRange;
}

export const noFilters: Filters = { type: 'all', status: 'all', search: '', range: { start: null, end: null } };

function passesType(entry: ProjectEntry, type: TypeFilter): boolean {
  switch (type) {
    case 'all':
      return true;
    case 'combined':
      return entry.kind === 'group' && entry.abstract !== null;
    case 'data_extraction':
      return entry.kind === 'group' ? entry.extractions.length > 0 : entry.job.job_type === 'data_extraction';
    case 'abstract_screening':
    case 'pharmacovigilance':
      return entry.kind === 'single' && entry.job.job_type === type;
    case 'full_text_screening':
      return entry.kind === 'group' ? entry.abstract === null : entry.job.job_type === 'full_text_screening';
  }
}

const dayStart = (date: Date): number => new Date(date.getFullYear(), date.getMonth(), date.getDate(), 0, 0, 0, 0).getTime();
const dayEnd = (date: Date): number => new Date(date.getFullYear(), date.getMonth(), date.getDate(), 23, 59, 59, 999).getTime();

function passesSearchAndDate(job: Job, needle: string, range: DateRange): boolean {
  if (needle !== '' && !jobSearchTitle(job).toLowerCase().includes(needle)) return false;
  const text = job.updated_at ?? job.created_at;
  const time = text ? Date.parse(text) : NaN;
  if (range.start && !(time >= dayStart(range.start))) return false;
  if (range.end && !(time <= dayEnd(range.end))) return false;
  return true;
}

export function filterEntries(entries: readonly ProjectEntry[], filters: Filters): ProjectEntry[] {
  const needle = filters.search.trim().toLowerCase();
  return entries.filter((entry) => {
    if (!passesType(entry, filters.type)) return false;
    const jobs = entryJobs(entry);
    if (filters.status === 'active' && !jobs.some(isActiveJob)) return false;
    return jobs.some((job) => passesSearchAndDate(job, needle, filters.range));
  });
}

export interface PageView<T> {
  page: number;
  pageCount: number;
  items: T[];
}

/** The page shown: the asked page, or the last one when the list has shrunk below it. */
export function pageOf<T>(items: readonly T[], page: number): PageView<T> {
  const pageCount = Math.max(1, Math.ceil(items.length / PAGE_SIZE));
  const shown = Math.min(Math.max(1, page), pageCount);
  return { page: shown, pageCount, items: items.slice((shown - 1) * PAGE_SIZE, shown * PAGE_SIZE) };
}

export interface DashboardView {
  scope: Scope;
  entries: ProjectEntry[];
  shown: ProjectEntry[];
  runningCount: number;
}

export function dashboardView(myJobs: readonly Job[], sharedJobs: readonly Job[], scope: Scope, filters: Filters): DashboardView {
  const effective = effectiveScope(scope, sharedJobs);
  const entries = groupProjects(scopedJobs(effective, myJobs, sharedJobs));
  return {
    scope: effective,
    entries,
    shown: filterEntries(entries, filters),
    runningCount: entries.filter((entry) => entryJobs(entry).some(isActiveJob)).length,
  };
}

/** Full-text screenings whose stored PDFs go within 3 days and that the user may download; soonest first. */
export function expiringJobs(allJobs: readonly Job[], now: number = Date.now()): Job[] {
  return allJobs
    .filter((job) => {
      const record = job.full_text_screening_job;
      if (!record?.pdfs_expire_at || !(Number(record.pdfs_available) > 0)) return false;
      if (pdfDownloadBlockReason(job) !== null) return false;
      const days = daysLeft(record.pdfs_expire_at, now);
      return days !== null && days <= 3;
    })
    .sort((a, b) => Date.parse(a.full_text_screening_job!.pdfs_expire_at!) - Date.parse(b.full_text_screening_job!.pdfs_expire_at!));
}

const finished = (job: Job): boolean => job.status === 'complete' || job.status === 'failed';

export function canStartFullText(job: Job, allJobs: readonly Job[]): boolean {
  if (job.job_type !== 'abstract_screening' || job.status !== 'complete') return false;
  const followOn = allJobs.find(
    (other) => other.job_type === 'full_text_screening' && (other.source_job_id === job.id || (Boolean(job.group_id) && other.group_id === job.group_id)),
  );
  return !followOn || finished(followOn);
}

export function canStartExtraction(job: Job, allJobs: readonly Job[]): boolean {
  if (job.job_type !== 'full_text_screening' || job.status !== 'complete') return false;
  return allJobs.filter((other) => other.job_type === 'data_extraction' && other.source_job_id === job.id).every(finished);
}

export interface ProgressFrame {
  job_id?: unknown;
  processed?: unknown;
  total?: unknown;
}

const given = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);

/** The job with a progress frame's counts applied; a missing number keeps the old value. */
export function withProgress(job: Job, frame: ProgressFrame): Job {
  const processed = given(frame.processed);
  const total = given(frame.total);
  switch (job.job_type) {
    case 'abstract_screening': {
      const record = job.abstract_screening_job ?? {};
      return {
        ...job,
        status: 'running',
        abstract_screening_job: { ...record, processed_papers: processed ?? record.processed_papers, total_papers: total ?? record.total_papers },
      };
    }
    case 'full_text_screening': {
      const record = job.full_text_screening_job ?? {};
      return {
        ...job,
        status: 'running',
        full_text_screening_job: { ...record, processed_pdfs: processed ?? record.processed_pdfs, total_pdfs: total ?? record.total_pdfs },
      };
    }
    case 'pharmacovigilance': {
      const record = job.pv_job ?? {};
      return { ...job, status: 'running', pv_job: { ...record, n_done: processed ?? record.n_done, n_articles: total ?? record.n_articles } };
    }
    case 'data_extraction': {
      const record = job.data_extraction_job ?? {};
      return {
        ...job,
        data_extraction_job: { ...record, processed_documents: processed ?? record.processed_documents, total_documents: total ?? record.total_documents },
      };
    }
    default:
      return job;
  }
}

/** The own list after deleting `target`: it, its group's jobs and the jobs made from it go. */
export function withoutDeleted(myJobs: readonly Job[], target: Job): Job[] {
  return myJobs.filter((job) => job.id !== target.id && !(target.group_id && job.group_id === target.group_id) && job.source_job_id !== target.id);
}

export function greetingPart(hour: number): 'morning' | 'afternoon' | 'evening' {
  if (hour < 12) return 'morning';
  if (hour < 18) return 'afternoon';
  return 'evening';
}

export function greeting(hour: number, name: string): string {
  return name ? `Good ${greetingPart(hour)}, ${name}` : `Good ${greetingPart(hour)}`;
}

export function emptyListText(scope: Scope, myJobs: readonly Job[], status: StatusFilter, runningCount: number): string {
  if (scope === 'mine' && myJobs.length === 0) return "You haven't started a screening yet.";
  if (status === 'active' && runningCount === 0) return 'None of your projects are running right now.';
  return 'No projects match your filters.';
}

export function expiryTitle(jobs: readonly Job[], now: number = Date.now()): string {
  const count = jobs.length === 1 ? 'one project' : `${jobs.length.toLocaleString()} projects`;
  const days = daysLeft(jobs[0]?.full_text_screening_job?.pdfs_expire_at, now) ?? 0;
  const when = days === 0 ? ' today' : days === 1 ? ' tomorrow' : ` within ${days} days`;
  return `Original PDFs in ${count} are removed${when}`;
}

export function expiryPillText(days: number): string {
  if (days === 0) return 'Today';
  if (days === 1) return 'Tomorrow';
  return `${days} days`;
}

/** The pager's line; the noun stays plural whatever the count. */
export const pagerText = (onPage: number, shown: number): string => `Showing ${onPage.toLocaleString()} of ${shown.toLocaleString()} projects`;

/** The scope control's chip: it counts jobs (each stage of a project is one), unlike the pager. */
export const jobCount = (n: number): string => `${n.toLocaleString()} ${n === 1 ? 'job' : 'jobs'}`;
