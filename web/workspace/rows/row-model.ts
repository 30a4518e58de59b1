// What a project row shows, worked out from its jobs: title, summary, indicators, status and the
// actions with their refusals. Kept apart from the drawing so the cases read as data.
import dayjs from 'dayjs';

import {
  accessOf,
  canRerunJob,
  canShare,
  canToggleLiving,
  combinedMarker,
  daysLeft,
  entryJobs,
  extractionBlockReason,
  extractionStageText,
  fullTextBlockReason,
  isActiveJob,
  isOwner,
  jobMarker,
  jobProgress,
  jobSortTime,
  ownerLabel,
  PDFS_REMOVED_TEXT,
  pdfsLost,
  relativeWhen,
  rerunBlockReason,
  roleLabels,
  uploadBlockReason,
  type Job,
  type MarkerStatus,
} from '../projects/jobs';
import type { ResultsKind } from '../url-state';
import { projectLogo, type Logo } from '../widgets/logo';

export type RowKind = 'abstract' | 'full-text' | 'extraction' | 'safety' | 'monitor' | 'export';

export const kindLabels: Record<RowKind, string> = {
  abstract: 'Abstract screening',
  'full-text': 'Full-text screening',
  extraction: 'Extraction',
  safety: 'Safety check',
  monitor: 'Weekly monitor',
  export: 'Discovery export',
};

const KIND_OF: Record<string, RowKind> = {
  abstract_screening: 'abstract',
  full_text_screening: 'full-text',
  data_extraction: 'extraction',
  pharmacovigilance: 'safety',
  discovery_export: 'export',
};

export const jobKind = (jobType: string): RowKind => KIND_OF[jobType] ?? 'abstract';

const STAGE_NAMES: Record<string, string> = {
  abstract_screening: 'Abstracts',
  full_text_screening: 'Full text',
  discovery_export: 'Discovery export',
  data_extraction: 'Extraction',
  pharmacovigilance: 'Safety check',
};

export const stageName = (jobType: string): string => STAGE_NAMES[jobType] ?? jobType;

export const domainNames: Record<string, string> = {
  papers: 'Papers',
  patents: 'Patents',
  trademarks: 'Trademarks',
  trials: 'Clinical trials',
};

export type RowTone = 'done' | 'running' | 'needs' | 'failed' | 'sync' | 'idle';

export interface RowStatus {
  tone: RowTone;
  label: string;
  progress: number | null;
}

export function rowStatus(marker: MarkerStatus | null, progress?: number | null): RowStatus {
  const shown = typeof progress === 'number' && progress > 0 ? Math.min(100, Math.round(progress)) : null;
  switch (marker) {
    case 'done':
      return { tone: 'done', label: 'Done', progress: null };
    case 'running':
      return { tone: 'running', label: shown === null ? 'Running' : `Running ${shown}%`, progress: shown };
    case 'warn':
      return { tone: 'needs', label: 'Needs you', progress: null };
    case 'bad':
      return { tone: 'failed', label: 'Failed', progress: null };
    case 'sync':
      return { tone: 'sync', label: 'Out of sync', progress: null };
    default:
      return { tone: 'idle', label: 'Not started', progress: null };
  }
}

export interface RowAction {
  key: string;
  label: string;
  onClick: () => void;
  disabledReason: string | null;
}

export type IndicatorKey = 'phi' | 'expiry' | 'shared' | 'living';

export interface Indicator {
  key: IndicatorKey;
  label: string;
}

export const MAX_INDICATORS = 2;

export interface JobRowCallbacks {
  onOpenResults?: (jobId: string, kind: ResultsKind) => void;
  onStartFullText?: (jobId: string) => void;
  onStartExtraction?: (jobId: string) => void;
  onRerun?: (jobId: string) => void;
  onAlign?: () => void;
  onShare?: (jobId: string) => void;
  onDelete?: (jobId: string) => void;
  onToggleLiving?: (jobId: string, living: boolean) => void;
  onLogoChange?: (jobId: string, logo: Logo) => void;
}

export interface JobRowOptions extends JobRowCallbacks {
  allowStartFullText?: boolean;
  allowStartExtraction?: boolean;
  now?: number;
}

const n = (value: number | null | undefined): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const grouped = (value: number): string => value.toLocaleString();

export function jobTitle(job: Job): string {
  if (job.job_type === 'discovery_export') return job.discovery_export_jobs?.[0]?.query || 'Discovery export';
  if (job.job_type === 'pharmacovigilance') {
    if (job.pv_job?.title) return job.pv_job.title;
    return job.pv_job?.drug ? `${job.pv_job.drug} safety check` : 'Pharmacovigilance';
  }
  return job.data_extraction_job?.review_title || job.full_text_screening_job?.review_title || job.abstract_screening_job?.review_title || 'Untitled project';
}

