// The job record as the workspace reads it, and what every job view derives from it: projects,
// markers, progress, access rights with their refusal texts, links and list times.
import dayjs from 'dayjs';

export type JobType = 'abstract_screening' | 'full_text_screening' | 'data_extraction' | 'pharmacovigilance' | 'discovery_export';
export type JobStatus = 'pending' | 'running' | 'complete' | 'failed';
export type AccessRole = 'owner' | 'editor' | 'commenter' | 'viewer';

export interface AbstractRecord {
  review_title?: string | null;
  processed_papers?: number | null;
  total_papers?: number | null;
}

export interface FullTextRecord {
  review_title?: string | null;
  processed_pdfs?: number | null;
  total_pdfs?: number | null;
  included_count?: number | null;
  pdfs_available?: number | null;
  pdfs_expire_at?: string | null;
}

export interface ExtractionRecord {
  review_title?: string | null;
  stage?: string | null;
  processed_documents?: number | null;
  total_documents?: number | null;
  pilot_total?: number | null;
}

export interface PvRecord {
  title?: string | null;
  drug?: string | null;
  monitor_id?: string | null;
  monitor_name?: string | null;
  n_done?: number | null;
  n_articles?: number | null;
  n_patients?: number | null;
}

export interface DiscoveryExportEntry {
  query?: string | null;
  domain?: string | null;
  records_collected?: number | null;
  target_records?: number | null;
}

export interface Job {
  id: string;
  job_type: string;
  status: string;
  group_id?: string | null;
  source_job_id?: string | null;
  run_version?: number | null;
  pinned_run_version?: number | null;
  last_run_at?: string | null;
  started_at?: string | null;
  completed_at?: string | null;
  created_at?: string | null;
  updated_at?: string | null;
  pipeline_version?: string | null;
  error_message?: string | null;
  run_by_name?: string | null;
  run_by_email?: string | null;
  access?: string | null;
  share_count?: number | null;
  owner_name?: string | null;
  owner_email?: string | null;
  contains_phi?: boolean | null;
  living?: boolean | null;
  misaligned?: boolean | null;
  logo_icon?: string | null;
  logo_color?: string | null;
  title?: string | null;
  abstract_screening_job?: AbstractRecord | null;
  full_text_screening_job?: FullTextRecord | null;
  data_extraction_job?: ExtractionRecord | null;
  pv_job?: PvRecord | null;
  discovery_export_jobs?: DiscoveryExportEntry[] | null;
}

export const roleLabels: Record<AccessRole, string> = {
  owner: 'Owner',
  editor: 'Editor',
  commenter: 'Commenter',
  viewer: 'Viewer',
};

export const roleDescriptions: Record<AccessRole, string> = {
  owner: 'You own this project.',
  editor: 'You can view, export and rerun this project on your own credits.',
  commenter: 'You can view, export and comment on this project.',
  viewer: 'You can view and export this project.',
};

/** The roles a share can give, lowest first. */
export const shareRoles: readonly AccessRole[] = ['viewer', 'commenter', 'editor'];

const ROLES = new Set<string>(['owner', 'editor', 'commenter', 'viewer']);

/**
 * The signed-in user's right on a job; absent means owner. Shared lists mark their records
 * without `access` as viewed when they arrive (see the job calls), and an unknown value never
 * grants more than viewing.
 */
export function accessOf(job: Pick<Job, 'access'>): AccessRole {
  const value = job.access;
  if (value === undefined || value === null) return 'owner';
  return ROLES.has(value) ? (value as AccessRole) : 'viewer';
}

export const isOwner = (job: Job): boolean => accessOf(job) === 'owner';
const ownerOrEditor = (job: Job): boolean => {
  const role = accessOf(job);
  return role === 'owner' || role === 'editor';
};

export const canShare = (job: Job): boolean => isOwner(job) && job.job_type !== 'discovery_export';
export const canComment = (job: Job): boolean => accessOf(job) !== 'viewer';
export const canToggleLiving = (job: Job): boolean => (job.job_type === 'abstract_screening' || job.job_type === 'full_text_screening') && ownerOrEditor(job);

