// The documents of a full-text screening once it has read them: the PDFs the user uploaded,
// by their own file names and sizes, each decided against the run's criteria.
import { fullTextDocuments } from '../records/full-text-documents.mjs';
import { setExclusionReason } from '../records/exclusion-reasons.mjs';
import { decide } from './decide.mjs';

const DAY = 24 * 3_600_000;
const KEPT_DAYS = 7;

/** A readable title from a file name: no extension, separators as spaces. */
const titleOf = (filename) => filename.replace(/\.[a-z0-9]+$/i, '').replace(/[_-]+/g, ' ').trim();

export function screenedDocuments(job, submitted) {
  const now = Date.now();
  if (!submitted?.documents) {
    // A rerun of a seeded project reads the documents it already has again.
    return fullTextDocuments(job).map((d) => {
      const decided = decide({ id: d.id, title: titleOf(d.original_filename), abstract: '' }, submitted?.criteria ?? {});
      if (d.screening_status === 'failed') return d;
      return setExclusionReason({ ...d, decision: decided.decision, reasoning: decided.reasoning, screened_at: new Date(now).toISOString() }, decided.decision === 'exclude' ? decided.auto_label : null);
    });
  }
  return submitted.documents.map((doc, i) => {
    const decided = decide({ id: doc.id, title: titleOf(doc.filename), abstract: '' }, submitted.criteria);
    return setExclusionReason({
      id: doc.id,
      original_filename: doc.filename,
      size_bytes: doc.size ?? 0,
      n_pages: doc.pages ?? null,
      screening_status: 'complete',
      decision: decided.decision,
      reasoning: decided.reasoning,
      error_message: null,
      screened_at: new Date(now + i).toISOString(),
      pdf_available: true,
      delete_after: new Date(now + KEPT_DAYS * DAY).toISOString(),
      found_ids: null,
      retraction: null,
    }, decided.decision === 'exclude' ? decided.auto_label : null);
  });
}
