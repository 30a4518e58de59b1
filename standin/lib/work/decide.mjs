// The screening decision of one record against the review's criteria: drawn from the record's
// own text and a number seeded by the record and the criteria, so a rerun with the same
// criteria agrees with the first run and changed criteria may change the answer.
import { unitOf } from './hash.mjs';

export const INCLUDED_LABEL = 'Meets all criteria';
const NO_TEXT_LABEL = 'Not enough information to decide';
// Of the records that mention every inclusion criterion, the share included.
const INCLUDE_SHARE = 0.7;

// Words of a criterion that say nothing about a record on their own.
const COMMON = new Set([
  'about', 'adult', 'adults', 'after', 'among', 'analysis', 'before', 'between', 'controlled', 'effect', 'effects', 'other',
  'outcome', 'outcomes', 'participants', 'patient', 'patients', 'people', 'randomised', 'randomized', 'report', 'reported',
  'reporting', 'reports', 'should', 'studies', 'study', 'their', 'these', 'those', 'trial', 'trials', 'using', 'which', 'within',
  'without', 'where', 'years', 'older', 'only', 'least', 'design', 'review', 'clinical',
]);

/** The telling words of a criterion: six letters or more, not among the common ones. */
function tellingWords(criterion) {
  return criterion
    .toLowerCase()
    .split(/[^a-z0-9-]+/)
    .filter((w) => w.length >= 6 && !COMMON.has(w))
    // "animals" should meet "animal": compare stems without a plural ending.
    .map((w) => w.replace(/(ies|es|s)$/, ''));
}

function mentions(text, words) {
  return words.find((w) => new RegExp(`\\b${w.replace(/[.*+?^${}()|[\]\\-]/g, '\\$&')}`, 'i').test(text)) ?? null;
}

/** A stable key of the criteria a run was made with. */
export function criteriaKey(criteria) {
  return JSON.stringify([criteria.research_question ?? '', criteria.inclusion_criteria ?? [], criteria.exclusion_criteria ?? []]);
}

/**
 * {decision, auto_label, reasoning} for a record {id, title, abstract} under criteria
 * {inclusion_criteria, exclusion_criteria, research_question}.
 */
export function decide(record, criteria) {
  const title = record.title ?? '';
  const text = `${title} ${record.abstract ?? ''}`;
  const shortTitle = title.length > 80 ? `${title.slice(0, 77)}…` : title || 'This record';
  if (text.trim() === '') {
    return { decision: 'exclude', auto_label: NO_TEXT_LABEL, reasoning: 'The record has neither a title nor an abstract to screen.' };
  }
  for (const exclusion of criteria.exclusion_criteria ?? []) {
    const word = mentions(text, tellingWords(exclusion));
    if (word) {
      return { decision: 'exclude', auto_label: exclusion, reasoning: `${shortTitle} mentions "${word}", which falls under the exclusion criterion "${exclusion}".` };
    }
  }
  const inclusion = criteria.inclusion_criteria ?? [];
  // A criterion none of whose telling words the record mentions is not met; one without such
  // words could be met by anything.
  const unmet = inclusion.filter((c) => tellingWords(c).length > 0 && !mentions(text, tellingWords(c)));
  const u = unitOf(criteriaKey(criteria), record.id, title);
  if ((unmet.length === 0 && u < INCLUDE_SHARE) || inclusion.length === 0) {
    const met = inclusion.slice(0, 3).join('; ');
    return { decision: 'include', auto_label: INCLUDED_LABEL, reasoning: met ? `${shortTitle} meets every inclusion criterion (${met}).` : `${shortTitle} meets the criteria.` };
  }
  const candidates = unmet.length > 0 ? unmet : inclusion;
  const missed = candidates[Math.floor(u * candidates.length) % candidates.length];
  return { decision: 'exclude', auto_label: `Not met: ${missed}`, reasoning: `${shortTitle} does not meet the inclusion criterion "${missed}".` };
}