export const RERUN_REFUSAL = 'Only the owner and editors can rerun this project.';
export const FULL_TEXT_REFUSAL = 'Only the owner can start a full-text screening from this project.';
export const UPLOAD_REFUSAL = 'Only the owner can upload new PDFs for this project.';
export const PDF_DOWNLOAD_REFUSAL = 'Only the owner and editors can download the original PDFs. Metadata exports are available to you.';
export const EXTRACTION_ACCESS_REFUSAL = 'Only the owner and editors can start data extraction from this project.';
export const EXTRACTION_NO_INCLUDED = 'This screening has no included PDFs to extract.';
export const EXTRACTION_PDFS_GONE = 'Original PDFs from this screening were removed after 14 days. Start a new full-text screening to upload files again.';
export const PDFS_REMOVED_TEXT = 'Original PDFs were removed after 14 days. Start a new full-text screening to upload again.';

export const rerunBlockReason = (job: Job): string | null => (ownerOrEditor(job) ? null : RERUN_REFUSAL);
export const fullTextBlockReason = (job: Job): string | null => (isOwner(job) ? null : FULL_TEXT_REFUSAL);
export const uploadBlockReason = (job: Job): string | null => (isOwner(job) ? null : UPLOAD_REFUSAL);
export const pdfDownloadBlockReason = (job: Job): string | null => (ownerOrEditor(job) ? null : PDF_DOWNLOAD_REFUSAL);

export function extractionBlockReason(job: Job): string | null {
  if (!ownerOrEditor(job)) return EXTRACTION_ACCESS_REFUSAL;
  const fullText = job.full_text_screening_job;
  if (!fullText?.included_count) return EXTRACTION_NO_INCLUDED;
  if (!fullText.pdfs_available) return EXTRACTION_PDFS_GONE;
  return null;
}

export function ownerLabel(job: Job): string {
  return job.owner_name || job.owner_email || 'someone else';
}

const num = (value: number | null | undefined): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function canRerunJob(job: Job): boolean {
  if (job.job_type === 'discovery_export' || job.job_type === 'data_extraction' || job.job_type === 'pharmacovigilance') return false;
  if (job.status !== 'complete' && job.status !== 'failed') return false;
  if (job.job_type === 'full_text_screening') return num(job.full_text_screening_job?.pdfs_available) > 0;
  return num(job.abstract_screening_job?.total_papers) > 0;
}

export const isActiveJob = (job: Job): boolean => job.status === 'pending' || job.status === 'running';

/** Milliseconds of `updated_at`, else `created_at`; 0 when neither can be read. */
export function jobSortTime(job: Job): number {
  const text = job.updated_at ?? job.created_at;
  const time = text ? Date.parse(text) : NaN;
  return Number.isNaN(time) ? 0 : time;
}

/** Whole days until the stored PDFs go, never below 0; null without a removal time. */
export function daysLeft(expireAt: string | null | undefined, now: number = Date.now()): number | null {
  if (!expireAt) return null;
  const time = Date.parse(expireAt);
  if (Number.isNaN(time)) return null;
  return Math.max(0, Math.floor((time - now) / 86_400_000));
}

/** A finished full-text screening whose original PDFs the service has removed. */
export function pdfsLost(job: Job): boolean {
  return (
    job.job_type === 'full_text_screening' &&
    (job.status === 'complete' || job.status === 'failed') &&
    num(job.full_text_screening_job?.total_pdfs) > 0 &&
    num(job.full_text_screening_job?.pdfs_available) === 0
  );
}

// ---- progress and markers ----

export interface JobProgress {
  done: number;
  target: number;
  progress: number;
}

