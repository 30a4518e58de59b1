import { describe, expect, it } from 'vitest';

import { libraryTest } from './identifiers';
import {
  citedRows,
  defaultSelection,
  leftOutNote,
  libraryRows,
  lineRows,
  monitorRows,
  NO_ID_BLOCK,
  pageWindow,
  pasteFormat,
  projectEntries,
  projectRows,
  runItems,
  selectableKeys,
  shortDate,
  type LibraryItemLike,
  type MonitorPaper,
} from './rows';

const DAY = '2026-12-27';

function item(id: string, over: Partial<LibraryItemLike> = {}): LibraryItemLike {
  return { id, title: `Title ${id}`, authors: '', year: '', doi: '', journal: '', url: '', filename: '', ...over };
}

describe('library rows', () => {
  it('lists references without a file, blocked ones last, with tidied DOIs and ids from the link', () => {
    const rows = libraryRows([
      item('none', { title: '  ' }),
      item('filed', { doi: '10.1000/f', filename: 'f.pdf' }),
      item('resolver', { doi: 'https://doi.org/10.1000/ABC).', authors: 'Ng A; Li B', journal: 'J', year: '2020' }),
      item('pubmed', { url: 'https://pubmed.ncbi.nlm.nih.gov/31415/' }),
      item('loose', { doi: '10.12/short' }),
    ]);
    expect(rows.map((r) => [r.key, r.doi, r.pmid, r.blocked])).toEqual([
      ['resolver', '10.1000/abc', '', ''],
      ['pubmed', '', '31415', ''],
      ['none', '', '', NO_ID_BLOCK],
      ['loose', '', '', NO_ID_BLOCK],
    ]);
    expect(rows[0] ?? null).toMatchObject({ meta: 'Ng A et al. · J · 2020', destination: { kind: 'library_ref', refId: 'resolver' } });
    expect(rows[2]?.title).toBe('Untitled reference');
  });
});

describe('projects', () => {
  const job = (over: Record<string, unknown>) => ({
    id: 'j',
    job_type: 'abstract_screening',
    status: 'complete',
    abstract_screening_job: { review_title: 'Nested title' },
    included_count: 3,
    completed_at: '2026-01-01T00:00:00Z',
    ...over,
  });

  it('keeps finished screenings with included papers, newest first, from a list or {jobs}', () => {
    const jobs = [
      job({ id: 'old', review_title: 'Old', completed_at: '2025-01-01' }),
      job({ id: 'new', completed_at: '2026-06-01' }),
      job({ id: 'running', status: 'running' }),
      job({ id: 'ft', job_type: 'full_text_screening' }),
      job({ id: 'none', included_count: 0 }),
      job({ id: 'bare', abstract_screening_job: null }),
      job({ id: 'undated', completed_at: undefined, review_title: '' }),
    ];
    const expected = [
      { id: 'new', title: 'Nested title', included: 3, finished: '2026-06-01' },
      { id: 'old', title: 'Old', included: 3, finished: '2025-01-01' },
      { id: 'undated', title: 'Nested title', included: 3, finished: '' },
    ];
    expect(projectEntries(jobs)).toEqual(expected);
    expect(projectEntries({ jobs })).toEqual(expected);
    expect(projectEntries(null)).toEqual([]);
  });

  it('rows: included first occurrences, found ids as fallback, library papers not preselected', () => {
    const test = libraryTest([
      { filename: 'x.pdf', doi: '10.1000/held', title: '' },
      { filename: 'y.pdf', doi: '', title: 'Four words title here' },
    ]);
    const rows = projectRows(
      [
        { id: '1', title: 'A', doi: 'doi:10.1000/A', decision: 'include', authors: ['Ng A', 'Li B'], year: 2021 },
        { id: '1', title: 'dup', doi: '10.1000/z', decision: 'include' },
        { id: '2', title: 'Excluded', doi: '10.1000/e', decision: 'exclude' },
        { id: '3', title: '', decision: 'include', found_ids: { doi: { value: '10.1000/FOUND' }, pmid: { value: ' 777 ' } } },
        { id: '4', title: 'Held', doi: '10.1000/held', decision: 'include' },
        { id: '5', title: 'four WORDS title, here', decision: 'include', pmid: '55555' },
        { id: '6', title: '', decision: 'include', pmid: '66666' },
        { id: '7', title: '', decision: 'include' },
      ],
      '  My review ',
      test,
    );
    expect(rows.map((r) => [r.key, r.title, r.doi, r.pmid, r.preticked, r.have, r.blocked])).toEqual([
      ['1', 'A', '10.1000/a', '', true, false, ''],
      ['3', '10.1000/found', '10.1000/found', '777', true, false, ''],
      ['4', 'Held', '10.1000/held', '', false, true, ''],
      ['5', 'four WORDS title, here', '', '55555', false, true, ''],
      ['6', 'PMID 66666', '', '66666', true, false, ''],
      ['7', 'Untitled paper', '', '', true, false, NO_ID_BLOCK],
    ]);
    expect(rows[0]?.meta).toBe('Ng A et al. · 2021');
    expect(rows[2]?.meta).toBe('Already in your library');
    expect(rows[0]?.destination).toEqual({ kind: 'collection', name: 'My review PDFs' });
    expect([...defaultSelection(rows)]).toEqual(['1', '3', '6']);
    expect(projectRows([{ id: '1', doi: '10.1000/a', decision: 'include' }], ' ', test)[0]?.destination).toEqual({
      kind: 'collection',
      name: 'Review PDFs',
    });
  });
});

