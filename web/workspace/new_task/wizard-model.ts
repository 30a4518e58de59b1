// The screening wizard's rules as plain functions: step completeness, the figures and texts of
// the submit dialog, the request bodies, the confirmation's record accounting and what a job's
// saved set-up fills in.
import { chargedCredits } from '../../shell/kit/upload/upload-model';
import type { UploadEntry, UploadState } from '../../shell/kit/upload/upload-model';
import { libraryItemIds, limitSkippedRecords, recordMetadata, recordText, type AbstractUploadState } from '../new_screening/records/record-set';
import type { PhiAnswer } from './picker-model';

export type ScreeningMode = 'abstract' | 'full_text';
export type ReasonDetail = 'short' | 'included' | 'all';

export const MAX_RUN_PAGES = 10_000;
export const FULL_TEXT_CREDITS_PER_PAGE = 2;

export interface Criteria {
  title: string;
  question: string;
  inclusion: string[];
  exclusion: string[];
}

/** What a rerun or follow-on keeps from the job's saved set-up. */
export interface LaunchFacts {
  rerun: boolean;
  followOn: boolean;
  sourceJobId?: string;
  jobId?: string;
  rerunCost: number;
  rerunCount: number;
  mayReplace: boolean;
  groupOutOfSync: boolean;
  keepsSavedPapers: boolean;
  jobOutOfSync: boolean;
  expectedRunVersion?: number;
}

export const NO_FACTS: Readonly<LaunchFacts> = Object.freeze({
  rerun: false,
  followOn: false,
  rerunCost: 0,
  rerunCount: 0,
  mayReplace: false,
  groupOutOfSync: false,
  keepsSavedPapers: false,
  jobOutOfSync: false,
});

const blank = (text: string) => text.trim() === '';

export function uploadComplete(mode: ScreeningMode, facts: LaunchFacts, records: AbstractUploadState, pdfs: UploadState): boolean {
  if (facts.rerun) return true;
  if (mode === 'abstract') return records.rows.length > 0;
  const uploaded = pdfs.docs.filter((d) => d.status === 'uploaded');
  const busy = pdfs.docs.some((d) => d.status === 'pending' || d.status === 'uploading');
  return uploaded.length > 0 && !busy && pageCount(pdfs.docs) <= MAX_RUN_PAGES;
}

export function criteriaComplete(c: Criteria): boolean {
  return !blank(c.title) && !blank(c.question) && c.inclusion.length > 0 && c.exclusion.length > 0;
}

export function pageCount(docs: readonly UploadEntry[]): number {
  return docs.filter((d) => d.status === 'uploaded').reduce((sum, d) => sum + (d.pages ?? 0), 0);
}

export interface Figures {
  count: number;
  noun: string;
  work: number;
  credits: number;
}

export function figures(mode: ScreeningMode, facts: LaunchFacts, records: AbstractUploadState, pdfs: UploadState): Figures {
  const noun = mode === 'abstract' ? 'abstract' : 'PDF';
  const newCount = mode === 'abstract' ? records.rows.length : pdfs.docs.filter((d) => d.status === 'uploaded').length;
  const count = facts.rerun ? facts.rerunCount : newCount;
  // A rerun of saved PDFs knows no pages, so its own cost stands unless the service gave none.
  const work = mode === 'abstract' ? count : pageCount(pdfs.docs) * FULL_TEXT_CREDITS_PER_PAGE;
  const credits = facts.rerun && facts.rerunCost > 0 ? facts.rerunCost : chargedCredits(work);
  return { count, noun, work, credits };
}

export const plural = (n: number, noun: string) => `${noun}${n === 1 ? '' : 's'}`;
export const formatCount = (n: number) => n.toLocaleString('en-US');

export function dialogTitle(facts: LaunchFacts): string {
  if (facts.rerun) return 'Rerun this screening?';
  if (facts.followOn && facts.mayReplace && facts.groupOutOfSync) return 'Mark this full-text as aligned?';
  return 'Submit screening?';
}

export function dialogButton(mode: ScreeningMode, facts: LaunchFacts): string {
  if (facts.rerun) return mode === 'full_text' ? 'Rerun full text' : 'Rerun abstracts';
  if (facts.followOn && facts.mayReplace && facts.groupOutOfSync) return 'Align and submit';
  return 'Submit';
}

/** One run of the lead text; bold runs are the figures the user should not miss. */
export interface LeadPart {
  text: string;
  bold?: boolean;
}

export const MINIMUM_SENTENCE = ' Under 50 credits of work, so the 50-credit minimum applies.';

