// The records of a seeded sample project: plausible papers on the project's own subject, with
// exactly the number of included ones its job record states.
import { pick, unitOf } from './hash.mjs';

const DESIGNS = [
  'a randomised controlled trial', 'a multicentre cohort study', 'a pragmatic randomised trial', 'a systematic review and meta-analysis',
  'a prospective observational study', 'a cluster randomised trial', 'a case-control study', 'a pilot feasibility study',
  'secondary analysis of a randomised trial', 'a registry-based cohort study',
];
const SETTINGS = ['in primary care', 'in older adults', 'in a tertiary hospital', 'across five European countries', 'in a community sample', 'in routine practice', 'over two years of follow-up', 'in a low-income setting'];
const SURNAMES = ['Okafor', 'Lindqvist', 'Haddad', 'Moreau', 'Patel', 'Ito', 'Nguyen', 'Brennan', 'Silva', 'Kowalski', 'Reyes', 'Andersen', 'Chen', 'Fujita', 'Garcia', 'Hassan', 'Ivanova', 'Jensen'];
const INITIALS = ['A', 'B', 'C', 'D', 'E', 'J', 'K', 'L', 'M', 'N', 'P', 'R', 'S', 'T'];
const JOURNALS = ['BMJ Open', 'The Lancet', 'JAMA Network Open', 'BMC Medicine', 'PLOS Medicine', 'Trials', 'Cochrane Database Syst Rev', 'Ann Intern Med'];
const EXCLUDE_LABELS = ['Wrong population', 'Wrong intervention', 'Wrong outcome', 'Not a randomised trial', 'Conference abstract only', 'Review article', 'Protocol without results'];

function authorsOf(i, seed) {
  const n = pick(1, 4, seed, i, 'n');
  return Array.from({ length: n }, (_, k) => `${SURNAMES[pick(0, SURNAMES.length - 1, seed, i, k)]} ${INITIALS[pick(0, INITIALS.length - 1, seed, i, k, 'i')]}`);
}

/** `count` records about `subject`, each with an id, title, abstract, authors, journal, year and identifiers. */
export function sampleRecords(subject, count, seed = subject) {
  const topic = subject.trim() || 'Screening project';
  return Array.from({ length: count }, (_, i) => {
    const design = DESIGNS[pick(0, DESIGNS.length - 1, seed, i, 'design')];
    const setting = SETTINGS[pick(0, SETTINGS.length - 1, seed, i, 'setting')];
    const year = 2012 + pick(0, 13, seed, i, 'year');
    const n = 40 + pick(0, 900, seed, i, 'size');
    const hasDoi = unitOf(seed, i, 'doi') > 0.1;
    return {
      id: `p${i + 1}`,
      title: `${topic} ${setting}: ${design}`,
      abstract: `${topic} was studied ${setting} in ${n} participants (${design}). Outcomes were assessed at baseline and at ${pick(4, 52, seed, i, 'weeks')} weeks.`,
      authors: authorsOf(i, seed),
      journal: JOURNALS[pick(0, JOURNALS.length - 1, seed, i, 'journal')],
      year: String(year),
      doi: hasDoi ? `10.5555/${year}.${String(pick(1000, 99999, seed, i, 'doi'))}` : '',
      pmid: hasDoi ? String(30000000 + pick(0, 9_000_000, seed, i, 'pmid')) : '',
    };
  });
}

/** Papers for records with exactly `included` of them included, spread through the list. */
export function samplePapers(subject, count, included, seed = subject) {
  const step = count / Math.max(1, included);
  const includedAt = new Set(Array.from({ length: Math.min(included, count) }, (_, k) => Math.floor(k * step)));
  return sampleRecords(subject, count, seed).map((r, i) => {
    const include = includedAt.has(i);
    const label = include ? 'Meets all criteria' : EXCLUDE_LABELS[pick(0, EXCLUDE_LABELS.length - 1, seed, i, 'label')];
    return {
      ...r,
      decision: include ? 'include' : 'exclude',
      auto_label: label,
      reasoning: include ? 'Meets every inclusion criterion of the review.' : `${label}: the record does not meet the criteria for this review.`,
      retraction: null,
      found_ids: null,
    };
  });
}
