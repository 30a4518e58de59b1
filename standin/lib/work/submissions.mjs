// What the user submitted for each screening: the records as sent, the criteria of the latest
// run and the counts of what was set aside before it. The results are worked out from these.
import { criteriaKey, decide } from './decide.mjs';

const submissions = new WeakMap();

const text = (list, i) => (Array.isArray(list) && typeof list[i] === 'string' ? list[i].trim() : '');

/** The records of an abstract-screening request, in the order sent. */
export function recordsOfRequest(input) {
  return input.abstracts.map((abstract, i) => {
    const authors = text(input.authors, i);
    const year = Array.isArray(input.years) ? input.years[i] : null;
    return {
      id: `r${i + 1}`,
      title: text(input.titles, i),
      abstract: typeof abstract === 'string' ? abstract : '',
      authors: authors === '' ? [] : authors.split(/;\s*/),
      doi: text(input.dois, i),
      pmid: text(input.pmids, i),
      year: year === null || year === undefined ? '' : String(year),
      journal: '',
    };
  });
}

const count = (value) => (Number.isInteger(value) && value >= 0 ? value : 0);

/** Keeps a submission for the job; `records` for abstracts, `documents` for full texts. */
export function remember(job, { records = null, documents = null, criteria, duplicates_removed, records_missing_fields, skipped_records }) {
  submissions.set(job, {
    records,
    documents,
    criteria,
    duplicatesRemoved: count(duplicates_removed),
    missingFields: count(records_missing_fields),
    skipped: Array.isArray(skipped_records) ? skipped_records : [],
    decided: null,
  });
}

export const submissionOf = (job) => submissions.get(job) ?? null;

/** A rerun decides the same records again under new criteria. */
export function rerunWith(job, criteria, fallbackRecords) {
  const s = submissionOf(job);
  if (s) {
    s.criteria = criteria;
    s.decided = null;
    return;
  }
  remember(job, { records: fallbackRecords, criteria });
}

/** Each record with its decision under the submission's criteria, worked out once per criteria. */
export function decidedRecords(s) {
  const key = criteriaKey(s.criteria);
  if (s.decided?.key !== key) {
    const papers = (s.records ?? []).map((r) => ({ ...r, ...decide(r, s.criteria), retraction: null, found_ids: null }));
    s.decided = { key, papers };
  }
  return s.decided.papers;
}
