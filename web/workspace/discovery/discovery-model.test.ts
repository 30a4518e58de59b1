import { describe, expect, it } from 'vitest';

import {
  adverseCell,
  authorLine,
  bannerFigures,
  costCredits,
  costLabel,
  dialogDerived,
  deeperNote,
  exportChoice,
  exportJobs,
  exportTarget,
  firstThree,
  harvestProgress,
  mergePage,
  papersReady,
  recordKey,
  safeHttpsUrl,
  searchBody,
  setDetail,
  sourceCountsByKind,
  timePhrase,
  trialDisplayQuery,
  trialQuery,
  EMPTY_FILTERS,
  type DialogState,
  type DiscoverySource,
  type SearchForm,
} from './discovery-model';

const SOURCES: DiscoverySource[] = [
  { name: 'pubmed', label: 'PubMed', domain: 'papers', configured: true },
  { name: 'openalex', label: 'OpenAlex', domain: 'papers', configured: true },
  { name: 'ppubs', label: 'USPTO', domain: 'patents', configured: true },
  { name: 'epo_ops', label: 'EPO', domain: 'patents', configured: true },
  { name: 'tmsearch', label: 'USPTO', domain: 'trademarks', configured: false },
];
const form = (over: Partial<SearchForm> = {}): SearchForm => ({
  mode: 'normal',
  question: '',
  chosenKinds: ['papers', 'patents', 'trademarks'],
  sources: SOURCES,
  chosenSources: [],
  perSourceQueries: {},
  ...over,
});

describe('what a search may send', () => {
  it.each([
    ['one character', form({ question: ' a ' }), false],
    ['two characters', form({ question: 'ab' }), true],
    ['no kind chosen', form({ question: 'heart failure', chosenKinds: [] }), false],
    ['advanced with ticked but blank fields', form({ mode: 'advanced', chosenSources: ['pubmed'], perSourceQueries: { pubmed: '  ' } }), false],
    ['advanced with one written query', form({ mode: 'advanced', chosenSources: ['pubmed', 'openalex'], perSourceQueries: { openalex: 'x' } }), true],
    ['advanced query only in a switched-off kind', form({ mode: 'advanced', chosenKinds: ['papers'], chosenSources: ['ppubs'], perSourceQueries: { ppubs: 'x' } }), false],
  ])('%s', (_, f, ready) => {
    expect(papersReady(f)).toBe(ready);
  });

  it('leaves blank fields out in advanced mode and cuts the shown query', () => {
    const long = 'x'.repeat(100);
    const body = searchBody(form({ mode: 'advanced', chosenSources: ['pubmed', 'openalex'], perSourceQueries: { pubmed: ' ', openalex: ` ${long} ` } }));
    expect(body.source_queries).toEqual({ openalex: long });
    expect(body.query).toBe(long.slice(0, 80));
    expect(body.sources).toEqual(['pubmed', 'openalex']);
  });

  it('sends no per-source queries in normal mode, even when some were filled from an answer', () => {
    const body = searchBody(form({ question: ' statins ', chosenSources: ['pubmed'], perSourceQueries: { pubmed: 'statins[tiab]' } }));
    expect(body).toEqual({ query: 'statins', domains: ['papers', 'patents', 'trademarks'], offset: 0, results_per_source: 25, sources: ['pubmed'], mode: 'normal' });
    expect('source_queries' in body).toBe(false);
  });

  it('keeps ticks of a switched-off kind but neither sends nor counts them', () => {
    const f = form({ question: 'ab', chosenKinds: ['papers'], chosenSources: ['pubmed', 'ppubs', 'epo_ops'] });
    expect(searchBody(f).sources).toEqual(['pubmed']);
    expect(sourceCountsByKind(f)).toEqual({ papers: 1 });
    expect(f.chosenSources).toContain('ppubs');
    expect(sourceCountsByKind(form({ chosenKinds: ['papers', 'patents'] }))).toEqual({ papers: 2, patents: 2 });
  });

  it.each([
    [false, true, 'Uses 1 credit'],
    [true, false, 'Uses 1 credit'],
    [true, true, 'Uses 2 credits'],
    [false, false, 'Uses 1 credit'],
  ])('cost with papers %s and trials %s', (p, t, label) => {
    expect(costLabel(costCredits(p, t))).toBe(label);
  });
});