const RESULTS_KIND: Record<string, ResultsKind> = {
  discovery_export: 'export',
  full_text_screening: 'full-text',
  data_extraction: 'extraction',
  pharmacovigilance: 'pv',
};

export const resultsKindOf = (jobType: string): ResultsKind => RESULTS_KIND[jobType] ?? null;

export const EXTRACTION_RUNNING_REFUSAL = 'This extraction is running and will open when it finishes.';
export const STOP_BEFORE_DELETE = 'Stop the run before deleting this project.';

const isScreening = (job: Job): boolean => Boolean(job.abstract_screening_job || job.full_text_screening_job);

export function jobSummary(job: Job): string {
  const { done, target } = jobProgress(job);
  if (job.job_type === 'data_extraction') return extractionStageText(job);
  if (job.job_type === 'pharmacovigilance') {
    if (job.status === 'failed') return "Didn't finish";
    if (job.status === 'complete') {
      const patients = n(job.pv_job?.n_patients);
      const articles = n(job.pv_job?.n_articles);
      return `${grouped(patients)} ${patients === 1 ? 'patient' : 'patients'} in ${grouped(articles)} ${articles === 1 ? 'article' : 'articles'}`;
    }
    return `${grouped(done)} of ${grouped(target)} articles read`;
  }
  if (job.job_type === 'discovery_export') {
    if (job.status === 'failed') return "Didn't finish";
    const entries = job.discovery_export_jobs ?? [];
    const domains = entries.map((entry) => domainNames[entry.domain ?? ''] ?? entry.domain ?? '').join(', ');
    const records = `${grouped(done)} records${job.status === 'complete' ? ' after duplicates removed' : ` of ${grouped(target)} requested, before duplicates`}`;
    return entries.length > 0 ? `${domains} · ${records}` : records;
  }
  if (isScreening(job)) {
    const noun = job.job_type === 'full_text_screening' ? 'PDFs' : 'papers';
    if (job.status === 'failed') return "Didn't finish";
    if (job.status === 'pending') return 'Waiting to start';
    if (job.status === 'complete' && done >= target) return `${grouped(target)} ${noun} screened`;
    return `${grouped(done)} of ${grouped(target)} ${noun} screened`;
  }
  return '';
}

const latestTime = (job: Job): string | null => job.last_run_at || job.updated_at || job.started_at || job.created_at || null;

export function jobHoverText(job: Job): string {
  if (job.job_type === 'discovery_export') {
    const run = n(job.run_version) || 1;
    const date = job.updated_at || job.created_at;
    return `${run > 1 ? 'Updated' : 'Created'} ${date ? dayjs(date).format('MMM D, YYYY') : ''}`.trim();
  }
  const date = job.last_run_at || job.started_at || job.created_at;
  let text = `Last run ${date ? dayjs(date).format('MMM D, YYYY') : ''} · Run ${n(job.run_version) || 1}`;
  const by = job.run_by_name || job.run_by_email;
  if (by) text += ` · by ${by}`;
  if (job.pinned_run_version) text += ` · run ${job.pinned_run_version} pinned`;
  return text;
}

function expiryLabel(days: number): string {
  if (days === 0) return 'PDFs removed today';
  if (days === 1) return 'PDFs removed tomorrow';
  return `PDFs removed in ${days} days`;
}

function sharedIndicator(lead: Job, exactOwner: boolean): Indicator | null {
  const owned = exactOwner ? lead.access === 'owner' : isOwner(lead);
  if (owned) return n(lead.share_count) > 0 ? { key: 'shared', label: `Shared with ${n(lead.share_count)}` } : null;
  return { key: 'shared', label: `From ${ownerLabel(lead)} · ${roleLabels[accessOf(lead)]}` };
}

export const PHI_LABEL = 'Contains patient data. HIPAA rules apply.';
export const LIVING_LABEL = 'Living project: rechecked weekly for retractions';

export function jobIndicators(job: Job, now: number = Date.now()): Indicator[] {
  const list: Indicator[] = [];
  if (job.contains_phi) list.push({ key: 'phi', label: PHI_LABEL });
  const days = daysLeft(job.full_text_screening_job?.pdfs_expire_at, now);
  if (days !== null && days <= 3 && n(job.full_text_screening_job?.pdfs_available) > 0) list.push({ key: 'expiry', label: expiryLabel(days) });
  const shared = sharedIndicator(job, false);
  if (shared) list.push(shared);
  if (job.living) list.push({ key: 'living', label: LIVING_LABEL });
  return list;
}