describe('monitor rows', () => {
  const paper = (id: string, over: Partial<MonitorPaper> = {}): MonitorPaper => ({
    item_id: id,
    title: `Paper ${id}`,
    doi: `10.1000/${id}`,
    pmid: null,
    decision: 'get',
    window_start: '2026-03-02',
    window_end: '2026-03-08',
    ...over,
  });
  const papers = [
    paper('a', { journal: 'Lancet', year: '2026' }),
    paper('b', { decision: 'skip' }),
    paper('c', { decision: '', window_start: '2026-03-09', window_end: '2026-03-15' }),
    paper('d', { window_start: undefined, window_end: undefined, title: ' ', doi: null, pmid: '12345' }),
    paper('e', { decision: 'skip', window_start: '2026-02-23', window_end: '2026-03-01' }),
  ];

  it('groups by window, newest first, hides skipped papers until asked', () => {
    const hidden = monitorRows(papers, 'm1', false);
    expect(hidden.rows.map((r) => [r.key, r.group])).toEqual([
      ['c', 'Mar 9 to Mar 15'],
      ['a', 'Mar 2 to Mar 8'],
      ['d', 'Earlier'],
    ]);
    expect(hidden.skipped).toBe(2);
    expect(hidden.range).toBe('Feb 23 – Mar 15');
    expect(hidden.rows[2] ?? null).toMatchObject({ title: 'PMID 12345', doi: '', pmcid: '' });
    expect(hidden.rows[1] ?? null).toMatchObject({ meta: 'Lancet · 2026', destination: { kind: 'monitor', monitorId: 'm1', itemId: 'a' } });

    const shown = monitorRows(papers, 'm1', true);
    expect(shown.rows.map((r) => r.key)).toEqual(['c', 'a', 'b', 'e', 'd']);
    const b = shown.rows.find((r) => r.key === 'b')!;
    expect(b).toMatchObject({ skipped: true, preticked: false, meta: 'Marked skip' });
    expect([...defaultSelection(shown.rows)]).toEqual(['a', 'd']);
    expect(selectableKeys(shown.rows)).toEqual(['c', 'a', 'd']);
  });

  it.each([
    ['2026-03-04', 'Mar 4'],
    ['2026-12-31T00:00:00Z', 'Dec 31'],
    ['March 4', 'March 4'],
    ['2026-13-01', '2026-13-01'],
  ])('date %j is shown as %j', (date, shown) => {
    expect(shortDate(date)).toBe(shown);
  });

  it('reads pmcid only when present', () => {
    const rows = monitorRows([paper('p', { doi: null, pmcid: 'PMC42' }), paper('q', { doi: null })], 'm', false).rows;
    expect(rows.map((r) => [r.pmcid, r.blocked])).toEqual([
      ['PMC42', ''],
      ['', NO_ID_BLOCK],
    ]);
  });
});