describe('records', () => {
  it.each([
    [{ publication_number: 'US 2020/123 A1', doi: 'd', url: 'u' }, 'US 2020/123 A1'],
    [{ serial_number: '9001', url: 'u' }, '9001'],
    [{ nct_id: 'NCT00000001' }, 'NCT00000001'],
    [{ doi: '10.1/x', url: 'u' }, '10.1/x'],
    [{ doi: '', url: 'https://x.org/a' }, 'https://x.org/a'],
  ])('key of %j', (record, key) => {
    expect(recordKey(record)).toBe(key);
  });

  it.each([
    ['https://x.org/a', 'https://x.org/a'],
    ['javascript:alert(1)', null],
    ['JaVaScRiPt:alert(1)', null],
    [' javascript:alert(1)', null],
    [' https://x.org/a', null],
    ['http://x.org', null],
    ['data:text/html,x', null],
    ['/a', null],
    ['', null],
    [null, null],
  ])('link target of %j', (value, href) => {
    expect(safeHttpsUrl(value)).toBe(href);
  });

  it.each([
    [['A', 'B', 'C', 'D', 'E'], 'A, B, C, D et al.'],
    [['A', 'B', 'C', 'D'], 'A, B, C, D'],
    [[], ''],
  ])('authors %j', (authors, line) => expect(authorLine(authors)).toBe(line));

  it.each([
    [['a', 'b', 'c', 'd', 'e'], 'a, b, c +2 more'],
    [['a', 'b', 'c'], 'a, b, c'],
  ])('conditions %j', (items, line) => expect(firstThree(items)).toBe(line));

  it.each([
    [{ affected: 0, at_risk: 12 }, '0/12'],
    [{ affected: 3, at_risk: null }, '3/?'],
    [{ affected: null, at_risk: 7 }, '?/7'],
    [{ affected: null, at_risk: null }, '–'],
    [undefined, '–'],
  ])('adverse-event cell %j', (stat, text) => expect(adverseCell(stat)).toBe(text));

  it('ends a kind when a later page only repeats what is loaded', () => {
    const loaded = [{ doi: 'a' }, { doi: 'b' }];
    expect(mergePage(loaded, [{ doi: 'b' }, { doi: 'a' }])).toEqual({ records: loaded, exhausted: true });
    expect(mergePage(loaded, [])).toEqual({ records: loaded, exhausted: true });
    expect(mergePage(loaded, [{ doi: 'a' }, { doi: 'c' }, { doi: 'c' }])).toEqual({ records: [...loaded, { doi: 'c' }], exhausted: false });
  });
});

const dialog = (over: Partial<DialogState> = {}): DialogState => ({
  available: ['papers', 'patents', 'trademarks'],
  chosen: ['papers', 'patents', 'trademarks'],
  scope: 'loaded',
  target: 1000,
  format: 'csv',
  narrowFor: {},
  fullFor: {},
  loaded: {},
  selected: {},
  sourceCounts: {},
  ...over,
});

describe('export dialog', () => {
  it.each([
    [
      '50 patents with claims',
      dialog({ available: ['patents'], chosen: ['patents'], loaded: { patents: 50 }, ...setDetail({ narrowFor: {}, fullFor: {} }, 'patents', 'full') }),
      'about 32 seconds',
      true,
    ],
    ['20 full trademarks', dialog({ available: ['trademarks'], chosen: ['trademarks'], loaded: { trademarks: 20 }, fullFor: { trademarks: true } }), 'about 61 seconds', true],
    ['100 full trademarks', dialog({ available: ['trademarks'], chosen: ['trademarks'], loaded: { trademarks: 100 }, fullFor: { trademarks: true } }), 'about 5 minutes', true],
    [
      '5 selected of 40 full trademarks',
      dialog({ available: ['trademarks'], chosen: ['trademarks'], loaded: { trademarks: 40 }, selected: { trademarks: 5 }, fullFor: { trademarks: true } }),
      'about 15 seconds',
      false,
    ],
  ])('%s', (_, state, phrase, background) => {
    const d = dialogDerived(state);
    expect(timePhrase(d.seconds)).toBe(phrase);
    expect(d.background).toBe(background);
  });

  it('offers RIS for papers only and brings it back once patents are unticked', () => {
    const ris = dialog({ chosen: ['papers', 'patents'], format: 'ris' });
    expect(dialogDerived(ris)).toMatchObject({ papersOnly: false, format: 'csv' });
    expect(dialogDerived({ ...ris, chosen: ['papers'] })).toMatchObject({ papersOnly: true, format: 'ris' });
  });

  it('counts every patent office towards the ceiling of a deeper export', () => {
    const d = dialogDerived(dialog({ chosen: ['papers', 'patents'], scope: 'deeper', sourceCounts: { papers: 4, patents: 2 } }));
    expect(d.ceiling).toBe(3000);
    expect(deeperNote('patents', 1000, d.sourcesOf('patents'))).toBe('Up to 1,000 from each of the 2 patent offices, since one covers the US and the other is international.');
    expect(deeperNote('papers', 1000, 4)).toBe('1,000 research papers, split about evenly across the 4 databases that hold them.');
    expect(deeperNote('trademarks', 500, 1)).toBe('500 trademarks from the one database that holds them.');
  });

  it('carries a narrow patent as claims too, and no full text outside CSV', () => {
    const flags = setDetail({ narrowFor: {}, fullFor: {} }, 'patents', 'narrow');
    expect(flags).toEqual({ narrowFor: { patents: true }, fullFor: { patents: true } });
    const choice = exportChoice(dialog({ chosen: ['papers', 'patents'], ...flags }));
    expect(choice).toMatchObject({
      domains: ['papers', 'patents'],
      abstractsOnly: true,
      abstractsOnlyFor: { papers: false, patents: true },
      fullText: true,
      fullTextFor: { papers: false, patents: true },
    });
    const trademark = setDetail({ narrowFor: {}, fullFor: {} }, 'trademarks', 'narrow');
    expect(trademark.fullFor.trademarks).toBe(false);
  });

  it.each([
    ['', 1000],
    ['abc', 1000],
    [0, 1],
    [25_000, 10_000],
    [2500, 2500],
  ])('target from %j', (value, target) => expect(exportTarget(value)).toBe(target));
});

