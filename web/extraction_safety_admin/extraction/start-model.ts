// The rules of the three ways to start an extraction: the picked papers of a finished screening
// with their limits, the upload panel's readiness and request, and the finished projects.
import type { UploadEntry, UploadProfile } from '../../shell/kit/upload/upload-model';
import type { Job } from '../../workspace';
import { extractionPageCredits, formatCount, plural, selectionPrice } from './records';

export const MAX_PAPERS = 80;
export const DEFAULT_PAGE_LIMIT = 1000;
export const BRIEF_MIN = 20;

export const EXTRACTION_PROFILE: Readonly<UploadProfile> = { creditsPerPage: 4, maxPages: 1000, maxFiles: 80, verb: 'extracted' };

export interface FullTextDocument {
  id: string;
  original_filename?: string | null;
  n_pages?: number | null;
  decision?: string | null;
  pdf_available?: boolean | null;
}

export function includedDocuments(answer: unknown): FullTextDocument[] {
  const docs = (answer as { documents?: unknown } | null)?.documents;
  if (!Array.isArray(docs)) return [];
  return (docs as FullTextDocument[]).filter((d) => d && d.decision === 'include' && d.pdf_available === true);
}

/** The service's page limit; 0 or none means the usual 1,000. */
export function pageLimitOf(answer: unknown): number {
  const value = (answer as { extraction_max_pages_per_job?: unknown } | null)?.extraction_max_pages_per_job;
  return typeof value === 'number' && value > 0 ? value : DEFAULT_PAGE_LIMIT;
}

export const firstSelection = (docs: readonly FullTextDocument[]): string[] => docs.slice(0, MAX_PAPERS).map((d) => d.id);

/** Unticking always works; ticking only while fewer than 80 are picked. */
export function toggle(selected: readonly string[], id: string, order: readonly FullTextDocument[]): string[] {
  if (selected.includes(id)) return selected.filter((s) => s !== id);
  if (selected.length >= MAX_PAPERS) return [...selected];
  const next = new Set([...selected, id]);
  return order.map((d) => d.id).filter((d) => next.has(d));
}

export interface Selection {
  count: number;
  pages: number;
  work: number;
  credits: number;
  minimumApplies: boolean;
  full: boolean;
  overLimit: boolean;
}

export function selectionOf(docs: readonly FullTextDocument[], selected: readonly string[], limit: number): Selection {
  const picked = docs.filter((d) => selected.includes(d.id));
  const pages = picked.reduce((sum, d) => sum + (typeof d.n_pages === 'number' ? d.n_pages : 0), 0);
  const price = selectionPrice(picked.map((d) => d.n_pages));
  return { count: picked.length, pages, ...price, full: picked.length >= MAX_PAPERS, overLimit: pages > limit };
}

export function documentLabel(doc: FullTextDocument, showCredits: boolean): string {
  const name = doc.original_filename || doc.id;
  if (typeof doc.n_pages !== 'number') return `${name} · pages unknown`;
  const credits = showCredits ? ` · ${formatCount(extractionPageCredits(doc.n_pages))} credits` : '';
  return `${name} · ${formatCount(doc.n_pages)} pages${credits}`;
}

export function summaryLine(s: Selection, showCredits: boolean): string {
  let text = `${formatCount(s.count)} ${plural(s.count, 'paper')} · ${formatCount(s.pages)} pages`;
  if (showCredits) text += ` · ${formatCount(s.credits)} credits`;
  if (s.full) text += `. Limit ${MAX_PAPERS} papers reached`;
  if (showCredits && s.work > 0 && s.work < 50) text += ' · under 50 credits of work, so the 50-credit minimum applies';
  return text;
}

export const overLimitText = (pages: number, limit: number): string =>
  `${formatCount(pages)} pages, over the ${formatCount(limit)}-page limit for one extraction. Deselect some papers.`;

// ---- The upload panel ----

export interface UploadForm {
  title: string;
  question: string;
  brief: string;
}

export const usableDocuments = (docs: readonly UploadEntry[]): UploadEntry[] => docs.filter((d) => d.status === 'uploaded' && d.documentId);

export function uploadReady(docs: readonly UploadEntry[], form: UploadForm): boolean {
  const usable = usableDocuments(docs);
  const pages = usable.reduce((sum, d) => sum + (typeof d.pages === 'number' ? d.pages : 0), 0);
  return (
    usable.length > 0 &&
    form.title.trim() !== '' &&
    form.brief.trim().length >= BRIEF_MIN &&
    !docs.some((d) => d.status === 'pending' || d.status === 'uploading') &&
    pages <= EXTRACTION_PROFILE.maxPages
  );
}

export function uploadButtonLabel(docs: readonly UploadEntry[]): string {
  const n = usableDocuments(docs).length;
  return n === 0 ? 'Draft the extraction form' : `Draft the form for ${formatCount(n)} ${plural(n, 'PDF')}`;
}

export const briefTooShort = (brief: string): boolean => brief !== '' && brief.trim().length < BRIEF_MIN;

export function uploadBody(docs: readonly UploadEntry[], form: UploadForm, containsPhi: boolean | undefined): Record<string, unknown> {
  return {
    document_ids: usableDocuments(docs).map((d) => d.documentId),
    review_title: form.title.trim(),
    research_question: form.question.trim(),
    brief: form.brief.trim(),
    ...(containsPhi === undefined ? {} : { contains_phi: containsPhi }),
  };
}

// ---- Finished projects ----

export function jobsOf(answer: unknown): Job[] {
  if (Array.isArray(answer)) return answer as Job[];
  const jobs = (answer as { jobs?: unknown } | null)?.jobs;
  return Array.isArray(jobs) ? (jobs as Job[]) : [];
}

export const finishedScreenings = (jobs: readonly Job[]): Job[] => jobs.filter((j) => j.job_type === 'full_text_screening' && j.status === 'complete');

export function projectLine(job: Job): string {
  const ft = job.full_text_screening_job;
  const included = ft?.included_count ?? 0;
  const stored = ft?.pdfs_available ?? 0;
  return `${formatCount(included)} included · ${formatCount(stored)} ${plural(stored, 'PDF')} still stored`;
}
