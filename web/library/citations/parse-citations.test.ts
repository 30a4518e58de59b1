import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

import { NOT_NBIB } from './nbib';
import { CSV_NEEDS_TITLE, NO_TITLES, NOT_CSL_JSON, TEXT_TOO_LONG, TOO_MANY_RECORDS, UNKNOWN_FORMAT, parseCitations } from './parse-citations';

const samples = join(dirname(fileURLToPath(import.meta.url)), '../../public/example_files');

const csl = (records: unknown) => JSON.stringify(records);

function bibEntries(count: number, titled = (_: number) => true): string {
  return Array.from({ length: count }, (_, i) => (titled(i) ? `@article{k${i}, title = {Paper ${i}}, year = {2001}}` : `@article{k${i}, year = {2001}}`)).join('\n');
}

describe('refusals', () => {
  it.each([
    ['a text one character over 10 MB', 'refs.csv', `title\n${'x'.repeat(10_485_761 - 6)}`, TEXT_TOO_LONG],
    ['an unknown extension', 'refs.txt', 'title\nA', UNKNOWN_FORMAT],
    ['a name ending in a dot', 'refs.', 'title\nA', UNKNOWN_FORMAT],
    ['CSL-JSON that is an object', 'refs.json', csl({ title: 'A' }), NOT_CSL_JSON],
    ['CSL-JSON with a null element', 'refs.json', csl([{ title: 'A' }, null]), NOT_CSL_JSON],
    ['CSL-JSON with a number', 'refs.json', csl([{ title: 'A' }, 42]), NOT_CSL_JSON],
    ['CSL-JSON with a nested list', 'refs.json', csl([[{ title: 'A' }]]), NOT_CSL_JSON],
    ['a CSV without a title column', 'refs.csv', 'name,author\nA,B\n', CSV_NEEDS_TITLE],
    ['a CSV row with too few cells', 'refs.csv', 'title,author,year\nA,B,2001\nC\n', 'CSV: Too few fields: expected 3 fields but parsed 1'],
    ['a CSV with an unclosed quote', 'refs.csv', 'title,year\n"A,2001\n', 'CSV: Quoted field unterminated'],
    ['an NBIB stray line', 'refs.nbib', 'PMID- 1\nTI  - A\nnot a tag line\n', NOT_NBIB],
    ['an NBIB continuation before any tag', 'refs.nbib', '   indented\nPMID- 1\n', NOT_NBIB],
    ['records none of which has a title', 'refs.json', csl([{ author: 'A' }, { title: '  ' }]), NO_TITLES],
    ['an empty CSL-JSON list', 'refs.json', '[]', NO_TITLES],
    ['BibTeX citation-js cannot read', 'refs.bib', 'not bibtex at all', NO_TITLES],
  ])('%s', (_, name, text, message) => {
    expect(() => parseCitations(name, text)).toThrow(new Error(message));
  });

  it('shows its errors as "Error: " and the message, the NBIB one with the typographic apostrophe', () => {
    let shown = '';
    try {
      parseCitations('pubmed.nbib', 'hello');
    } catch (error) {
      shown = String(error);
    }
    expect(shown).toBe('Error: This is not a PubMed NBIB export. Export citations using PubMed\u2019s citation manager format.');
  });

  it('passes a JSON syntax error on with its own kind', () => {
    expect(() => parseCitations('refs.json', '[{"title": "A"')).toThrow(SyntaxError);
  });

  it('accepts exactly 10 MB of text', () => {
    const text = `title\nA\n${' '.repeat(10_485_760 - 8)}`;
    expect(text.length).toBe(10_485_760);
    expect(parseCitations('refs.csv', text).references).toHaveLength(1);
  });

  it('refuses 10,001 records even when most have no title, and takes 10,000', () => {
    const rows = (n: number) => `title,year\nOnly titled one,2001\n${',2001\n'.repeat(n - 1)}`;
    expect(() => parseCitations('refs.csv', rows(10_001))).toThrow(new Error(TOO_MANY_RECORDS));
    expect(parseCitations('refs.csv', rows(10_000))).toMatchObject({ skipped: 9_999 });
  });
});

describe('format by extension', () => {
  const bib = '@article{a, title = {One}, year = {1999}}';

  it.each(['refs.BIB', 'bib', 'my.refs.bib', 'BIB'])('%s is read as BibTeX', (name) => {
    expect(parseCitations(name, bib).references.map((r) => r.title)).toEqual(['One']);
  });

  it('ignores one leading byte-order mark', () => {
    expect(parseCitations('refs.csv', '\uFEFFtitle,year\nA,2001\n').references[0]).toMatchObject({ title: 'A', year: '2001' });
    expect(parseCitations('refs.bib', `\uFEFF${bib}`).references).toHaveLength(1);
  });
});

