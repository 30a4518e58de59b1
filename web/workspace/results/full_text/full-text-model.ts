// What the full-text results page derives from its record: stored-file state, the refusal order
// of "Start extraction", the table's cells, and which PDF export may run and why not.
import { EXTRACTION_NO_INCLUDED, EXTRACTION_PDFS_GONE, PDFS_REMOVED_TEXT, extractionBlockReason, type Job } from '../../projects/jobs';
import type { DocumentScreeningRow } from '../../../shell/kit/components/export-csv';
import type { SavedRun } from '../prior_runs/prior-runs-model';
import type { FoundIds } from '../model/view-model';

/** A screened PDF as the full-text results list it: the exported row with its id and notices. */
export interface FullTextDocument extends DocumentScreeningRow {
  id: string;
  found_ids?: FoundIds | null;
  retraction?: { kind?: string | null } | null;
}

export interface FullTextStage {
  review_title?: string | null;
  research_question?: string | null;
  included_count?: number | null;
  excluded_count?: number | null;
  workload_reduction?: number | null;
  raw_inclusion_criteria?: string | null;
  raw_exclusion_criteria?: string | null;
  run_history?: SavedRun[] | null;
  total_pdfs?: number | null;
  pdfs_available?: number | null;
}

export interface FullTextJob extends Job {
  full_text_screening_job?: (FullTextStage & Job['full_text_screening_job']) | null;
}

export interface FullTextResults {
  job: FullTextJob;
  documents: FullTextDocument[];
  total: number;
  error_count?: number | null;
  pdfs_available?: number | null;
  included_pdfs_available?: number | null;
  excluded_pdfs_available?: number | null;
  can_extract?: boolean | null;
  extraction_job_id?: string | null;
}

export const PAGE_SIZE = 25;
export const LOAD_FAILED = "We couldn't load these results.";
export const MISALIGNED_NOTICE = 'These PDFs may not match the current abstract includes. Align to upload PDFs that do.';
export const STORAGE_GONE = 'Original PDFs were removed after 14 days. Decisions and metadata are kept forever.';
export const STORAGE_KEPT = 'Decisions, reasoning and metadata are kept forever. Original PDFs are stored for 14 days. Download a ZIP before then.';
export const EXTRACTION_NOT_ALLOWED = 'You cannot start data extraction from this project.';

const n = (value: number | null | undefined): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export const pagesOf = (total: number): number => Math.max(1, Math.ceil(total / PAGE_SIZE));

export function pdfsGone(record: FullTextResults): boolean {
  return n(record.pdfs_available) === 0 && record.total > 0 && (record.job.status === 'complete' || record.job.status === 'failed');
}

export const storageText = (record: FullTextResults): string => (n(record.pdfs_available) === 0 && record.total > 0 ? STORAGE_GONE : STORAGE_KEPT);

export function errorCountLine(count: number): string | null {
  if (count <= 0) return null;
  return count === 1
    ? '1 PDF could not be screened and was included automatically for review.'
    : `${count.toLocaleString()} PDFs could not be screened and were included automatically for review.`;
}

export function statusLine(included: number): string {
  return `${included.toLocaleString()} ${included === 1 ? 'paper' : 'papers'} kept after reading the PDFs.`;
}

/** The first reason "Start extraction" cannot be used, in the order the page checks them. */
export function startExtractionReason(record: FullTextResults): string | null {
  const stage = extractionBlockReason(record.job);
  if (stage) return stage;
  if (record.can_extract === false) {
    if (n(record.included_pdfs_available) === 0) return pdfsGone(record) ? PDFS_REMOVED_TEXT : EXTRACTION_NO_INCLUDED;
    return EXTRACTION_NOT_ALLOWED;
  }
  return null;
}

export { EXTRACTION_PDFS_GONE };

export function sizeText(bytes: number | null | undefined): string {
  return typeof bytes === 'number' && Number.isFinite(bytes) ? `${(bytes / 1_048_576).toFixed(1)} MB` : '—';
}

export function decisionText(doc: FullTextDocument): string {
  if (doc.screening_status === 'failed') return 'failed';
  return doc.decision || doc.screening_status || 'pending';
}

export interface PinnedRun {
  run_version: number;
  totals: { all: number; included: number; excluded: number };
  hasDocumentLinks: boolean;
}

export function pinnedRunOf(job: FullTextJob): PinnedRun | null {
  const pinned = job.pinned_run_version;
  if (pinned === null || pinned === undefined || pinned === (job.run_version ?? 1)) return null;
  const run = job.full_text_screening_job?.run_history?.find((r) => r.run_version === pinned);
  if (!run) return null;
  return {
    run_version: pinned,
    totals: { all: n(run.total), included: n(run.included_count), excluded: n(run.excluded_count) },
    hasDocumentLinks: run.has_document_links === true,
  };
}

