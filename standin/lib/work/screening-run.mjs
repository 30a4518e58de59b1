// A submitted screening working through its records on its own: queued, then running with
// `progress` frames, then complete with results worked out from what was sent, the notice in
// the owner's inbox and `job_complete` on the live connection. A hold by the tests stops it
// where it is; the step control then moves it on, and finishing does the same work.
import { setFullTextDocuments } from '../records/full-text-documents.mjs';
import { workspaceOf } from '../records/workspace.mjs';
import { screenedDocuments } from './full-text-documents.mjs';
import { projectLink, tell } from './inbox.mjs';
import { every } from '../records/pace.mjs';
import { papersOf, setJobResults } from './papers.mjs';
import { decidedRecords, submissionOf } from './submissions.mjs';

// Progress frames a run sends between starting and finishing.
const PROGRESS_STEPS = 6;
const nowIso = () => new Date().toISOString();

const stageOf = (job) => job.abstract_screening_job ?? job.full_text_screening_job;
const fullText = (job) => job.job_type === 'full_text_screening';
const totalOf = (job) => (fullText(job) ? stageOf(job).total_pdfs : stageOf(job).total_papers) ?? 0;

function setProcessed(job, n) {
  if (fullText(job)) stageOf(job).processed_pdfs = n;
  else stageOf(job).processed_papers = n;
}
const processedOf = (job) => (fullText(job) ? stageOf(job).processed_pdfs : stageOf(job).processed_papers) ?? 0;

/** Moves a queued job to running: the first `progress` frame. */
export function startRunning(ctx, job, processed = 0) {
  const total = totalOf(job);
  job.status = 'running';
  job.started_at = job.last_run_at = job.updated_at = nowIso();
  setProcessed(job, Math.min(processed, total));
  ctx.live?.push({ type: 'progress', data: { job_id: job.id, processed: processedOf(job), total }, sub: ctx.sub });
}

const labelOf = (job) => (fullText(job) ? 'Full-text screening' : 'Abstract screening');
const plural = (n, word) => `${n.toLocaleString('en-US')} ${word}${n === 1 ? '' : 's'}`;

/** Finishes a running job: its results from what it was sent, the counts, the notice and the frame. */
export function finish(ctx, job) {
  const stage = stageOf(job);
  const total = totalOf(job);
  const submitted = submissionOf(job);
  let included;
  const criteriaFields = submitted
    ? {
        research_question: submitted.criteria.research_question,
        raw_inclusion_criteria: submitted.criteria.inclusion_criteria.join('\n'),
        raw_exclusion_criteria: submitted.criteria.exclusion_criteria.join('\n'),
      }
    : {};
  if (fullText(job)) {
    const docs = screenedDocuments(job, submitted);
    setFullTextDocuments(job, docs);
    included = docs.filter((d) => d.decision === 'include').length;
    Object.assign(stage, { processed_pdfs: docs.length, total_pdfs: docs.length, included_count: included, pdfs_available: docs.filter((d) => d.pdf_available).length, ...criteriaFields });
  } else {
    // Complete first, so a project without records of its own lists all its papers.
    job.status = 'complete';
    const papers = submitted?.records ? decidedRecords(submitted) : papersOf(ctx.record, job);
    setJobResults(ctx.record, job.id, papers);
    included = papers.filter((p) => p.decision === 'include').length;
    Object.assign(stage, {
      processed_papers: papers.length,
      total_papers: papers.length,
      included_count: included,
      excluded_count: papers.length - included,
      workload_reduction: papers.length ? (papers.length - included) / papers.length : null,
      ...criteriaFields,
      ...(submitted?.records
        ? {
            duplicates_removed: submitted.duplicatesRemoved,
            records_missing_fields: submitted.missingFields,
            has_skipped_records: submitted.skipped.length > 0,
          }
        : {}),
    });
    job.included_count = included;
  }
  job.status = 'complete';
  job.completed_at = job.updated_at = nowIso();
  const title = stage.review_title ?? null;
  ctx.live?.push({ type: 'job_complete', data: { job_id: job.id, review_title: title, total_papers: total }, sub: ctx.sub });
  tell(ctx.record, ctx.live, ctx.sub, {
    kind: 'job_complete',
    title: `${labelOf(job)} finished${title ? `: ${title}` : ''}`,
    body: `${plural(total, fullText(job) ? 'PDF' : 'record')} screened: ${included.toLocaleString('en-US')} included, ${(total - included).toLocaleString('en-US')} excluded.`,
    link: projectLink(job.id, fullText(job) ? 'full-text' : null),
    job_id: job.id,
  });
}

/** Runs a queued job on the stand-in's pace until it is complete, unless held by hand. */
export function runScreening(ctx, job) {
  const { state, sub, record } = ctx;
  const version = job.run_version ?? 1;
  const mine = () =>
    state.records.get(sub) === record && workspaceOf(record).jobs.includes(job) && (job.run_version ?? 1) === version;
  every(state.pace, () => {
    if (!mine()) return false;
    if (job.status === 'pending') {
      startRunning(ctx, job);
      return true;
    }
    if (job.status !== 'running') return false;
    const total = totalOf(job);
    const next = Math.min(total, processedOf(job) + Math.max(1, Math.ceil(total / PROGRESS_STEPS)));
    if (processedOf(job) >= total) {
      finish(ctx, job);
      return false;
    }
    setProcessed(job, next);
    job.updated_at = nowIso();
    ctx.live?.push({ type: 'progress', data: { job_id: job.id, processed: next, total }, sub });
    return true;
  });
}