describe('CSV', () => {
  it('trims and lower-cases header names, skips blank lines and keeps other columns in citation_json', () => {
    const text = ' Title ,AUTHOR, Year ,Notes\r\n"Sleep, and light",Okafor,2021,first\r\n\r\n   \r\nSecond,,1999,\r\n';
    const { references, skipped } = parseCitations('refs.csv', text);
    expect(skipped).toBe(0);
    expect(references.map(({ title, authors, year }) => ({ title, authors, year }))).toEqual([
      { title: 'Sleep, and light', authors: 'Okafor', year: '2021' },
      { title: 'Second', authors: '', year: '1999' },
    ]);
    expect(JSON.parse(references[0]!.citation_json)).toEqual({ title: 'Sleep, and light', author: 'Okafor', year: '2021', notes: 'first' });
  });

  it('prefers an authors column to an author column and reads every named column', () => {
    const text = 'title,authors,author,doi,abstract,journal,url\nT,"Smith, J; Doe, A",ignored,10.1/x,Abs,Jour,https://e.org/t\n';
    expect(parseCitations('refs.csv', text).references[0]).toMatchObject({
      title: 'T',
      authors: 'Smith, J; Doe, A',
      doi: '10.1/x',
      abstract_text: 'Abs',
      journal: 'Jour',
      url: 'https://e.org/t',
    });
  });

  it('reads a file of the title column alone', () => {
    expect(parseCitations('titles.csv', 'title\nFirst\nSecond\n').references.map((r) => r.title)).toEqual(['First', 'Second']);
  });

  it('counts rows with an empty title as skipped', () => {
    expect(parseCitations('refs.csv', 'title,year\nA,1\n,2\n  ,3\n')).toMatchObject({ skipped: 2, references: [{ title: 'A' }] });
  });
});

describe('mapping a record', () => {
  it('reads authors, the issued year, and DOI, URL and container title in either spelling', () => {
    const [first, second] = parseCitations(
      'refs.json',
      csl([
        {
          title: 'A',
          author: [{ family: 'Smith', given: 'Jane' }, { literal: 'WHO' }, 'Plain Text Person', { given: 'Only' }],
          issued: { 'date-parts': [[2019, 5]] },
          DOI: ' 10.1/A ',
          doi: '10.1/ignored',
          URL: 'https://a.example/',
          'container-title': 'Journal <i>A</i>',
        },
        { title: 'B', authors: 'Doe, J', author: 'ignored', year: 2004, issued: { 'date-parts': 'no' }, doi: '10.1/b', url: 'u', journal: 'J &amp; B' },
      ]),
    ).references;
    expect(first).toMatchObject({
      authors: 'Smith, Jane; WHO; Plain Text Person; Only',
      year: '2019',
      doi: '10.1/A',
      url: 'https://a.example/',
      journal: 'Journal A',
    });
    expect(second).toMatchObject({ authors: 'Doe, J', year: '2004', doi: '10.1/b', url: 'u', journal: 'J & B' });
  });

  it('takes the plain author when authors is empty, and empties values that are not text or number', () => {
    const [reference] = parseCitations('refs.json', csl([{ title: 'A', authors: ' ', author: 'Lee, K', year: null, DOI: ['10.1/x'], abstract: { text: 'x' } }])).references;
    expect(reference).toMatchObject({ authors: 'Lee, K', year: '', doi: '', abstract_text: '' });
  });

  it.each([
    ['real markup loses its tags', 'The <i>E. coli</i> <B>genome</B> <span class="x">x<sup>2</sup></span>', 'The E. coli genome x2'],
    ['markup written as entities stays readable', 'The &lt;i&gt;E. coli&lt;/i&gt; genome', 'The <i>E. coli</i> genome'],
    ['entities are decoded in order, each once', 'R&amp;D &quot;x&quot; &#39;y&#39; &amp;lt;', 'R&D "x" \'y\' <'],
    ['other tags stay', 'a <em>b</em> <sub >c</sub>', 'a <em>b</em> c'],
  ])('cleans titles and abstracts: %s', (_, raw, clean) => {
    const [reference] = parseCitations('refs.json', csl([{ title: raw, abstract: raw }])).references;
    expect(reference?.title).toBe(clean);
    expect(reference?.abstract_text).toBe(clean);
  });

  it('skips a title that is only markup or white space inside markup', () => {
    expect(parseCitations('refs.json', csl([{ title: 'Kept' }, { title: '<i></i>' }, { title: '<b> </b>' }]))).toMatchObject({
      skipped: 2,
      references: [{ title: 'Kept' }],
    });
  });

  it('keeps 10 of 12 BibTeX records when 2 have no title, in file order', () => {
    const result = parseCitations(
      'refs.bib',
      bibEntries(12, (i) => i !== 3 && i !== 7),
    );
    expect(result.skipped).toBe(2);
    expect(result.references.map((r) => r.title)).toEqual([0, 1, 2, 4, 5, 6, 8, 9, 10, 11].map((i) => `Paper ${i}`));
  });

  it('reads a BibTeX file with starred commands, which citation-js alone refuses whole', () => {
    const text = '@article{a, title = {The \\enquote*{series} field}, author = {Doe, Jane}}\n@article{b, title = {Plain}}';
    const { references } = parseCitations('refs.bib', text);
    expect(references.map((r) => r.authors)).toEqual(['Doe, Jane', '']);
    expect(references[0]?.title).toContain('series');
  });

  it('keeps every key of the record in citation_json except the parser bookkeeping', () => {
    const [bib] = parseCitations('refs.bib', '@article{key1, title = {T}, note = {N}, keywords = {k1, k2}}').references;
    const record = JSON.parse(bib!.citation_json);
    expect(record).not.toHaveProperty('_graph');
    expect(record).toMatchObject({ id: 'key1', title: 'T', note: 'N' });

    const original = { title: 'T', custom: { nested: [1, 2] }, _graph: [{ type: 'x' }], 'x-extra': null };
    const [json] = parseCitations('refs.json', csl([original])).references;
    expect(json!.citation_json).toBe(JSON.stringify({ title: 'T', custom: { nested: [1, 2] }, 'x-extra': null }));
  });
});