describe('pasted lists', () => {
  it.each([
    ['12345', [['paste:12345', 'PMID 12345', 'PMID']], 0],
    ['1234', [], 1],
    ['10.1000/X PMID 55555', [['paste:10.1000/x', '10.1000/x', 'DOI']], 0],
    ['10.1000/x\n\n  \nhttps://doi.org/10.1000/X.', [['paste:10.1000/x', '10.1000/x', 'DOI']], 0],
    ['PMC12345\nnothing here\nor here', [['paste:PMC12345', 'PMC12345', 'PMC']], 2],
    ['https://pubmed.ncbi.nlm.nih.gov/999/', [['paste:999', 'PMID 999', 'PMID']], 0],
  ])('%j', (text, expected, leftOut) => {
    const result = lineRows(text, DAY);
    expect(result.rows.map((r) => [r.key, r.title, r.meta])).toEqual(expected);
    expect(result.leftOut).toBe(leftOut);
    for (const row of result.rows) {
      expect(row).toMatchObject({ preticked: true, destination: { kind: 'collection', name: `Pasted list ${DAY}` } });
    }
  });

  it.each([
    ['TY  - JOUR\nDO  - 10.1000/a\nER  - \n10.1000/b', 'ris'],
    ['10.1000/b\n@article{key,\n title={x}}', 'bib'],
    ['10.1000/b\n @article{x}', 'lines'],
    ['TY - JOUR', 'lines'],
  ])('format of %j is %s', (text, format) => {
    expect(pasteFormat(text)).toBe(format);
  });

  it('cited references: keys by DOI, PMCID or PMID, repeats dropped, position when none', () => {
    const rows = citedRows(
      [
        { title: ' First ', doi: 'https://doi.org/10.1000/A', url: '' },
        { title: 'Again', doi: '10.1000/a', url: '' },
        { title: '', doi: '', url: 'https://www.ncbi.nlm.nih.gov/pmc/articles/PMC777/' },
        { title: 'Loose', doi: '10.12/x', url: '' },
        { title: 'Nothing', doi: '', url: 'https://example.org' },
      ],
      DAY,
    );
    expect(rows.map((r) => [r.key, r.title, r.doi, r.pmcid, r.blocked])).toEqual([
      ['paste:10.1000/a', 'First', '10.1000/a', '', ''],
      ['paste:PMC777', 'Untitled reference', '', 'PMC777', ''],
      ['paste:10.12/x', 'Loose', '', '', NO_ID_BLOCK],
      ['paste-ref:4', 'Nothing', '', '', NO_ID_BLOCK],
    ]);
    expect(rows[0]?.meta).toBe('From your list');
  });

  it('counts the lines left out', () => {
    expect(leftOutNote(1)).toBe('1 line has no DOI or PMID and was left out.');
    expect(leftOutNote(3)).toBe('3 lines have no DOI or PMID and were left out.');
  });
});

describe('selection and pages', () => {
  it('sends the selected rows that are not blocked, in list order', () => {
    const { rows } = lineRows('10.1000/a\n10.1000/b\n10.1000/c', DAY);
    expect(runItems(rows, new Set(['paste:10.1000/c', 'paste:10.1000/a', 'gone']))).toEqual([
      { id: 'paste:10.1000/a', title: '10.1000/a', doi: '10.1000/a', pmid: '', pmcid: '' },
      { id: 'paste:10.1000/c', title: '10.1000/c', doi: '10.1000/c', pmid: '', pmcid: '' },
    ]);
  });

  it.each([
    [30, 1, '1–25 of 30', 2],
    [30, 2, '26–30 of 30', 2],
    [30, 9, '26–30 of 30', 2],
    [30, 0, '1–25 of 30', 2],
    [25, 1, '1–25 of 25', 1],
    [0, 1, '0–0 of 0', 1],
  ])('%i rows on page %i read %j', (total, page, text, pages) => {
    expect(pageWindow(total, page)).toMatchObject({ text, pages });
  });
});
