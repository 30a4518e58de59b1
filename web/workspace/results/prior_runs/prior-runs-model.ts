// Saved runs of a screening and the ZIP of a run's (or a selection's) stored PDFs: the service
// builds the ZIP in the background, so the page asks after it once a second for two minutes.
import { ApiError } from '../../../shell/kit/api/client';
import type { PdfBundle } from '../results-calls';

export interface SavedRun {
  run_version: number;
  total?: number | null;
  included_count?: number | null;
  excluded_count?: number | null;
  workload_reduction?: number | null;
  research_question?: string | null;
  inclusion_criteria?: string[] | null;
  exclusion_criteria?: string[] | null;
  started_at?: string | null;
  completed_at?: string | null;
  run_by_name?: string | null;
  run_by_email?: string | null;
  pipeline_version?: string | null;
  has_document_links?: boolean | null;
}

export interface RunRecord {
  label?: string | null;
  authors?: string | null;
  year?: string | number | null;
  doi?: string | null;
  decision?: string | null;
  reasoning?: string | null;
}

export type RunFilter = 'all' | 'include' | 'exclude';
export type RunExportFormat = 'csv' | 'ris' | 'bib';

export const RUN_PAGE = 25;
export const NO_RECORDS_NOTE = "We don't have the per-record list for this run. It finished before we started storing decisions. Counts and criteria are shown above.";
export const DECISIONS_FAILED = "We couldn't load this run's decisions.";
export const REPLACED_NOTE = 'The run this rerun replaced. We keep decisions and reasoning, not the files.';

export function workloadText(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? `${(value * 100).toFixed(1)}%` : '—';
}

/** The reader's own date and time, the month named as the run log below names it ("Mar 5, 2026, 2:05 PM"). */
export function dateTimeText(value: string | null | undefined, locale?: string): string {
  if (!value) return '';
  const time = new Date(value);
  return Number.isNaN(time.getTime()) ? '' : time.toLocaleString(locale, { dateStyle: 'medium', timeStyle: 'short' });
}

export const countsLine = (run: SavedRun): string => `${(run.included_count ?? 0).toLocaleString()} included · ${(run.excluded_count ?? 0).toLocaleString()} excluded`;

/** Newest first: the run the current one replaced leads. */
export const newestFirst = (history: readonly SavedRun[]): SavedRun[] => [...history].sort((a, b) => b.run_version - a.run_version);

export function startedLine(run: SavedRun): string | null {
  const parts: string[] = [];
  const by = run.run_by_name || run.run_by_email;
  if (by) parts.push(`by ${by}`);
  if (run.pipeline_version) parts.push(`Folvendrix v${run.pipeline_version}`);
  const start = dateTimeText(run.started_at);
  if (!start && parts.length === 0) return null;
  return [start ? `Started ${start}` : 'Started', parts.join(' · ')].filter(Boolean).join(' ');
}

export function criteriaLine(run: SavedRun): string {
  const join = (items: string[] | null | undefined) => (items && items.length ? items.join('; ') : '—');
  return `Inclusion: ${join(run.inclusion_criteria)} · Exclusion: ${join(run.exclusion_criteria)}`;
}

export const pageCount = (total: number): number => Math.max(1, Math.ceil(total / RUN_PAGE));

export function exportDisabled(bucket: RunFilter, run: SavedRun, state: { busy: boolean; error: boolean; unfilteredTotal: number | null }): boolean {
  if (state.busy || state.error || !state.unfilteredTotal) return true;
  if (bucket === 'include') return !run.included_count;
  if (bucket === 'exclude') return !run.excluded_count;
  return false;
}

export const runExportFallbackName = (run: number, decision: RunFilter, format: string) => `run-${run}-${decision}.${format}`;

// ---- PDF ZIPs ----

export const ZIP_NOT_CREATED = 'The PDF ZIP was not created.';
export const ZIP_FAILED_FALLBACK = "Couldn't build the PDF ZIP.";
export const ZIP_POLLS = 120;
export const ZIP_POLL_MS = 1000;
const FINAL = new Set(['ready', 'failed', 'expired']);

/** A failure whose text the user should read as is. */
export class ZipError extends Error {}

export interface ZipCalls {
  start: (body: unknown) => Promise<PdfBundle>;
  poll: (artifactId: string) => Promise<PdfBundle>;
  wait: (ms: number) => Promise<void>;
}

/** Builds the ZIP and answers the finished artefact with its address; fails with a user text. */
export async function waitForPdfZip(calls: ZipCalls, body: unknown): Promise<{ url: string; filename: string }> {
  let bundle = await calls.start(body);
  for (let polls = 0; !FINAL.has(bundle.status) && polls < ZIP_POLLS; polls++) {
    await calls.wait(ZIP_POLL_MS);
    bundle = await calls.poll(bundle.artifact_id);
  }
  if (bundle.status !== 'ready' || !bundle.download_url) throw new ZipError(bundle.error_message || ZIP_NOT_CREATED);
  return { url: bundle.download_url, filename: bundle.filename || 'pdfs.zip' };
}

/** The text of a ZIP failure for the toast. */
export function zipFailureText(error: unknown): string {
  if (error instanceof ZipError) return error.message;
  if (error instanceof ApiError && error.message) return error.message;
  return ZIP_FAILED_FALLBACK;
}
