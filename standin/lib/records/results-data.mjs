// The papers of the seeded screening projects: 120 per project, 34 included, the excluded ones
// spread over 21 main reasons, three included papers with retraction notices. Deterministic, so
// tests and links can name papers.
import { RESULTS_COUNTS } from './results-counts.mjs';

export const REASONS = [
  'Wrong population', 'Wrong intervention', 'Wrong comparator', 'Wrong outcome', 'Not a randomised trial',
  'Conference abstract only', 'Animal study', 'Protocol without results', 'Duplicate publication', 'Review article',
  'Case report', 'Qualitative study only', 'Outside the age range', 'Follow-up too short', 'Not in English',
  'Retracted before screening', 'Crossover without washout', 'Pilot with fewer than ten participants',
  'Secondary analysis of an included trial', 'Editorial or letter', 'Excluded',
];

// 86 excluded papers over the 21 reasons, largest first, the unrecorded ones last.
const REASON_COUNTS = [14, 11, 9, 8, 7, 6, 5, 4, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2];

const TOPICS = [
  'Sleep hygiene lessons in secondary schools', 'A school start time change and adolescent sleep', 'Screen curfews and sleep onset',
  'Parent-set bedtimes and weekday sleep duration', 'Mindfulness before bed for teenagers', 'Sleep education delivered by text message',
  'Morning light and circadian phase in adolescents', 'Caffeine and energy drinks in high-school students', 'Sport schedules and sleep debt',
  'Cognitive behavioural therapy for insomnia in youth', 'Weekend catch-up sleep and mood', 'Melatonin use without prescription',
];
const ACUPUNCTURE_TOPICS = [
  'Acupuncture versus sham for episodic migraine', 'Electroacupuncture and monthly migraine days', 'Acupuncture added to topiramate',
  'Needling depth and headache frequency', 'Acupuncture in menstrual migraine', 'Cost of acupuncture courses in primary care',
  'Acupuncture and triptan use', 'Auricular acupressure for migraine prevention', 'Acupuncture for chronic migraine with medication overuse',
  'Long-term follow-up after acupuncture for migraine', 'Placebo response in sham needling trials', 'Acupuncture in adolescents with migraine',
];
const AUTHORS = [['Okafor N', 'Lindqvist E'], ['Haddad R'], ['Moreau C', 'Patel S', 'Ito K'], ['Nguyen T', 'Brennan L'], ['Silva M'], ['Kowalski A', 'Reyes P']];
const JOURNALS = ['Sleep Medicine', 'J Adolesc Health', 'Pediatrics', 'Sleep Health', 'BMC Public Health'];

/** Ids of the included papers that carry notices, with their notice. */
export const FLAGGED = Object.freeze({
  p4: { kind: 'retraction', date: '2024-03-05T23:30:00-05:00', notice_doi: '10.5555/sleep.notice.3', reason: 'Data fabrication', source: 'pubmed', detected_at: '2026-11-30T08:00:00Z' },
  p8: { kind: 'withdrawal', date: '2025-06-12', notice_doi: null, reason: 'Withdrawn.', source: 'retractionwatch', detected_at: '2026-12-07T08:00:00Z' },
  p15: { kind: 'expression_of_concern', date: null, notice_doi: '10.5555/sleep.notice.12', reason: 'Concerns about the randomisation', source: 'retractionwatch', detected_at: '2026-12-14T08:00:00Z' },
});

function reasonOf(excludedIndex) {
  let left = excludedIndex;
  for (let r = 0; r < REASON_COUNTS.length; r += 1) {
    if (left < REASON_COUNTS[r]) return REASONS[r];
    left -= REASON_COUNTS[r];
  }
  return 'Excluded';
}

/** The papers of a seeded project; its title picks the topics. */
export function seededPapers(review = '', count = RESULTS_COUNTS.total, includedCount = RESULTS_COUNTS.included) {
  const topics = /acupunct/i.test(review) ? ACUPUNCTURE_TOPICS : TOPICS;
  // Included papers are spread through the list: every few rows, until the count is reached.
  const step = count / Math.max(1, includedCount);
  const includedAt = new Set(Array.from({ length: includedCount }, (_, k) => Math.floor(k * step)));
  let excludedSeen = 0;
  return Array.from({ length: count }, (_, i) => {
    const id = `p${i + 1}`;
    const include = includedAt.has(i);
    const topic = topics[i % topics.length];
    // The reasons are spread through the list rather than in runs.
    const reason = include ? 'Meets all criteria' : reasonOf((excludedSeen++ * 37) % RESULTS_COUNTS.excluded);
    const noDoi = i % 9 === 4;
    const year = 2014 + (i % 12);
    return {
      id,
      title: `${topic}${i >= topics.length ? `: cohort ${i + 1}` : ''}`,
      authors: AUTHORS[i % AUTHORS.length],
      abstract: `${topic}. ${60 + (i * 7) % 400} participants were followed for ${4 + (i % 20)} weeks; outcomes were collected by diaries and validated scales.`,
      doi: noDoi ? '' : `10.5555/sleep.${year}.${String(i + 1).padStart(4, '0')}`,
      pmid: noDoi ? '' : String(34000000 + i * 13),
      year: String(year),
      journal: JOURNALS[i % JOURNALS.length],
      decision: include ? 'include' : 'exclude',
      auto_label: reason,
      reasoning: include
        ? `A randomised trial in the review's population that reports a patient-reported outcome; meets every inclusion criterion.`
        : i % 11 === 10
          ? ''
          : `${reason}: the record does not meet the criteria for this review.`,
      retraction: FLAGGED[id] ? { kind: FLAGGED[id].kind } : null,
      found_ids: noDoi ? { doi: { value: `10.5555/found.${i + 1}`, source: 'crossref' }, pmid: { value: String(35000000 + i), source: 'pubmed' } } : null,
    };
  });
}

/** The retraction items the service reports for a seeded project. */
export function seededRetractions(papers) {
  return papers
    .filter((p) => FLAGGED[p.id])
    .map((p) => ({
      id: p.id,
      title: p.title,
      doi: p.doi || null,
      retraction: { ...FLAGGED[p.id], identifier: p.doi ? { type: 'doi', value: p.doi, guessed: p.id === 'p15' } : null },
    }));
}