export interface JobRowModel {
  title: string;
  kind: RowKind;
  logo: Logo;
  logoChangeable: boolean;
  summary: string;
  meta: string;
  metaTitle: string;
  latest: string;
  indicators: Indicator[];
  status: RowStatus;
  showProgress: boolean;
  progress: number;
  /** Every offered action, in order. */
  actions: RowAction[];
  primary: RowAction | null;
  menu: RowAction[];
}

export function jobRowModel(job: Job, options: JobRowOptions = {}): JobRowModel {
  const now = options.now ?? Date.now();
  const title = jobTitle(job);
  const { done, target, progress } = jobProgress(job);
  const stage = job.data_extraction_job?.stage ?? '';
  const finished = job.status === 'complete' || job.status === 'failed';
  const extractionBusy = job.job_type === 'data_extraction' && !finished && ['pilot_running', 'extracting', 'reporting'].includes(stage);
  const lost = pdfsLost(job);
  const showProgress =
    (job.status === 'running' ||
      (job.job_type === 'pharmacovigilance' && job.status === 'pending') ||
      (job.job_type === 'data_extraction' && ['extracting', 'reporting', 'pilot_running'].includes(stage))) &&
    target > 0;
  const kind = resultsKindOf(job.job_type);

  const actions: RowAction[] = [];
  const offer = (key: string, label: string, onClick: () => void, disabledReason: string | null) => actions.push({ key, label, onClick, disabledReason });
  const { onOpenResults, onStartFullText, onStartExtraction, onRerun, onAlign, onShare, onDelete, onToggleLiving } = options;

  const offersResults =
    job.status === 'complete' || (job.job_type === 'discovery_export' && job.status === 'running') || job.job_type === 'data_extraction' || job.job_type === 'pharmacovigilance';
  if (offersResults && onOpenResults) {
    const label = extractionBusy ? 'Running…' : job.job_type === 'discovery_export' ? 'View export' : job.job_type === 'data_extraction' ? 'Open table' : 'Open results';
    offer('results', label, () => onOpenResults(job.id, kind), extractionBusy ? EXTRACTION_RUNNING_REFUSAL : null);
  }
  if (options.allowStartFullText && onStartFullText && !job.group_id) {
    offer('full-text', 'Start full text', () => onStartFullText(job.id), fullTextBlockReason(job));
  }
  if (options.allowStartExtraction && onStartExtraction) {
    offer('extraction', 'Start extraction', () => onStartExtraction(job.id), extractionBlockReason(job));
  }
  if (onRerun && (canRerunJob(job) || lost)) {
    offer('rerun', 'Rerun', () => onRerun(job.id), rerunBlockReason(job) ?? (lost ? PDFS_REMOVED_TEXT : null));
  }
  if (onAlign) offer('align', 'Align', () => onAlign(), uploadBlockReason(job));
  if (onShare && canShare(job)) offer('share', 'Share', () => onShare(job.id), null);
  if (onToggleLiving && canToggleLiving(job)) {
    offer('living', job.living ? 'Living project: on' : 'Living project: off', () => onToggleLiving(job.id, !job.living), null);
  }
  if (onDelete && isOwner(job)) offer('delete', 'Delete project', () => onDelete(job.id), isActiveJob(job) ? STOP_BEFORE_DELETE : null);

  const primary = actions.find((a) => a.key === 'results') ?? (job.status === 'failed' ? (actions.find((a) => a.key === 'rerun') ?? null) : null);
  const menu = actions.filter((a) => a !== primary);

  const summary = jobSummary(job);
  const latestText = latestTime(job);
  const latest = latestText ? relativeWhen(latestText, now) : '';
  const noun = job.job_type === 'full_text_screening' ? 'PDFs' : 'papers';
  let lead = '';
  if (isScreening(job) && job.job_type !== 'data_extraction' && job.job_type !== 'pharmacovigilance' && job.job_type !== 'discovery_export') {
    lead = job.status === 'running' && done < target ? `${grouped(done)} of ${grouped(target)} ${noun}` : `${grouped(target)} ${noun}`;
  } else if (job.job_type === 'data_extraction' || ((job.job_type === 'pharmacovigilance' || job.job_type === 'discovery_export') && job.status !== 'failed')) {
    lead = summary;
  }
  const meta = [lead, job.pv_job?.monitor_name ? `From ${job.pv_job.monitor_name}` : '', latest].filter((part) => part !== '').join(' · ');

  return {
    title,
    kind: jobKind(job.job_type),
    logo: projectLogo(job, title, job.group_id || job.id),
    logoChangeable: Boolean(options.onLogoChange) && job.access === 'owner',
    summary,
    meta,
    metaTitle: jobHoverText(job),
    latest,
    indicators: jobIndicators(job, now),
    status: rowStatus(jobMarker(job), showProgress ? progress : null),
    showProgress,
    progress,
    actions,
    primary,
    menu,
  };
}

