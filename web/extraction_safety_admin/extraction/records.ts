// The extraction records the pages read from the service, and the rules every view derives
// from them: stages that lock, which bus events reload a page, and the prices shown.
import type { ExtractedValue } from '../../shell/kit/evidence';
import type { Job } from '../../workspace';

export interface ExtractionField {
  field: string;
  description: string;
  judgement: string;
  [key: string]: unknown;
}

export interface ExtractionColumn {
  header: string;
  fields: string[];
  [key: string]: unknown;
}

export interface ExtractionTable {
  title: string;
  caption: string;
  columns: ExtractionColumn[];
  [key: string]: unknown;
}

export interface ExtractionFigure {
  value_field: string;
  error_field: string | null;
  axis_label: string;
  caption: string;
  kind: 'auto' | 'bar' | 'dot';
  [key: string]: unknown;
}

/** The form as the service keeps it; keys it adds travel back unchanged. */
export interface ExtractionForm {
  review_title: string;
  review_question: string;
  unit_of_analysis: string;
  protocol: string;
  fields: ExtractionField[];
  tables: ExtractionTable[];
  figure: ExtractionFigure | null;
  study_label_field: string;
  [key: string]: unknown;
}

export interface ExtractionDocument {
  id: string;
  paper_id: string;
  title: string | null;
  study_key: string | null;
  n_pages: number | null;
  pdf_available: boolean;
  is_pilot: boolean;
  status: string;
  error_message: string | null;
  stale: boolean;
}

export type Stage = 'form_drafting' | 'pilot_running' | 'pilot_ready' | 'extracting' | 'reporting' | 'rehighlighting' | 'complete' | 'failed' | string;
export type FormStatus = 'drafting' | 'draft_failed' | 'ready' | string;

export interface ExtractionJob extends Job {
  error_message?: string | null;
  data_extraction_job?: { review_title?: string | null } | null;
}

export interface ExtractionState {
  job: ExtractionJob;
  stage: Stage;
  form_status: FormStatus;
  form_error: string | null;
  form: ExtractionForm | null;
  form_hash: string | null;
  form_drafts: number;
  max_form_drafts: number;
  figures_enabled: boolean;
  can_edit: boolean;
  documents: ExtractionDocument[];
  pilot_size: number;
  credits_charged: number;
  pilot_floor_applied?: boolean;
  credits_to_run: number;
  floor_applied: boolean;
  report_criteria_text: string | null;
  report_criteria_approved: boolean;
  report_criteria_origin: string | null;
  source: { job_id: string; review_title: string | null; misaligned: boolean } | null;
  report: { run_version: number; generated_at: string } | null;
}

export type { ExtractedValue };

export interface DocumentDetail {
  fields: Record<string, ExtractedValue>;
  highlights: Record<string, unknown>;
}

/** Stages in which the service works on papers: form, pilot and run are locked. */
export const RUNNING_STAGES: readonly string[] = ['pilot_running', 'extracting', 'reporting', 'rehighlighting'];

export const isLocked = (state: Pick<ExtractionState, 'stage'>): boolean => RUNNING_STAGES.includes(state.stage);
export const isDrafting = (state: Pick<ExtractionState, 'stage' | 'form_status'>): boolean => state.form_status === 'drafting' || state.stage === 'form_drafting';

/** The bus events on which the extraction page reads its state again. */
export const RELOAD_EVENTS = [
  'job_progress',
  'job_complete',
  'job_failed',
  'extraction_form_ready',
  'extraction_form_failed',
  'extraction_pilot_ready',
  'extraction_pilot_failed',
  'extraction_updated',
] as const;

/** An event names this job, or no job at all. */
export function concernsJob(payload: unknown, jobId: string): boolean {
  if (typeof payload !== 'object' || payload === null || !('job_id' in payload)) return true;
  const id = (payload as { job_id?: unknown }).job_id;
  return id === undefined || id === null || id === '' || String(id) === jobId;
}

export const plural = (n: number, one: string, many = `${one}s`): string => (n === 1 ? one : many);
export const formatCount = (n: number): string => n.toLocaleString();

