// A rerun keeps the run it replaces among the project's saved runs, with that run's own counts.
import { fullTextDocuments } from '../records/full-text-documents.mjs';
import { savedRuns } from '../records/run-history.mjs';
import { papersOf } from './papers.mjs';
import { submissionOf } from './submissions.mjs';

const lines = (text) => (typeof text === 'string' && text !== '' ? text.split('\n') : []);

export function archiveRun(ownerRecord, job) {
  const version = job.run_version ?? 1;
  const runs = savedRuns(job);
  if (runs.some((r) => r.run_version === version)) return;
  const decided = job.job_type === 'full_text_screening' ? fullTextDocuments(job) : papersOf(ownerRecord, job);
  const included = decided.filter((p) => p.decision === 'include').length;
  const stage = job.abstract_screening_job ?? job.full_text_screening_job ?? {};
  const criteria = submissionOf(job)?.criteria;
  runs.push({
    run_version: version,
    total: decided.length,
    included_count: included,
    excluded_count: decided.length - included,
    workload_reduction: decided.length ? (decided.length - included) / decided.length : null,
    research_question: criteria?.research_question ?? stage.research_question ?? '',
    inclusion_criteria: criteria?.inclusion_criteria ?? lines(stage.raw_inclusion_criteria),
    exclusion_criteria: criteria?.exclusion_criteria ?? lines(stage.raw_exclusion_criteria),
    started_at: job.started_at ?? null,
    completed_at: job.completed_at ?? null,
    run_by_name: job.run_by_name ?? null,
    run_by_email: job.run_by_email ?? null,
    pipeline_version: job.pipeline_version ?? null,
    has_document_links: job.job_type === 'full_text_screening',
    _records: decided.length,
  });
}