export const criteriaLines = (raw: string | null | undefined): string[] =>
  (raw ?? '')
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter(Boolean);

// ---- the export bar ----

export type Bucket = 'include' | 'exclude' | 'all' | 'selected';
export type RunChoice = 'current' | 'pinned';

export const RETENTION_TEXT = 'These PDFs passed the 14-day retention window. Metadata is still exportable.';
export const EMPTY_BUCKET: Record<Exclude<Bucket, 'selected'>, string> = {
  include: 'No included PDFs to download.',
  exclude: 'No excluded PDFs to download.',
  all: 'No PDFs to download.',
};
export const TICKS_CURRENT_ONLY = 'Ticks belong to the current run.';
export const NO_FILE_LINKS = "This run predates per-file links, so its PDFs can't be picked out.";
export const SELECT_FIRST = 'Select one or more PDFs first.';

export interface Counts {
  all: number;
  included: number;
  excluded: number;
}

export interface BarState {
  totals: Counts;
  available: Counts;
  selectedCount: number;
  wholeReviewSelected: boolean;
  selectedDocuments: readonly FullTextDocument[];
  pinned: PinnedRun | null;
  run: RunChoice;
}

const countOf = (counts: Counts, bucket: Exclude<Bucket, 'selected'>) => (bucket === 'include' ? counts.included : bucket === 'exclude' ? counts.excluded : counts.all);

export function bucketCount(state: BarState, bucket: Bucket): number {
  if (bucket === 'selected') return state.selectedCount;
  const counts = state.run === 'pinned' && state.pinned ? state.pinned.totals : state.totals;
  return countOf(counts, bucket);
}

export function zipReason(state: BarState, bucket: Bucket): string | null {
  if (state.run === 'pinned' && state.pinned) {
    if (bucket === 'selected') return TICKS_CURRENT_ONLY;
    return state.pinned.hasDocumentLinks ? null : NO_FILE_LINKS;
  }
  if (bucket !== 'selected') {
    const total = countOf(state.totals, bucket);
    if (total === 0) return EMPTY_BUCKET[bucket];
    const stored = countOf(state.available, bucket);
    return stored === 0 || stored < total ? RETENTION_TEXT : null;
  }
  if (state.selectedCount === 0) return SELECT_FIRST;
  if (state.wholeReviewSelected) {
    return state.available.all === 0 || state.available.all < state.totals.all ? RETENTION_TEXT : null;
  }
  return state.selectedDocuments.some((d) => d.pdf_available === false) ? RETENTION_TEXT : null;
}

export function csvDisabled(state: BarState, bucket: Bucket): boolean {
  if (bucket === 'selected') return state.selectedCount === 0 || state.run === 'pinned';
  return bucketCount(state, bucket) === 0;
}

export interface ZipSelection {
  decision?: 'include' | 'exclude' | 'all';
  run_version?: number;
  exclude_ids?: string[];
  document_ids?: string[];
}

export function zipBody(state: BarState, bucket: Bucket, excludedIds: readonly string[]): ZipSelection {
  if (state.run === 'pinned' && state.pinned) {
    return { decision: bucket === 'selected' ? 'all' : bucket, run_version: state.pinned.run_version };
  }
  if (bucket === 'selected') {
    return state.wholeReviewSelected ? { decision: 'all', exclude_ids: [...excludedIds] } : { document_ids: state.selectedDocuments.map((d) => d.id) };
  }
  return { decision: bucket };
}

export const BUCKET_LABEL: Record<Bucket, string> = { include: 'Included', exclude: 'Excluded', all: 'All', selected: 'Selected' };
export const bucketLabel = (state: BarState, bucket: Bucket): string => `${BUCKET_LABEL[bucket]} (${bucketCount(state, bucket).toLocaleString()})`;

export function zipTooltip(state: BarState, bucket: Bucket): string {
  return zipReason(state, bucket) ?? `Download ${bucketLabel(state, bucket).toLowerCase()} as a ZIP.`;
}

export function deleteNotices(deleted: number, failed: number): { title: string; message: string; type: 'success' | 'warning' }[] {
  const notices: { title: string; message: string; type: 'success' | 'warning' }[] = [
    { title: 'PDFs deleted', message: `Deleted ${deleted.toLocaleString()} PDFs.`, type: 'success' },
  ];
  if (failed > 0) notices.push({ title: 'Some PDFs remain', message: `${failed.toLocaleString()} PDFs could not be deleted. Try again.`, type: 'warning' });
  return notices;
}