export function leadText(f: Figures, title: string, facts: LaunchFacts, showCredits: boolean): LeadPart[] {
  const t = title.trim();
  const count = { text: formatCount(f.count), bold: true };
  const noun = ` ${plural(f.count, f.noun)}`;
  const credits = { text: `${formatCount(f.credits)} credits`, bold: true };
  if (facts.rerun) {
    return [
      { text: 'This will replace the current decisions for ' },
      count,
      { text: noun },
      ...(t ? [{ text: ' in ' }, { text: t, bold: true }] : []),
      { text: '. Previous totals stay on the results page so you can compare.' },
      ...(showCredits ? [{ text: ' This will use ' }, credits, { text: '.' }] : []),
    ];
  }
  const parts: LeadPart[] = [{ text: "You're about to submit " }, count, { text: `${noun} for screening` }];
  if (t) parts.push({ text: ' for ' }, { text: t, bold: true });
  parts.push({ text: '. ' });
  if (showCredits) {
    parts.push({ text: 'This will use ' }, credits, { text: ' and begin processing.' });
    if (f.work > 0 && f.work < 50) parts.push({ text: MINIMUM_SENTENCE });
  } else {
    parts.push({ text: 'This will begin processing.' });
  }
  return parts;
}

export const leadString = (parts: readonly LeadPart[]) => parts.map((p) => p.text).join('');

export function contextLine(launchKind: 'vault' | 'rerun' | 'full_text_follow_on' | null, content: 'abstract' | 'pdf' | null, facts: LaunchFacts): string | null {
  if (launchKind === 'rerun') return 'Rerunning the saved records with new criteria. Upload is locked to keep runs comparable.';
  if (launchKind === 'full_text_follow_on') {
    return facts.mayReplace ? 'Upload a new PDF set for this project.' : 'Continuing from your abstract screening. Edit criteria if the full-text pass should be stricter.';
  }
  if (launchKind === 'vault') {
    return content === 'abstract'
      ? 'Using saved abstracts from your Library. Review your selection before submitting.'
      : 'Using PDFs from your local library. Your originals stay on this computer.';
  }
  return null;
}

export interface BodyOptions {
  criteria: Criteria;
  reasonDetail: ReasonDetail;
  living: boolean;
  phiAsked: boolean;
  phi: PhiAnswer;
  facts: LaunchFacts;
}

function criteriaFields(c: Criteria) {
  return {
    research_question: c.question,
    review_title: c.title,
    inclusion_criteria: c.inclusion,
    exclusion_criteria: c.exclusion,
  };
}

function phiAndLiving(o: BodyOptions): Record<string, boolean> {
  const out: Record<string, boolean> = {};
  if (o.phiAsked && o.phi !== null) out.contains_phi = o.phi === 'yes';
  if (o.living) out.living = true;
  return out;
}

export function abstractsBody(records: AbstractUploadState, o: BodyOptions): Record<string, unknown> {
  return {
    abstracts: records.rows.map((r) => recordText(r.abstract)),
    titles: records.rows.map((r) => recordText(r.title)),
    ...recordMetadata(records.rows),
    ...criteriaFields(o.criteria),
    skipped_records: limitSkippedRecords(records.skippedRecords),
    duplicates_removed: records.numDuplicatesRemoved,
    records_missing_fields: records.numRowsDropped,
    reason_detail: o.reasonDetail,
    ...phiAndLiving(o),
  };
}

export function fullTextsBody(pdfs: UploadState, o: BodyOptions): Record<string, unknown> {
  const body: Record<string, unknown> = {
    document_ids: pdfs.docs.filter((d) => d.status === 'uploaded' && d.documentId).map((d) => d.documentId),
    ...criteriaFields(o.criteria),
  };
  if (o.facts.followOn && o.facts.sourceJobId) {
    body.source_job_id = o.facts.sourceJobId;
    if (o.facts.mayReplace) body.mark_aligned = true;
    if (o.living) body.living = true;
  } else {
    Object.assign(body, phiAndLiving(o));
  }
  return body;
}

export function rerunBody(mode: ScreeningMode, o: BodyOptions): Record<string, unknown> {
  const body: Record<string, unknown> = { ...criteriaFields(o.criteria) };
  if (o.facts.expectedRunVersion !== undefined) body.expected_run_version = o.facts.expectedRunVersion;
  if (mode === 'abstract') body.reason_detail = o.reasonDetail;
  return body;
}

/** Library ids to link to the new job: the uploaded PDFs that came from the library, or the records' sources. */
export function linkedItemIds(mode: ScreeningMode, records: AbstractUploadState, pdfs: UploadState): string[] {
  if (mode === 'abstract') return libraryItemIds(records);
  return pdfs.docs.filter((d) => d.status === 'uploaded' && d.vaultItemId).map((d) => d.vaultItemId as string);
}

export interface AccountingRow {
  label: string;
  value: string;
  total?: boolean;
}

const removal = (n: number) => (n > 0 ? `\u2212${formatCount(n)}` : '0');