describe('export jobs', () => {
  it('sums a job and names the sources that stopped at their limit', () => {
    const figures = bannerFigures({
      job_id: 'j',
      status: 'complete',
      exports: [
        {
          id: 'a',
          status: 'complete',
          domain: 'papers',
          records_collected: 300,
          target_records: 500,
          source_report: [
            { provider: 'pubmed', records: 200, stopped_because: 'ceiling' },
            { provider: 'openalex', records: 100, stopped_because: 'target' },
          ],
        },
        {
          id: 'b',
          status: 'complete',
          domain: 'patents',
          records_collected: 200,
          target_records: 500,
          source_report: [{ provider: 'epo_ops', records: 200, stopped_because: 'ceiling' }],
        },
      ],
    });
    expect(figures).toMatchObject({ collected: 500, wanted: 1000, percent: 50 });
    expect(figures.ceilings.map((r) => `${r.provider} stopped at ${r.records}`)).toEqual(['pubmed stopped at 200', 'epo_ops stopped at 200']);
    expect(bannerFigures({ job_id: 'j', status: 'pending', exports: [] }).percent).toBe(0);
  });

  it('shows a running patent harvest against its per-office ceiling', () => {
    const p = harvestProgress(
      {
        id: 'h',
        status: 'running',
        domain: 'patents',
        records_collected: 1000,
        target_records: 1000,
        records_ceiling: 2000,
        source_report: [{ provider: 'ppubs', records: 1000, stopped_because: null }],
      },
      1000,
    );
    expect(p.percent).toBe(50);
    expect(p.text).toBe(
      '1,000 of 2,000 collected — 1,000 from each patent office, searched separately because they barely overlap. This count is before duplicates are removed, so it drops when the harvest finishes.',
    );
    const reading = harvestProgress(
      {
        id: 'h',
        status: 'running',
        domain: 'patents',
        include_full_text: true,
        records_collected: 30,
        target_records: 50,
        source_report: [{ provider: 'ppubs', records: 60, stopped_because: 'complete' }],
      },
      60,
    );
    expect(reading).toEqual({ percent: 50, text: 'Searching is finished. Now reading the full text of each record, 30 of 60 so far.' });
  });

  it('lists a job that is both own and shared once, newest first, exports only', () => {
    const mine = [
      { id: 'a', job_type: 'discovery_export', status: 'complete', updated_at: '2026-12-01T00:00:00Z' },
      { id: 's', job_type: 'abstract_screening', status: 'complete', updated_at: '2026-12-09T00:00:00Z' },
    ];
    const shared = [
      { id: 'a', job_type: 'discovery_export', status: 'complete', updated_at: '2026-12-01T00:00:00Z' },
      { id: 'b', job_type: 'discovery_export', status: 'running', created_at: '2026-12-05T00:00:00Z' },
    ];
    expect(exportJobs(mine, shared).map((j) => j.id)).toEqual(['b', 'a']);
  });
});

describe('trials query', () => {
  it('reads NCT numbers anywhere and upper-cases them', () => {
    const f = { ...EMPTY_FILTERS, nct_ids: 'nct00347360, NCT01234567x' };
    expect(trialQuery(f)).toEqual({ nct_ids: ['NCT00347360', 'NCT01234567'] });
    expect(trialDisplayQuery(f)).toBe('NCT00347360 NCT01234567');
  });

  it.each([
    ['a status alone', { ...EMPTY_FILTERS, status: ['RECRUITING'] }, { status: ['RECRUITING'] }, 'clinical trials'],
    [
      'fields in display order',
      { ...EMPTY_FILTERS, location: ' Oslo ', condition: 'asthma', sponsor: 'Acme' },
      { condition: 'asthma', sponsor: 'Acme', location: 'Oslo' },
      'asthma Acme Oslo',
    ],
    ['a nine-digit number is no NCT id', { ...EMPTY_FILTERS, nct_ids: 'NCT123456789' }, {}, 'clinical trials'],
  ])('%s', (_, f, query, display) => {
    expect(trialQuery(f)).toEqual(query);
    expect(trialDisplayQuery(f)).toBe(display);
  });

  it('sends a long condition whole but names the search with 80 characters', () => {
    const condition = 'c'.repeat(100);
    const f = { ...EMPTY_FILTERS, condition };
    expect(trialQuery(f).condition).toBe(condition);
    expect(trialDisplayQuery(f)).toHaveLength(80);
  });
});
