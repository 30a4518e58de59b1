// The documents of each full-text screening: the PDFs it read with their decisions, made on
// first use for a seeded project so they agree with its counts, or set by a finished run.
import { CRITERIA } from './run-history.mjs';
import { setExclusionReason } from './exclusion-reasons.mjs';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const iso = (ms) => new Date(ms).toISOString();

// The seeded documents' exclusions name the run's outcome criterion, as their reasoning does.
const OUTCOME_CRITERION = CRITERIA.inclusion[2];

export const FILE_STEMS = [
  'Andersen 2019 spindle density RCT', 'Baptiste 2021 slow-wave stimulation', 'Chen 2018 overnight consolidation', 'Dimitrov 2020 closed-loop audio',
  'Eriksen 2022 ageing and spindles', 'Fujita 2017 napping and recall', 'Garcia 2023 targeted memory reactivation', 'Hassan 2016 polysomnography cohort',
  'Ivanova 2021 spindle coupling', 'Jensen 2019 insomnia CBT', 'Kowalski 2020 zolpidem crossover', 'Laurent 2018 procedural learning',
  'Moreau 2022 adolescent sleep', 'Nakamura 2017 EEG hd-montage', 'Okafor 2023 shift workers', 'Petrov 2019 declarative memory',
];

/** Documents of a seeded full-text screening, agreeing with its counts. */
export function seededDocuments(j, now) {
  const stage = j.full_text_screening_job;
  if (!stage) return [];
  const total = stage.total_pdfs ?? 0;
  const included = stage.included_count ?? 0;
  const stored = stage.pdfs_available ?? 0;
  const deleteAfter = stage.pdfs_expire_at ?? iso(now + 5 * DAY);
  return Array.from({ length: total }, (_, i) => {
    const include = i < included;
    const failed = !include && i === total - 1 && total > 20;
    return setExclusionReason({
      id: `${j.id.slice(-4)}-d${String(i + 1).padStart(3, '0')}`,
      original_filename: `${FILE_STEMS[i % FILE_STEMS.length]}${i >= FILE_STEMS.length ? ` (${Math.floor(i / FILE_STEMS.length) + 1})` : ''}.pdf`,
      size_bytes: 400_000 + ((i * 7919) % 2_600_000),
      n_pages: 6 + ((i * 5) % 14),
      screening_status: failed ? 'failed' : 'complete',
      decision: include || failed ? 'include' : 'exclude',
      reasoning: include
        ? 'Randomised adults, spindle density by polysomnography and a next-morning recall outcome: meets every inclusion criterion.'
        : failed
          ? null
          : 'Questionnaire-only sleep measures; no objective spindle data, so the outcome criterion is not met.',
      error_message: failed ? 'The PDF is password-protected.' : null,
      screened_at: iso(now - 2 * DAY + i * 60_000),
      pdf_available: i < stored,
      delete_after: i < stored ? deleteAfter : null,
      found_ids: i % 3 === 0 ? { doi: { value: `10.1093/sleep/zsa${100 + i}` }, pmid: { value: String(31000000 + i) } } : null,
      retraction: null,
    }, include || failed ? null : `Not met: ${OUTCOME_CRITERION}`);
  });
}

const documents = new WeakMap();

/** A full-text screening's documents; the data extraction starts from them. */
export function fullTextDocuments(j) {
  if (!documents.has(j)) documents.set(j, seededDocuments(j, Date.now()));
  return documents.get(j);
}

/** Replaces a full-text screening's documents (a finished run, a test control). */
export function setFullTextDocuments(j, docs) {
  documents.set(j, docs);
}
