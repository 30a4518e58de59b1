import { describe, expect, it } from 'vitest';

import { actionLabel, filedNote, filingPlan, hasClash, judge, titleScore, verdictText, type PaperRef } from './review';

const papers: PaperRef[] = [
  { id: 'a', title: 'Spindle density and memory consolidation in older adults', doi: '10.1000/AAA', pmid: '11111' },
  { id: 'b', title: 'Another paper', doi: '10.1000/bbb', pmid: '22222' },
  { id: 'c', title: 'Three long words', doi: '', pmid: '' },
];

describe('judging a first page', () => {
  it.each([
    ['doi.org/10.1000/aaa. Spindles', 'a', { verdict: 'match', by: 'doi', paperId: 'a' }],
    ['PMID: 11111 and 10.1000/zzz', 'a', { verdict: 'match', by: 'pmid', paperId: 'a' }],
    ['https://doi.org/10.1000/BBB', 'a', { verdict: 'other', by: 'doi', paperId: 'b' }],
    ['PMID 22222', 'a', { verdict: 'other', by: 'pmid', paperId: 'b' }],
    ['spindle density memory consolidation older adults', 'a', { verdict: 'match', by: 'title', paperId: 'a' }],
    ['spindle density memory consolidation adults', 'a', { verdict: 'unsure', by: null, paperId: null }],
    ['spindle density memory consolidation older adults 10.1000/zzz', 'a', { verdict: 'unsure', by: null, paperId: null }],
    ['three long words', 'c', { verdict: 'unsure', by: null, paperId: null }],
  ])('%j against %s', (text, id, verdict) => {
    expect(
      judge(
        text,
        papers.find((p) => p.id === id)!,
        papers,
      ),
    ).toEqual(verdict);
  });

  it('scores titles by their distinct words', () => {
    expect(titleScore('alpha beta gamma delta alpha', 'ALPHA beta gamma')).toBe(0.75);
    expect(titleScore('alpha beta gamma', 'alpha beta gamma')).toBe(0);
  });

  it.each([
    [{ verdict: 'match', by: 'doi', paperId: 'a' }, 'Matched by DOI.'],
    [{ verdict: 'match', by: 'title', paperId: 'a' }, 'Matched by title.'],
    [{ verdict: 'other', by: 'pmid', paperId: 'b' }, 'This looks like a different paper (PMID).'],
    [{ verdict: 'unsure', by: null, paperId: null }, 'Could not confirm this is the right paper.'],
  ] as const)('%j reads %j', (v, text) => {
    expect(verdictText(v)).toBe(text);
  });
});

describe('filing plan', () => {
  const known = new Set(['old']);
  it.each([
    [{ kind: 'monitor', monitorId: 'm', itemId: 'i' }, 'new', known, { do: 'upload', pdfId: 'new', monitorId: 'm', itemId: 'i' }],
    [{ kind: 'collection', name: 'Pasted list' }, 'new', null, { do: 'collect', pdfId: 'new', name: 'Pasted list' }],
    [{ kind: 'library_ref', refId: 'new' }, 'new', known, { do: 'none' }],
    [{ kind: 'library_ref', refId: 'ref' }, 'new', null, { do: 'none' }],
    [{ kind: 'library_ref', refId: 'ref' }, 'old', known, { do: 'none' }],
    [{ kind: 'library_ref', refId: 'ref' }, 'new', known, { do: 'merge', pdfId: 'new', refId: 'ref' }],
  ] as const)('%j with %s', (destination, pdfId, before, plan) => {
    expect(filingPlan(destination, pdfId, before)).toEqual(plan);
  });
});

describe('the action button', () => {
  it('is blocked by two ticked entries for one paper', () => {
    expect(
      hasClash([
        { ticked: true, targetKey: 'a' },
        { ticked: false, targetKey: 'a' },
        { ticked: true, targetKey: 'b' },
      ]),
    ).toBe(false);
    expect(
      hasClash([
        { ticked: true, targetKey: 'a' },
        { ticked: true, targetKey: 'a' },
      ]),
    ).toBe(true);
  });
  it.each([
    [true, 1, 'Send 1 PDF'],
    [true, 3, 'Send 3 PDFs'],
    [false, 1, 'File 1 PDF'],
    [false, 2, 'File 2 PDFs'],
  ])('monitor %s, %i ticked: %j', (monitor, count, label) => {
    expect(actionLabel(monitor, count)).toBe(label);
  });
  it('notes what was filed and where', () => {
    expect(filedNote(1, 'Pasted list 2026-12-27', '')).toBe('1 PDF filed in “Pasted list 2026-12-27”.');
    expect(filedNote(2, '', 'Use Upload from library to screen them.')).toBe('2 PDFs filed. Use Upload from library to screen them.');
  });
});