export interface GroupRowInput {
  abstract: Job | null;
  fullText: Job;
  extractions: Job[];
  misaligned: boolean;
}

export interface GroupRowModel {
  title: string;
  kind: RowKind;
  lead: Job;
  logo: Logo;
  logoChangeable: boolean;
  meta: string;
  toggleLabel: string;
  status: RowStatus;
  indicators: Indicator[];
  primary: RowAction | null;
  menu: RowAction[];
  /** The full-text line's Align action, when the group offers one. */
  align: (() => void) | null;
}

export function groupRowModel(group: GroupRowInput, options: JobRowCallbacks & { now?: number } = {}): GroupRowModel {
  const now = options.now ?? Date.now();
  const { abstract: a, fullText: f, extractions } = group;
  const e = extractions[0] ?? null;
  const title = a?.abstract_screening_job?.review_title || f.full_text_screening_job?.review_title || e?.data_extraction_job?.review_title || 'Untitled project';
  const kind: RowKind = extractions.length > 0 ? 'extraction' : 'full-text';
  const lead = a ?? f;
  const jobs = entryJobs({ kind: 'group', groupId: '', abstract: a, fullText: f, extractions, sortAt: 0, misaligned: group.misaligned });
  const latest = Math.max(...jobs.map(jobSortTime));
  const meta = [
    ...(a ? ['Abstracts'] : []),
    'Full text',
    ...extractions.map(() => 'Extraction'),
    ...(group.misaligned ? ['full text out of sync'] : []),
    relativeWhen(latest, now),
  ].join(' · ');
  const active = jobs.find(isActiveJob);
  const activeProgress = active ? jobProgress(active) : null;
  const status = rowStatus(combinedMarker(jobs), activeProgress && activeProgress.target > 0 ? activeProgress.progress : null);

  const { onOpenResults, onRerun, onShare, onDelete, onToggleLiving, onStartFullText } = options;
  let primary: RowAction | null = null;
  const action = (key: string, label: string, onClick: () => void, disabledReason: string | null = null): RowAction => ({
    key,
    label,
    onClick,
    disabledReason,
  });
  if (onOpenResults && e?.status === 'complete') primary = action('results', 'Open table', () => onOpenResults(e.id, 'extraction'));
  else if (onOpenResults && f.status === 'complete') primary = action('results', 'Open results', () => onOpenResults(f.id, 'full-text'));
  else if (onOpenResults && a?.status === 'complete') primary = action('results', 'Open results', () => onOpenResults(a.id, null));
  else {
    const failed = jobs.find((job) => job.status === 'failed');
    if (failed && onRerun && canRerunJob(failed)) primary = action('rerun', 'Rerun', () => onRerun(failed.id), rerunBlockReason(failed));
  }

  const menu: RowAction[] = [];
  if (onShare && canShare(lead)) {
    const count = n(lead.share_count);
    menu.push(action('share', count === 0 ? 'Share' : `Shared with ${count}`, () => onShare(lead.id)));
  }
  const livingJobs = jobs.filter(canToggleLiving);
  if (onToggleLiving && livingJobs.length > 0) {
    const on = livingJobs.some((job) => job.living);
    menu.push(action('living', on ? 'Living project: on' : 'Living project: off', () => livingJobs.forEach((job) => onToggleLiving(job.id, !on))));
  }
  if (onDelete && lead.access === 'owner') {
    menu.push(action('delete', 'Delete project', () => onDelete(lead.id), jobs.some(isActiveJob) ? STOP_BEFORE_DELETE : null));
  }

  const indicators: Indicator[] = [];
  if (jobs.some((job) => job.contains_phi)) indicators.push({ key: 'phi', label: PHI_LABEL });
  const shared = sharedIndicator(lead, true);
  if (shared) indicators.push(shared);
  if (jobs.some((job) => job.living)) indicators.push({ key: 'living', label: LIVING_LABEL });

  const align = group.misaligned && onStartFullText && a?.status === 'complete' && (f.status === 'complete' || f.status === 'failed') ? () => onStartFullText(a.id) : null;

  return {
    title,
    kind,
    lead,
    logo: projectLogo(lead, title, a?.group_id || f.group_id || f.id),
    logoChangeable: Boolean(options.onLogoChange) && lead.access === 'owner',
    meta,
    toggleLabel: `${title}. ${kindLabels[kind]}. ${meta}`,
    status,
    indicators,
    primary,
    menu,
    align,
  };
}
