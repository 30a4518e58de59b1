import { describe, expect, it } from 'vitest';

import { ApiError } from '../../../../shell/kit/api/client';
import type { Monitor } from '../monitor-records';
import {
  applyQuickAnswer,
  canAskQuick,
  effectiveSources,
  emptyEntry,
  keyMaker,
  loadSearches,
  namesLine,
  previewLines,
  quickError,
  requestForm,
  searchProblem,
  testForm,
  withSources,
  type SearchEntry,
} from './search-model';

const LIT = ['pubmed', 'europepmc', 'preprints', 'crossref', 'openalex'];
const entry = (fields: Partial<SearchEntry> = {}): SearchEntry => ({ ...emptyEntry('d1'), ...fields });

describe('search problems', () => {
  it.each([
    ['2,000 characters', entry({ terms: 'x'.repeat(2000) }), ['pubmed'], null],
    ['2,001 characters', entry({ terms: 'x'.repeat(2001) }), ['pubmed'], 'Keep this under 2,000 characters.'],
    ['blank terms, no source', entry({ terms: '   ' }), [], null],
    ['no source reached', entry({ terms: 'a', sources: ['crossref'] }), ['pubmed'], 'Pick at least one source.'],
    ['a long wording', entry({ terms: 'a', custom: true, perSource: { pubmed: 'y'.repeat(2001) } }), ['pubmed'], 'Keep each wording under 2,000 characters.'],
    ['a long wording while custom is off', entry({ terms: 'a', perSource: { pubmed: 'y'.repeat(2001) } }), ['pubmed'], null],
  ])('%s', (_name, e, chosen, problem) => {
    expect(searchProblem(e, chosen)).toBe(problem);
  });
});

describe('sources of a search', () => {
  it('unticking and reticking Crossref restores it in each search that listed it and in those following the monitor', () => {
    const listed = entry({ terms: 'a', sources: ['pubmed', 'crossref'] });
    const follows = entry({ terms: 'b', sources: null });
    const without = ['pubmed', 'europepmc'];
    expect(effectiveSources(listed, without)).toEqual(['pubmed']);
    expect(effectiveSources(follows, without)).toEqual(['pubmed', 'europepmc']);
    const again = ['pubmed', 'europepmc', 'crossref'];
    expect(effectiveSources(listed, again)).toEqual(['pubmed', 'crossref']);
    expect(effectiveSources(follows, again)).toEqual(again);
  });

  it('selecting every chosen source makes the search follow the monitor again', () => {
    const chosen = ['pubmed', 'crossref'];
    expect(withSources(entry({ sources: ['pubmed'] }), ['crossref', 'pubmed'], chosen).sources).toBeNull();
    expect(withSources(entry(), ['crossref'], chosen).sources).toEqual(['crossref']);
  });

  it('loads saved searches, following the monitor when they list exactly its sources', () => {
    const monitor = {
      id: 'm',
      sources: ['pubmed', 'crossref', 'clinicaltrials'],
      searches: [
        { id: 'a', terms: 'one', sources: ['crossref', 'pubmed'], per_source: { pubmed: '', crossref: 'one (cr)' } },
        { id: 'b', terms: 'two', sources: ['pubmed'], per_source: {} },
      ],
    } as Monitor;
    const [a, b] = loadSearches(monitor, LIT, keyMaker());
    expect(a).toMatchObject({ key: 'd1', id: 'a', sources: null, custom: true, perSource: { crossref: 'one (cr)' } });
    expect(b).toMatchObject({ key: 'd2', id: 'b', sources: ['pubmed'], custom: false });
    const single = loadSearches({ id: 'm', sources: ['europepmc'], query: 'old text', searches: [] } as Monitor, LIT, keyMaker());
    expect(single).toEqual([{ key: 'd1', terms: 'old text', sources: ['europepmc'], custom: false, perSource: {} }]);
  });
});

describe('the request form', () => {
  it('drops blank searches, lists sources and sends only wordings that differ from the terms', () => {
    const form = requestForm(
      [
        entry({ id: 'keep', terms: '  metformin  ', custom: true, perSource: { pubmed: 'metformin', crossref: ' metformin lactic ' } }),
        entry({ key: 'd2', terms: '   ' }),
        entry({ key: 'd3', terms: 'second', custom: true, perSource: { pubmed: '   ' } }),
      ],
      ['pubmed', 'crossref'],
    );
    expect(form).toEqual([
      { id: 'keep', terms: 'metformin', sources: ['pubmed', 'crossref'], per_source: { crossref: 'metformin lactic' } },
      { terms: 'second', sources: ['pubmed', 'crossref'] },
    ]);
    expect(testForm(form).map((s) => s.id)).toEqual(['keep', 's2']);
  });

  it('a blank second search does not count in "Search {n}" of the test result', () => {
    const form = testForm(requestForm([entry({ terms: 'a' }), entry({ key: 'd2', terms: ' ' }), entry({ key: 'd3', terms: 'c' })], ['pubmed']));
    expect(form.map((s) => s.id)).toEqual(['s1', 's2']);
    const { lines, total } = previewLines({ by_search: { s1: { pubmed: 1200 }, s2: { pubmed: null } }, total: 1150 }, form);
    expect(lines).toEqual(['Search 1: PubMed 1,200', 'Search 2: PubMed did not answer']);
    expect(total).toBe('1,150 papers after removing duplicates');
    expect(previewLines({ counts: { pubmed: 3, crossref: 4 } }, form)).toEqual({ lines: ['PubMed 3 · Crossref 4'], total: null });
  });
});

describe('the search help', () => {
  const answer = { by_source: { pubmed: 'pm text', crossref: 'cr text', openalex: '' } };

  it('"Use this" on a PubMed-only search replaces the terms and leaves custom off', () => {
    expect(applyQuickAnswer(entry({ terms: 'old', sources: ['pubmed'] }), answer, ['pubmed', 'crossref'])).toMatchObject({ terms: 'pm text', custom: false, perSource: {} });
  });

  it('"Use this" on a search of several sources keeps the PubMed text as terms and stores each answered wording', () => {
    const next = applyQuickAnswer(entry({ terms: 'old', perSource: { openalex: 'mine' } }), answer, ['pubmed', 'crossref', 'openalex']);
    expect(next).toMatchObject({ terms: 'pm text', custom: true, perSource: { pubmed: 'pm text', crossref: 'cr text', openalex: 'mine' } });
    expect(applyQuickAnswer(entry({ terms: 'old' }), { by_source: { europepmc: 'x' } }, ['pubmed'])).toMatchObject({ terms: 'old', custom: false });
  });

  it('groups other names by source in the order they first appear', () => {
    expect(
      namesLine([
        { source: 'pubmed', name: 'one' },
        { source: 'crossref', name: 'x' },
        { source: 'pubmed', name: 'two' },
      ]),
    ).toBe('one, two (PubMed); x (Crossref)');
  });

  it.each([
    ['an empty drug and focus', '', '', false, false],
    ['a focus alone', '', 'liver', false, true],
    ['while a request runs', 'drug', '', true, false],
  ])('%s', (_name, drug, focus, running, enabled) => {
    expect(canAskQuick(entry(), ['pubmed'], drug, focus, running)).toBe(enabled);
  });

  it('a 429 asks to wait a minute; other failures give the service message', () => {
    expect(quickError(new ApiError(429, 'Slow down'))).toBe('Too many requests. Try again in a minute.');
    expect(quickError(new ApiError(500, 'Broken'))).toBe('Broken');
  });
});
