import { describe, expect, it } from 'vitest';

import { assistBody, blockWidth, canGenerate, countsOf, databasesDescription, gauge, refineFailure, type SearchAssistResult } from './search-assist-model';

const pubmed = (count: number | null, extra = {}): SearchAssistResult => ({ pubmed: { count, ...extra }, baseline: { count: 9000 } });

describe('Search Assist', () => {
  it.each([
    ['123456789', false, false],
    ['1234567890', false, true],
    ['1234567890', true, false],
    ['  12345678  ', false, false],
  ])('question %j busy %s can generate: %s', (q, busy, ok) => expect(canGenerate(q, busy)).toBe(ok));

  it.each([
    [1200, 'Target is ~500 — try Narrow.'],
    [240, 'Target is ~500 — try Broaden.'],
    [251, 'Close to your target of ~500.'],
    [1000, 'Close to your target of ~500.'],
  ])('PubMed count %d against a target of 500', (count, advice) => {
    expect(gauge(pubmed(count), 500, null).advice).toBe(advice);
  });

  it('falls back to the baseline when PubMed failed', () => {
    const g = gauge({ pubmed: { count: 10, error: 'E-utilities down' }, baseline: { count: 3400 } }, null, null);
    expect(g).toMatchObject({ source: 'baseline', count: 3400, label: 'works', hint: 'All disciplines · title, abstract & full text', advice: null });
    expect(gauge({ pubmed: null, baseline: null }, 500, null)).toMatchObject({ count: null, label: 'in PubMed', hint: 'PubMed is not part of this strategy', advice: null });
    expect(gauge({ pubmed: { count: null, error: 'x' }, baseline: { count: null, error: 'slow' } }, null, null).hint).toBe('slow');
  });

  it('measures a change against the same source before the refinement', () => {
    const before = countsOf(pubmed(1200));
    expect(gauge(pubmed(800), null, before).change).toBe(-400);
    expect(gauge(pubmed(1200), null, before).change).toBeNull();
    expect(gauge(pubmed(800), null, null).change).toBeNull();
  });

  it('draws blocks only when two of them have a count', () => {
    const one = pubmed(5, {
      blocks: [
        { label: 'A', query: 'a', count: 5 },
        { label: 'B', query: 'b', count: null },
      ],
    });
    expect(gauge(one, null, null).blocks).toBeNull();
    const blocks = [
      { label: 'A', query: 'a', count: 50 },
      { label: 'B', query: 'b', count: 200 },
    ];
    expect(gauge(pubmed(5, { blocks }), null, null).blocks).toHaveLength(2);
    expect(blockWidth(50, blocks)).toBe(25);
    expect(blockWidth(null, [{ label: 'A', query: '', count: 0 }])).toBe(0);
  });

  it('sends the previous result exactly as received when refining', () => {
    const previous: SearchAssistResult = { interpreted_question: 'q', extra_field: { nested: [1, 2] }, pubmed: { count: 3 } };
    const form = { question: ' telehealth rehab ', strings: ['a'], databases: ['Embase'], target: 500, note: '  drop Quest ' };
    expect(assistBody(form, { kind: 'narrow', previous })).toEqual({
      research_question: 'telehealth rehab',
      existing_search_strings: ['a'],
      databases: ['Embase'],
      target_results: 500,
      refine: 'narrow',
      previous_result: previous,
      refine_instruction: 'drop Quest',
    });
    expect(assistBody({ ...form, note: ' ' }, { kind: 'broaden', previous })).not.toHaveProperty('refine_instruction');
    expect(assistBody(form)).not.toHaveProperty('refine');
  });

  it.each([
    ['broaden', "Couldn't broaden the strategy. Your previous result is unchanged."],
    [null, "Couldn't generate a search strategy. Please try again."],
  ] as const)('failure text after %s', (kind, text) => expect(refineFailure(kind)).toBe(text));

  it.each([
    [0, 'Leave empty and the ones that suit your question are chosen for you.'],
    [1, 'Only these will be used.'],
    [3, 'Only these 3 will be used.'],
  ])('database description for %d', (n, text) => expect(databasesDescription(n)).toBe(text));
});
