// The screened papers of each abstract screening, kept per owner: set by a finished run (or a
// test control), else worked out from the job: the records it was sent, decided as far as the
// run has got, or for a seeded sample project papers on its subject that match its counts.
import { seededPapers } from '../records/results-data.mjs';
import { SEEDED } from '../records/workspace.mjs';
import { samplePapers } from './sample-records.mjs';
import { decidedRecords, submissionOf } from './submissions.mjs';

const FULLY_SEEDED = new Set([SEEDED.resultsOwner, SEEDED.resultsEditor, SEEDED.resultsCommenter, SEEDED.resultsViewer]);
const stores = new WeakMap();

function storeOf(ownerRecord) {
  let store = stores.get(ownerRecord);
  if (!store) {
    store = new Map();
    stores.set(ownerRecord, store);
  }
  return store;
}

export function setJobResults(ownerRecord, jobId, papers) {
  storeOf(ownerRecord).set(jobId, papers);
}

export function clearJobResults(ownerRecord, jobId) {
  if (jobId === undefined) stores.delete(ownerRecord);
  else storeOf(ownerRecord).delete(jobId);
}

export const storedPapers = (ownerRecord, jobId) => storeOf(ownerRecord).get(jobId) ?? null;

export function papersOf(ownerRecord, job) {
  const store = storeOf(ownerRecord);
  if (store.has(job.id)) return store.get(job.id);
  const submitted = submissionOf(job);
  if (submitted?.records) {
    const all = decidedRecords(submitted);
    if (job.status === 'complete') return all;
    return all.slice(0, job.abstract_screening_job?.processed_papers ?? 0);
  }
  const stage = job.abstract_screening_job ?? {};
  const made = FULLY_SEEDED.has(job.id)
    ? seededPapers(stage.review_title ?? '')
    : samplePapers(stage.review_title ?? job.review_title ?? '', stage.processed_papers ?? 0, Math.max(0, Number(job.included_count ?? 0)), job.id);
  store.set(job.id, made);
  return made;
}
