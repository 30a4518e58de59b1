import { describe, expect, it } from 'vitest';

import { bucketButtons, exportPlan, foundIdsLines, tableRow, titleCell, type PlanInput } from './export-model';

const base: PlanInput = { bucket: 'all', format: 'csv', reviewTitle: 'Sleep & Memory', pinned: null, usePinned: false, wholeReview: false, excludedIds: [], selectedIds: [] };
const pinned = { run_version: 1, totals: { all: 118, included: 29, excluded: 89 } };

describe('which request an export makes', () => {
  it.each([
    ['a bucket is a GET of its decision', { bucket: 'include' }, { kind: 'current', decision: 'include', fallbackName: 'sleep-memory-include.csv' }],
    [
      'papers chosen on three pages go as one list',
      { bucket: 'selected', selectedIds: ['p1', 'p30', 'p77'] },
      { kind: 'current', decision: 'all', includeIds: ['p1', 'p30', 'p77'], fallbackName: 'sleep-memory-selected.csv' },
    ],
    [
      'the whole review with un-chosen papers sends them',
      { bucket: 'selected', wholeReview: true, excludedIds: ['p2'] },
      { kind: 'current', decision: 'all', excludeIds: ['p2'], fallbackName: 'sleep-memory-selected.csv' },
    ],
    [
      'the whole review with nothing un-chosen is a GET of all',
      { bucket: 'selected', wholeReview: true },
      { kind: 'current', decision: 'all', fallbackName: 'sleep-memory-selected.csv' },
    ],
    [
      'the pinned run, when chosen, exports that run',
      { bucket: 'exclude', format: 'ris', pinned, usePinned: true },
      { kind: 'run', runVersion: 1, decision: 'exclude', fallbackName: 'sleep-memory-run-1-exclude.ris' },
    ],
    ['a pinned run not chosen changes nothing', { bucket: 'all', pinned }, { kind: 'current', decision: 'all', fallbackName: 'sleep-memory-all.csv' }],
    ['a punctuation title names the file results', { reviewTitle: '?!…', format: 'csv' }, { kind: 'current', decision: 'all', fallbackName: 'results-all.csv' }],
  ] as const)('%s', (_, change, plan) => {
    expect(exportPlan({ ...base, ...change } as PlanInput)).toEqual(plan);
  });
});

describe('the bucket buttons', () => {
  const totals = { all: 120, included: 34, excluded: 86 };
  it('count the current run, and the pinned run when it is chosen, with Selected off then', () => {
    expect(bucketButtons(totals, pinned, false, 3).map((b) => [b.label, b.disabled])).toEqual([
      ['Included (34)', false],
      ['Excluded (86)', false],
      ['All (120)', false],
      ['Selected (3)', false],
    ]);
    expect(bucketButtons(totals, pinned, true, 3).map((b) => [b.label, b.disabled])).toEqual([
      ['Included (29)', false],
      ['Excluded (89)', false],
      ['All (118)', false],
      ['Selected (3)', true],
    ]);
  });

  it('are off for empty buckets and an empty selection', () => {
    expect(bucketButtons({ all: 0, included: 0, excluded: 0 }, null, false, 0).every((b) => b.disabled)).toBe(true);
    expect(bucketButtons({ all: 1234, included: 1234, excluded: 0 }, null, false, 0).map((b) => b.label)[0]).toBe('Included (1,234)');
  });
});

describe('table rows', () => {
  it.each([
    [{ id: '1', title: 'Naps', retraction: { kind: 'expression_of_concern' } }, '[Expression of concern] Naps'],
    [{ id: '1', title: 'Naps', retraction: { kind: 'correction' } }, '[Corrected] Naps'],
    [{ id: '1', title: 'Naps', retraction: { kind: 'something new' } }, '[Retracted] Naps'],
    [{ id: '1', title: null, retraction: null }, ''],
  ])('%o is titled %j', (paper, title) => {
    expect(titleCell(paper)).toBe(title);
  });

  it('keys rows by the paper id as text and keeps the abstract for the detail', () => {
    const row = tableRow({ id: 7 as unknown as string, title: 'T', abstract: 'A', decision: 'include', auto_label: 'Fits', reasoning: 'R' });
    expect(row).toEqual({ __id: '7', Title: 'T', Abstract: 'A', Decision: 'include', 'Main reason': 'Fits', Reasoning: 'R' });
  });

  it('lists found identifiers DOI first with their distinct sources', () => {
    expect(foundIdsLines({ pmid: { value: '123', source: 'pubmed' }, doi: { value: '10.1/x', source: 'crossref' } })).toEqual({
      head: 'ID found by title match · Crossref, PubMed',
      lines: ['DOI (found): 10.1/x', 'PMID (found): 123'],
    });
    expect(foundIdsLines({ doi: { value: '10.1/x', source: 'europepmc' }, pmid: { value: '9', source: 'europepmc' } })?.head).toBe('ID found by title match · europepmc');
    expect(foundIdsLines({ doi: { value: '' } })).toBeNull();
    expect(foundIdsLines(null)).toBeNull();
  });
});