export function jobProgress(job: Job): JobProgress {
  let done: number;
  let target: number;
  switch (job.job_type) {
    case 'discovery_export': {
      const entries = job.discovery_export_jobs ?? [];
      done = entries.reduce((sum, e) => sum + num(e.records_collected), 0);
      target = entries.reduce((sum, e) => sum + num(e.target_records), 0);
      break;
    }
    case 'pharmacovigilance':
      done = num(job.pv_job?.n_done);
      target = num(job.pv_job?.n_articles);
      break;
    case 'full_text_screening':
      done = num(job.full_text_screening_job?.processed_pdfs);
      target = num(job.full_text_screening_job?.total_pdfs);
      break;
    case 'data_extraction':
      done = num(job.data_extraction_job?.processed_documents);
      target = num(job.data_extraction_job?.total_documents);
      break;
    default:
      done = num(job.abstract_screening_job?.processed_papers);
      target = num(job.abstract_screening_job?.total_papers);
  }
  const extraction = job.data_extraction_job;
  const pilot = num(extraction?.pilot_total);
  const divisor = job.job_type === 'data_extraction' && extraction?.stage === 'pilot_running' && pilot > 0 ? pilot : target;
  const progress = divisor === 0 ? 0 : Math.min(100, (done / divisor) * 100);
  return { done, target, progress };
}

export type MarkerStatus = 'done' | 'running' | 'warn' | 'bad' | 'todo' | 'sync';

export function jobMarker(job: Job): MarkerStatus {
  if (job.status === 'failed') return 'bad';
  if (job.status === 'complete') return job.misaligned ? 'sync' : 'done';
  const stage = job.data_extraction_job?.stage;
  return stage === 'form_ready' || stage === 'pilot_ready' ? 'warn' : 'running';
}

export function combinedMarker(jobs: readonly Job[]): MarkerStatus {
  const markers = new Set(jobs.map(jobMarker));
  for (const marker of ['bad', 'sync', 'running', 'warn'] as const) if (markers.has(marker)) return marker;
  return 'done';
}

const grouped = (value: number): string => value.toLocaleString();

export function extractionStageText(job: Job): string {
  const { done, target } = jobProgress(job);
  const record = job.data_extraction_job;
  const pilot = num(record?.pilot_total);
  const stage = job.status === 'complete' ? 'complete' : (record?.stage ?? '');
  switch (stage) {
    case 'form_drafting':
      return 'Drafting the extraction form';
    case 'form_ready':
      return 'Form ready, needs your review';
    case 'pilot_running':
      return pilot > 0 ? `Trying the form on ${grouped(Math.min(done, pilot))} / ${grouped(pilot)} papers` : 'Trying the form on a few papers';
    case 'pilot_ready':
      return 'Pilot ready';
    case 'extracting':
      return `Extracting ${grouped(done)} / ${grouped(target)}`;
    case 'reporting':
      return 'Writing report';
    case 'rehighlighting':
      return 'Recomputing highlights';
    case 'complete':
      return `${grouped(done)} / ${grouped(target)} papers extracted`;
    case 'failed':
      return 'Extraction failed';
    default:
      return stage.replaceAll('_', ' ');
  }
}

export const retractionLabels: Record<string, string> = {
  retraction: 'Retracted',
  withdrawal: 'Withdrawn',
  expression_of_concern: 'Expression of concern',
  correction: 'Corrected',
};

export const retractionLabel = (kind: string): string => retractionLabels[kind] ?? 'Retracted';

// ---- projects ----

export type ProjectEntry =
  | { kind: 'single'; job: Job; sortAt: number }
  | {
      kind: 'group';
      groupId: string;
      abstract: Job | null;
      fullText: Job;
      extractions: Job[];
      sortAt: number;
      misaligned: boolean;
    };

export function entryJobs(entry: ProjectEntry): Job[] {
  if (entry.kind === 'single') return [entry.job];
  return [...(entry.abstract ? [entry.abstract] : []), entry.fullText, ...entry.extractions];
}