export function recordAccounting(count: number, duplicates: number, dropped: number, fileName: string): AccountingRow[] {
  return [
    { label: `Records identified in ${fileName || 'your file'}`, value: formatCount(count + duplicates + dropped) },
    { label: 'Duplicate records removed', value: removal(duplicates) },
    { label: 'Missing title or abstract', value: removal(dropped) },
    { label: 'Records screened', value: formatCount(count), total: true },
  ];
}

/** The answer of the job's set-up, as far as the wizard reads it. */
export interface JobSetup {
  job_type?: 'abstract_screening' | 'full_text_screening' | string;
  can_rerun?: boolean;
  can_start_full_text?: boolean;
  review_title?: string | null;
  research_question?: string | null;
  inclusion_criteria?: string[] | null;
  exclusion_criteria?: string[] | null;
  reason_detail?: ReasonDetail | null;
  rerun_credit_cost?: number | null;
  rerun_item_count?: number | null;
  can_replace_full_text?: boolean;
  grouped_full_text_misaligned?: boolean;
  group_id?: string | null;
  misaligned?: boolean;
  run_version?: number | null;
  saved_preview?: Array<{ label?: string; detail?: string | null }> | null;
  saved_preview_total?: number | null;
}

export interface Refusal {
  title: string;
  message: string;
}

export function launchRefusal(kind: 'rerun' | 'full_text_follow_on', setup: JobSetup): Refusal | null {
  if (kind === 'full_text_follow_on') {
    return setup.can_start_full_text ? null : { title: "Couldn't start full-text", message: 'This abstract screening already has a full-text job. Rerun that job instead.' };
  }
  if (setup.can_rerun) return null;
  return {
    title: "This job can't be rerun",
    message:
      setup.job_type === 'full_text_screening'
        ? 'Original PDFs aged out after 14 days. Start a new full-text screening to upload files again.'
        : 'This screening has no saved records to rerun.',
  };
}

export interface Prefill {
  mode: ScreeningMode;
  step: 0 | 1;
  criteria: Criteria;
  reasonDetail: ReasonDetail;
  facts: LaunchFacts;
  records?: AbstractUploadState;
  pdfs?: UploadState;
}

export function prefillFromSetup(kind: 'rerun' | 'full_text_follow_on', id: string, setup: JobSetup): Prefill {
  const rerun = kind === 'rerun';
  const fullText = !rerun || setup.job_type === 'full_text_screening';
  const mode: ScreeningMode = fullText ? 'full_text' : 'abstract';
  const rerunCount = setup.rerun_item_count ?? 0;
  const facts: LaunchFacts = {
    ...NO_FACTS,
    rerun,
    followOn: !rerun,
    ...(rerun ? { jobId: id } : { sourceJobId: id }),
    rerunCost: setup.rerun_credit_cost ?? 0,
    rerunCount,
    mayReplace: setup.can_replace_full_text === true,
    groupOutOfSync: setup.grouped_full_text_misaligned === true,
    keepsSavedPapers: rerun && setup.job_type === 'abstract_screening' && !!setup.group_id,
    jobOutOfSync: rerun && setup.misaligned === true,
    ...(rerun && typeof setup.run_version === 'number' ? { expectedRunVersion: setup.run_version } : {}),
  };
  const criteria: Criteria = {
    title: setup.review_title ?? '',
    question: setup.research_question ?? '',
    inclusion: [...(setup.inclusion_criteria ?? [])],
    exclusion: [...(setup.exclusion_criteria ?? [])],
  };
  const out: Prefill = {
    mode,
    step: !rerun || (fullText && setup.group_id && !setup.misaligned) ? 0 : 1,
    criteria,
    reasonDetail: setup.reason_detail ?? 'short',
    facts,
  };
  if (rerun) {
    const preview = setup.saved_preview ?? [];
    if (fullText) {
      out.pdfs = {
        docs: preview.map((p, i) => ({
          localId: `saved-${i}`,
          file: new File([], p.label ?? ''),
          fileName: p.label ?? '',
          sizeBytes: 0,
          documentId: null,
          status: 'uploaded' as const,
        })),
      };
    } else {
      const total = setup.saved_preview_total || rerunCount;
      const name = `${formatCount(total)} saved papers`;
      out.records = {
        rows: preview.map((p) => ({ title: p.label ?? '', abstract: p.detail ?? '' })),
        sources: [{ name, rows: preview.length, dropped: 0 }],
        fileName: name,
        numRowsDropped: 0,
        skippedRecords: [],
        numDuplicatesRemoved: 0,
        dedupeRun: true,
      };
    }
  }
  return out;
}

export function lockedDropNotice(facts: LaunchFacts): Refusal {
  return facts.keepsSavedPapers
    ? {
        title: 'This rerun keeps the saved papers',
        message: 'A rerun rescreens the papers already on this job. Submitting will mark the linked full-text out of alignment.',
      }
    : {
        title: 'This job already has saved records',
        message: "A rerun rescreens the saved records. It doesn't accept a new file. Start a new screening to upload different papers or PDFs.",
      };
}