describe('NBIB', () => {
  it('starts a new record at a second PMID without a blank line, joins continuations and takes the DOI', () => {
    const text = [
      'PMID- 111',
      'TI  - A long title that',
      '      goes on here.',
      'FAU - Smith, Jane',
      'FAU - Doe, Alex',
      'AU  - Smith J',
      'DP  - 2020 Jan 5',
      'AID - S0000-1(20)1 [pii]',
      'AID - 10.1/x [doi]',
      'JT  - Journal Full',
      'TA  - J Full',
      'PMID- 222',
      'TI  - Second',
      'AU  - Roe R',
      'DP  - Spring 1998-1999',
      'LID - 10.2/Y [DOI]',
      'TA  - J Abbr',
      'VI  - 4',
      'IP  - 2',
      'PG  - 10-12',
      '',
    ].join('\r\n');
    const { references } = parseCitations('pubmed.nbib', text);
    expect(references.map(({ citation_json: _, ...r }) => r)).toEqual([
      { title: 'A long title that goes on here.', authors: 'Smith, Jane; Doe, Alex', year: '2020', doi: '10.1/x', abstract_text: '', journal: 'Journal Full', url: '' },
      { title: 'Second', authors: 'Roe R', year: '1998', doi: '10.2/Y', abstract_text: '', journal: 'J Abbr', url: '' },
    ]);
    const second = JSON.parse(references[1]!.citation_json);
    expect(Object.keys(second)).toEqual(['title', 'author', 'year', 'abstract', 'journal', 'PMID', 'DOI', 'volume', 'issue', 'page', 'source_fields']);
    expect(second).toMatchObject({ PMID: '222', volume: '4', issue: '2', page: '10-12' });
    expect(second.source_fields).toEqual({
      PMID: ['222'],
      TI: ['Second'],
      AU: ['Roe R'],
      DP: ['Spring 1998-1999'],
      LID: ['10.2/Y [DOI]'],
      TA: ['J Abbr'],
      VI: ['4'],
      IP: ['2'],
      PG: ['10-12'],
    });
  });

  it('reads tags with and without padding, joins repeated tags and finishes records at blank lines', () => {
    const text = 'PMID-1\nTI - One\nAB  - First part.\nAB  - Second part.\n   \nOWN - NLM\nTI  - Two\n\n\n';
    const { references } = parseCitations('x.nbib', text);
    expect(references.map((r) => [r.title, r.abstract_text])).toEqual([
      ['One', 'First part. Second part.'],
      ['Two', ''],
    ]);
  });
});

describe('BibTeX fields beyond the classic set', () => {
  it('keeps the abstract and the keywords', () => {
    const [reference] = parseCitations('refs.bib', '@article{k, title = {T}, abstract = {An abstract.}, keywords = {a, b}}').references;
    expect(reference?.abstract_text).toBe('An abstract.');
    expect(JSON.parse(reference?.citation_json ?? '{}')).toHaveProperty('keyword');
  });
});

describe('NBIB values', () => {
  it('keeps a line separator inside a value instead of refusing the file', () => {
    const [reference] = parseCitations('refs.nbib', 'PMID- 1\nTI  - First\u2028second\n').references;
    expect(reference?.title).toBe('First\u2028second');
  });
});

describe('the served sample files', () => {
  it.each([
    ['example.csv', 3],
    ['example.bib', 2],
    ['example.ris', 2],
    ['example.nbib', 2],
  ])('%s: CRLF, no byte-order mark, %i titled records', (name, count) => {
    const text = readFileSync(join(samples, name), 'utf8');
    expect(text.startsWith('\uFEFF')).toBe(false);
    expect(text.replaceAll('\r\n', '')).not.toContain('\n');
    const { references, skipped } = parseCitations(name, text);
    expect(skipped).toBe(0);
    expect(references).toHaveLength(count);
    for (const reference of references) {
      expect(reference.title).not.toBe('');
      expect(reference.authors).not.toBe('');
      expect(reference.year).toMatch(/^\d{4}$/);
      expect(reference.doi).toMatch(/^10\./);
      // Every sample record carries an abstract, BibTeX included.
      expect(reference.abstract_text).not.toBe('');
    }
  });

  it('the CSV has the header title, abstract, author, year, doi', () => {
    expect(readFileSync(join(samples, 'example.csv'), 'utf8').split('\r\n')[0]).toBe('title,abstract,author,year,doi');
  });
});
