import { describe, expect, it } from 'vitest';

import { labelKey } from '../pv-model';
import { caseFromService } from './case-model';
import {
  checkOptions,
  countryOptions,
  filterChips,
  fullTextsWaiting,
  isNil,
  monitorPath,
  NO_FILTERS,
  noEventArticles,
  notReadNote,
  showInterest,
  specialOptions,
  unreadableCount,
  waitingButtonText,
  type QueueCounts,
} from './queue-model';

describe('papers the check could not use', () => {
  const failed = [{ status: 'failed' }, { status: 'failed' }, { status: 'done', n_patients: 2 }];

  it.each<[string, QueueCounts | null, number]>([
    ['the reconciliation parts win over the articles', { reconciliation: { parts: { could_not_read: 5 } } }, 5],
    ['a count of 0 told is 0, whatever failed', { reconciliation: { parts: { could_not_read: 0 } } }, 0],
    ['an older answer with the count at the top', { reconciliation: { could_not_read: 4 } }, 4],
    ['without a reconciliation the failed articles count', { reconciliation: null }, 2],
    ['before any counts the failed articles count', null, 2],
  ])('unreadable: %s', (_name, counts, expected) => {
    expect(unreadableCount(counts, failed)).toBe(expected);
  });

  it('takes screened-out papers and read ones without patients as having no adverse event', () => {
    const articles = [
      { id: 'a', status: 'screened_out', n_patients: 0 },
      { id: 'b', status: 'done', n_patients: 0 },
      { id: 'c', status: 'done' },
      { id: 'd', status: 'done', n_patients: 1 },
      { id: 'e', status: 'failed', n_patients: 0 },
    ];
    expect(noEventArticles(articles).map((a) => a.id)).toEqual(['a', 'b', 'c']);
  });

  it.each<[string, QueueCounts | null, string | null, number]>([
    ['a monitor check with papers waiting', { reconciliation: { waiting: 3 } }, 'm1', 3],
    ['an uploaded check with papers waiting', { reconciliation: { waiting: 3 } }, null, 0],
    ['a monitor check with none waiting', { reconciliation: { waiting: 0 } }, 'm1', 0],
    ['no counts yet', null, 'm1', 0],
  ])('full texts to get: %s', (_name, counts, monitorId, expected) => {
    expect(fullTextsWaiting(counts, monitorId)).toBe(expected);
  });

  it('words the waiting papers and the unread articles by number', () => {
    expect([waitingButtonText(1), waitingButtonText(1200)]).toEqual(['Get the 1 paper waiting for full text', 'Get the 1,200 papers waiting for full text']);
    expect([notReadNote(1), notReadNote(3)]).toEqual(['1 article could not be read.', '3 articles could not be read.']);
    expect(monitorPath('m 1/x')).toBe('/workspace?tab=monitors&monitor=m%201%2Fx');
  });
});

describe('the no-cases panel', () => {
  it.each<[string, QueueCounts, boolean]>([
    ['nil with three empty queues', { needs_review: 0, to_report: 0, not_reportable: 0, reconciliation: { nil: true } }, true],
    ['nil with queue counts missing', { reconciliation: { nil: true } }, true],
    ['nil but a case in a queue', { needs_review: 0, to_report: 1, not_reportable: 0, reconciliation: { nil: true } }, false],
    ['empty queues without nil', { needs_review: 0, to_report: 0, not_reportable: 0, reconciliation: { nil: false } }, false],
    ['no reconciliation', { needs_review: 0, to_report: 0, not_reportable: 0 }, false],
  ])('%s', (_name, counts, expected) => {
    expect(isNil(counts)).toBe(expected);
  });
});

