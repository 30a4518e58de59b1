import { describe, expect, it } from 'vitest';

import { quoteOf } from './quote';
import {
  EMPTY_SELECTION,
  headerBoxState,
  isSelected,
  pagerText,
  pinnedRunOf,
  recordStripParts,
  selectedCount,
  setWholeReview,
  statusLine,
  togglePaper,
  workloadText,
  type ResultsJob,
  type Selection,
} from './view-model';

const toggled = (start: Selection, ids: string[]) => ids.reduce(togglePaper, start);

describe('selection across pages and the whole review', () => {
  it('whole review with 3 of 120 un-chosen counts 117, marks it all and leaves the box indeterminate', () => {
    const s = toggled(setWholeReview(true), ['p1', 'p40', 'p99']);
    expect(selectedCount(s, 120)).toBe(117);
    expect(headerBoxState(s, 120)).toEqual({ checked: false, indeterminate: true });
    expect(pagerText(1, 25, 120, s)).toBe('Showing 1–25 of 120 · 117 (all) selected');
    expect(isSelected(s, 'p40')).toBe(false);
    expect(isSelected(s, 'p41')).toBe(true);
  });

  it.each([
    ['explicit, nothing chosen', EMPTY_SELECTION, 0, { checked: false, indeterminate: false }],
    ['explicit, two chosen', toggled(EMPTY_SELECTION, ['a', 'b']), 2, { checked: false, indeterminate: true }],
    ['explicit, chosen twice is not chosen', toggled(EMPTY_SELECTION, ['a', 'a']), 0, { checked: false, indeterminate: false }],
    ['whole review, nothing un-chosen', setWholeReview(true), 120, { checked: true, indeterminate: false }],
    ['whole review, every paper un-chosen', toggled(setWholeReview(true), ['x', 'y']), 0, { checked: false, indeterminate: false }],
  ])('%s', (_, selection, count, box) => {
    const total = selection.whole && selection.unchosen.size > 0 ? 2 : 120;
    expect(selectedCount(selection, total)).toBe(count);
    expect(headerBoxState(selection, total)).toEqual(box);
  });

  it('switching modes forgets every choice', () => {
    const chosen = toggled(EMPTY_SELECTION, ['a', 'b']);
    const whole = setWholeReview(true);
    expect(whole.chosen.size + whole.unchosen.size).toBe(0);
    const back = setWholeReview(false);
    expect(isSelected(back, 'a')).toBe(false);
    expect(isSelected(chosen, 'a')).toBe(true);
  });

  it('pages an empty project as 0–0 of 0 and counts a partial last page', () => {
    expect(pagerText(1, 0, 0, EMPTY_SELECTION)).toBe('Showing 0–0 of 0');
    expect(pagerText(5, 20, 120, toggled(EMPTY_SELECTION, ['a']))).toBe('Showing 101–120 of 120 · 1 selected');
  });
});

describe('quoting reasoning', () => {
  it.each([
    [
      { title: '', reasoning: '' },
      { label: 'Untitled', text: '(no reasoning recorded)' },
    ],
    [
      { title: '  Trial  ', decision: 'include', reasoning: '' },
      { label: 'Trial', text: 'include:' },
    ],
    [
      { title: 'T', decision: 'exclude', reasoning: ' Wrong population ' },
      { label: 'T', text: 'exclude: Wrong population' },
    ],
    [
      { title: null, decision: null, reasoning: 'Why' },
      { label: 'Untitled', text: 'Why' },
    ],
  ])('%o stages %o', (paper, quote) => {
    expect(quoteOf(paper)).toEqual(quote);
  });
});

const job = (fields: Partial<ResultsJob>): ResultsJob => ({ id: 'j', job_type: 'abstract_screening', status: 'complete', ...fields }) as ResultsJob;
const history = { abstract_screening_job: { run_history: [{ run_version: 1, total: 118, included_count: 29, excluded_count: 89 }] } };

describe('the record around the table', () => {
  it.each([
    ['pinned earlier run', { pinned_run_version: 1, run_version: 2, ...history }, { run_version: 1, totals: { all: 118, included: 29, excluded: 89 } }],
    ['pinned current run', { pinned_run_version: 2, run_version: 2, ...history }, null],
    ['pinned run 1 with no run version (1)', { pinned_run_version: 1, ...history }, null],
    ['pinned run not in the history', { pinned_run_version: 3, run_version: 4, ...history }, null],
    ['nothing pinned', { run_version: 2, ...history }, null],
  ])('%s', (_, fields, pinned) => {
    expect(pinnedRunOf(job(fields))).toEqual(pinned);
  });

  it.each([
    [{ status: 'complete', abstract_screening_job: { included_count: 1 } }, true, '1 paper made it through. Full text is ready when you are.'],
    [{ status: 'complete', group_id: 'g', abstract_screening_job: { included_count: 34 } }, true, '34 papers made it through.'],
    [{ status: 'complete', abstract_screening_job: { included_count: 1234 } }, false, '1,234 papers made it through.'],
    [{ status: 'running', abstract_screening_job: { included_count: 3 } }, true, null],
  ])('status line of %o', (fields, fullText, text) => {
    expect(statusLine(job(fields as Partial<ResultsJob>), fullText)).toBe(text);
  });

  it('writes the records strip and the workload', () => {
    expect(recordStripParts({ total_papers: 120, duplicates_removed: 1, records_missing_fields: 3 })).toEqual({
      identified: '124 records identified',
      duplicates: '1 duplicate removed',
      missing: '3 without title or abstract',
    });
    expect(recordStripParts({ total_papers: 120, duplicates_removed: 0, records_missing_fields: null })?.duplicates).toBe('0 duplicates removed');
    expect(recordStripParts({ total_papers: 120, duplicates_removed: null, records_missing_fields: null })).toBeNull();
    expect([workloadText(0.7171), workloadText(null), workloadText(1)]).toEqual(['71.7%', '—', '100.0%']);
  });
});