/** Credits of extracting a document: 4 per page. */
export function extractionPageCredits(pages: number | null | undefined): number {
  return pages === null || pages === undefined || !(pages >= 1) ? 0 : 4 * pages;
}

/** Work under 50 credits is charged as 50, less what was charged before. */
export function creditsWithFloor(cost: number, alreadyCharged = 0): number {
  if (cost <= 0) return 0;
  return Math.max(cost, 50 - Math.max(0, alreadyCharged));
}

/** Credits of a set of page counts, before the minimum. */
export const pagesWork = (pages: ReadonlyArray<number | null | undefined>): number => pages.reduce<number>((sum, p) => sum + extractionPageCredits(p), 0);

export interface Price {
  credits: number;
  minimumApplies: boolean;
}

/** A selection's price on a job with `charged` already charged. */
export function selectionPrice(pages: ReadonlyArray<number | null | undefined>, charged = 0): Price & { work: number } {
  const work = pagesWork(pages);
  const credits = creditsWithFloor(work, charged);
  return { work, credits, minimumApplies: credits > work };
}

/** The pilot's price for the picked papers; the service's own floor flag wins when it gives one. */
export function pilotPrice(state: Pick<ExtractionState, 'documents' | 'credits_charged' | 'pilot_floor_applied'>, picks: readonly string[]): Price & { total: number } {
  const picked = state.documents.filter((d) => picks.includes(d.id)).map((d) => d.n_pages);
  const { credits, minimumApplies } = selectionPrice(picked, state.credits_charged);
  const total = creditsWithFloor(pagesWork(state.documents.map((d) => d.n_pages)), state.credits_charged);
  return { credits, minimumApplies: state.pilot_floor_applied ?? minimumApplies, total };
}

/** The page title: the form's, else the job's, else a plain name. */
export function extractionTitle(state: Pick<ExtractionState, 'form' | 'job'> | null): string {
  return state?.form?.review_title || state?.job?.data_extraction_job?.review_title || 'Data extraction';
}

export interface Progress {
  size: number;
  done: number;
  percent: number;
  untouched: number;
  pilot: boolean;
}

export function progressOf(state: Pick<ExtractionState, 'stage' | 'documents'>): Progress {
  const pilotDocs = state.documents.filter((d) => d.is_pilot);
  const pilot = state.stage === 'pilot_running' && pilotDocs.length > 0;
  const set = pilot ? pilotDocs : state.documents;
  const done = set.filter((d) => d.status === 'complete' || d.status === 'failed').length;
  return {
    size: set.length,
    done,
    percent: set.length === 0 ? 0 : (100 * done) / set.length,
    untouched: Math.max(0, state.documents.length - pilotDocs.length),
    pilot,
  };
}

/** The wording of the running view's lines. */
export function runningLines(state: Pick<ExtractionState, 'stage' | 'documents'>): { headline: string; detail: string; percent: number } {
  const p = progressOf(state);
  if (state.stage === 'reporting') {
    return { headline: 'Writing the report', detail: LEAVE_SENTENCE, percent: 100 };
  }
  if (p.pilot) {
    const n = p.size;
    return {
      headline: `Trying the form on ${formatCount(p.done)} of ${formatCount(n)} ${plural(n, 'paper')}`,
      detail: `Only ${formatCount(n)} pilot ${plural(n, 'paper')} ${plural(n, 'is', 'are')} being extracted. The other ${formatCount(p.untouched)} ${plural(p.untouched, 'is', 'are')} untouched and uncharged.`,
      percent: p.percent,
    };
  }
  return { headline: `Extracting ${formatCount(p.done)} of ${formatCount(p.size)} papers`, detail: LEAVE_SENTENCE, percent: p.percent };
}

const LEAVE_SENTENCE = 'This runs on our side, so you can leave this page. Nothing here can be changed until it finishes.';

/** The first step shown: 0 Documents, 1 Form, 2 Pilot, 3 Full run. */
export function initialStep(state: Pick<ExtractionState, 'stage' | 'form_status' | 'form'>): number {
  if (state.stage === 'pilot_running' || state.stage === 'pilot_ready') return 2;
  if (state.form_status === 'ready' || state.form !== null) return 1;
  return 0;
}