describe('filter options', () => {
  it.each<[string, Parameters<typeof showInterest>[0], QueueCounts | null, boolean]>([
    ['a written standard', { interest: { standard: 'Children under 12' } }, null, true],
    ['a blank standard', { interest: { standard: '   ' } }, null, false],
    ['a rule that marks interest', { custom_checks: [{ id: 'r1', name: 'Kids', action: 'interest' }] }, null, true],
    ['counts that carry of_interest', {}, { of_interest: 0 }, true],
    ['nothing of the kind', { custom_checks: [{ id: 'r1', name: 'Kids', action: 'review' }] }, {}, false],
  ])('show interest with %s', (_name, settings, counts, expected) => {
    expect(showInterest(settings, counts)).toBe(expected);
  });

  it('offers the checks that have an id and are not report sections, by name', () => {
    const settings = {
      custom_checks: [
        { id: 'r1', name: 'Paediatric use', action: 'review' },
        { id: 'r2', name: 'Section', action: 'report_section' },
        { name: 'No id yet', action: 'tag' },
        { id: 'r3', name: ' ', action: 'tag' },
      ],
    };
    expect(checkOptions(settings)).toEqual([
      { value: 'r1', label: 'Paediatric use' },
      { value: 'r3', label: 'r3' },
    ]);
  });

  it('offers the special situations by label key, and the named countries in locale order', () => {
    const labels = {
      groups: [
        { group: 'seriousness', labels: [{ label_id: 'death', title: 'Death' }] },
        {
          group: 'special_situations',
          labels: [
            { label_id: 'pregnancy_exposure', title: 'Exposure in pregnancy' },
            { label_id: 'off_label_use', jurisdiction: 'EU', title: 'Off-label use (EU)' },
          ],
        },
      ],
    };
    expect(specialOptions(labels, labelKey)).toEqual([
      { value: 'pregnancy_exposure', label: 'Exposure in pregnancy' },
      { value: 'off_label_use:EU', label: 'Off-label use (EU)' },
    ]);
    expect(specialOptions(null, labelKey)).toEqual([]);
    expect(countryOptions([{ country: 'Spain' }, { country: null }, { country: 'Austria' }, { country: 'Spain' }, { country: '' }])).toEqual(['Austria', 'Spain']);
  });
});

describe('filter chips', () => {
  const names = { labels: new Map([['pregnancy_exposure', 'Exposure in pregnancy']]), checks: new Map([['r1', 'Paediatric use']]) };

  it('reads every filter in order, with the reviewer label for todo', () => {
    const filters = { country: 'Japan', label: 'pregnancy_exposure', check: 'r1', status: 'todo', interest: 'unknown' };
    expect(filterChips(filters, 'rash', names).map((c) => c.text)).toEqual([
      'Country: Japan',
      'Exposure in pregnancy',
      'Check: Paediatric use',
      'Of interest: Unknown',
      'Reviewer decision: Needs your review',
      'Search: rash',
    ]);
  });

  it('falls back to the keys it has no names for, and shows nothing without filters', () => {
    expect(filterChips({ ...NO_FILTERS, label: 'off_label_use:EU', check: 'r9' }, '', names).map((c) => c.text)).toEqual(['off_label_use:EU', 'Check: r9']);
    expect(filterChips(NO_FILTERS, '', names)).toEqual([]);
  });
});

describe('case ids from the service', () => {
  it.each<[string, Record<string, unknown>, { id: string; article_id: string | null } | null]>([
    ['text ids stay', { id: '7c1e-4a', article_id: 'art-1' }, { id: '7c1e-4a', article_id: 'art-1' }],
    ['number ids become text', { id: 1042, article_id: 77 }, { id: '1042', article_id: '77' }],
    ['a missing article id is none', { id: 'p1' }, { id: 'p1', article_id: null }],
    ['a record without an id is dropped', { label: 'Patient' }, null],
    ['an empty id is dropped', { id: '' }, null],
  ])('%s', (_name, raw, expected) => {
    const out = caseFromService(raw);
    expect(out === null ? null : { id: out.id, article_id: out.article_id ?? null }).toEqual(expected);
  });
});