/** Joins each project's jobs into one entry; every job appears at most once. */
export function groupProjects(input: readonly Job[]): ProjectEntry[] {
  const jobs = input
    .map((job, index) => ({ job, index, at: jobSortTime(job) }))
    .sort((a, b) => b.at - a.at || a.index - b.index)
    .map((item) => item.job);

  const extractionsOf = new Map<string, Job[]>();
  for (const job of jobs) {
    if (job.job_type !== 'data_extraction' || !job.source_job_id) continue;
    const list = extractionsOf.get(job.source_job_id) ?? [];
    list.push(job);
    extractionsOf.set(job.source_job_id, list);
  }
  const placed = new Set<Job>();
  const buckets = new Map<string, Job[]>();
  const ungrouped: Job[] = [];
  for (const job of jobs) {
    if (job.job_type === 'data_extraction') continue;
    if (job.group_id) {
      const bucket = buckets.get(job.group_id) ?? [];
      bucket.push(job);
      buckets.set(job.group_id, bucket);
    } else {
      ungrouped.push(job);
    }
  }

  const entries: ProjectEntry[] = [];
  const sortOf = (list: Job[]) => Math.max(...list.map(jobSortTime));
  const takeExtractions = (fullText: Job): Job[] => {
    const made = extractionsOf.get(fullText.id) ?? [];
    for (const job of made) placed.add(job);
    return made.slice(0, 1);
  };
  const alone = (job: Job, groupId: string | null) => {
    const made = job.job_type === 'full_text_screening' ? (extractionsOf.get(job.id) ?? []) : [];
    if (made.length > 0) {
      const extractions = takeExtractions(job);
      entries.push({
        kind: 'group',
        groupId: groupId ?? `extraction:${job.id}`,
        abstract: null,
        fullText: job,
        extractions,
        sortAt: sortOf([job, ...extractions]),
        misaligned: job.misaligned === true,
      });
    } else {
      entries.push({ kind: 'single', job, sortAt: jobSortTime(job) });
    }
  };

  for (const job of ungrouped) alone(job, null);
  for (const [groupId, bucket] of buckets) {
    const abstract = bucket.find((job) => job.job_type === 'abstract_screening');
    const fullText = bucket.find((job) => job.job_type === 'full_text_screening');
    if (abstract && fullText) {
      const extractions = takeExtractions(fullText);
      entries.push({
        kind: 'group',
        groupId,
        abstract,
        fullText,
        extractions,
        sortAt: sortOf([abstract, fullText, ...extractions]),
        misaligned: fullText.misaligned === true,
      });
    } else {
      for (const job of bucket) alone(job, job.group_id || null);
    }
  }
  for (const job of jobs) {
    if (job.job_type === 'data_extraction' && !placed.has(job)) entries.push({ kind: 'single', job, sortAt: jobSortTime(job) });
  }
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => b.entry.sortAt - a.entry.sortAt || a.index - b.index)
    .map((item) => item.entry);
}

// ---- texts for lists ----

/** "just now", "5 min ago", "2 hours ago", "yesterday", "Mar 5", "Mar 5, 2025"; local calendar days. */
export function relativeWhen(time: string | number | Date, now: Date | number = Date.now()): string {
  const then = dayjs(time);
  const current = dayjs(now);
  const minutes = current.diff(then, 'minute', true);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${Math.floor(minutes)} min ago`;
  if (then.isSame(current, 'day')) {
    const hours = Math.floor(minutes / 60);
    return hours === 1 ? '1 hour ago' : `${hours} hours ago`;
  }
  if (then.isSame(current.subtract(1, 'day'), 'day')) return 'yesterday';
  return then.year() === current.year() ? then.format('MMM D') : then.format('MMM D, YYYY');
}

const KIND_SUFFIX: Record<string, string> = {
  full_text_screening: '&kind=full-text',
  data_extraction: '&kind=extraction',
  pharmacovigilance: '&kind=pv',
  discovery_export: '&kind=export',
};

export function shareLink(jobId: string, jobType: string, origin: string = window.location.origin): string {
  return `${origin}/workspace?tab=results&job=${encodeURIComponent(jobId)}${KIND_SUFFIX[jobType] ?? ''}`;
}

export interface GreetingSources {
  first_name?: string | null;
}

export interface IdentityUser {
  name?: string;
  email?: string;
}

export function greetingName(account: GreetingSources | null | undefined, user: IdentityUser | null | undefined): string {
  const first = account?.first_name?.trim();
  if (first) return first;
  const name = user?.name;
  if (name && name !== user?.email) return name.trim().split(/\s+/)[0] ?? '';
  return '';
}
