// Citation files are outside text: whatever they hold, reading one either fails with a message
// for the user or gives references with a title, and a file written from known values reads
// back to those values in every format.
import fc from 'fast-check';
import Papa from 'papaparse';
import { describe, expect, it } from 'vitest';

import { checkProperty } from '../../tests/property';

import { parseCitations } from './parse-citations';

const FORMATS = ['refs.bib', 'refs.ris', 'refs.nbib', 'refs.csv', 'refs.json'] as const;

// Text shaped like each format, so the readers get past their first line.
const fragments = fc.constantFrom(
  '@article{',
  '@book{',
  '@string{',
  '@comment{',
  'title = {',
  'author = "',
  '}',
  ',',
  '\\enquote*{',
  'TY  - JOUR\n',
  'TI  - ',
  'AU  - ',
  'ER  - \n',
  'PMID- 1\n',
  '    ',
  '\n',
  '\r\n',
  '"',
  'title,authors,year\n',
  '[{"title":',
  '\u2028',
  '\uFEFF',
);
const outsideText = fc.oneof(
  fc.string({ unit: 'binary', maxLength: 300 }),
  fc.array(fc.oneof(fragments, fc.string({ maxLength: 8 })), { maxLength: 40 }).map((parts) => parts.join('')),
);

function readOrRefuse(fileName: string, text: string) {
  try {
    return parseCitations(fileName, text);
  } catch (error) {
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).not.toBe('');
    return null;
  }
}

describe('any citation file', () => {
  it('is read into titled references or refused with a message', () => {
    checkProperty(
      fc.property(fc.constantFrom(...FORMATS), outsideText, (fileName, text) => {
        const parsed = readOrRefuse(fileName, text);
        if (parsed === null) return;
        expect(parsed.skipped).toBeGreaterThanOrEqual(0);
        for (const reference of parsed.references) {
          expect(reference.title.trim()).not.toBe('');
          for (const value of Object.values(reference)) expect(typeof value).toBe('string');
          if (reference.citation_json !== '') JSON.parse(reference.citation_json);
        }
      }),
      { numRuns: 300 },
    );
  });
});

// Words the formats carry literally: no TeX commands, quotes, delimiters or line breaks.
const word = fc.stringMatching(/^[A-Za-z0-9]{1,10}$/);
const title = fc.array(word, { minLength: 1, maxLength: 8 }).map((words) => words.join(' '));
const record = fc.record({ title, year: fc.integer({ min: 1800, max: 2100 }).map(String) });
const records = fc.array(record, { minLength: 1, maxLength: 5 });

type Written = { title: string; year: string };
const WRITERS: Record<string, (rows: Written[]) => string> = {
  'refs.bib': (rows) => rows.map((r, i) => `@article{k${i},\n  title = {${r.title}},\n  year = {${r.year}}\n}\n`).join('\n'),
  'refs.ris': (rows) => rows.map((r) => `TY  - JOUR\r\nTI  - ${r.title}\r\nPY  - ${r.year}\r\nER  - \r\n`).join('\r\n'),
  'refs.nbib': (rows) => rows.map((r, i) => `PMID- ${i + 1}\nTI  - ${r.title}\nDP  - ${r.year} Jan\n`).join('\n'),
  'refs.csv': (rows) => Papa.unparse(rows, { columns: ['title', 'year'] }),
  'refs.json': (rows) => JSON.stringify(rows.map((r) => ({ title: r.title, issued: { 'date-parts': [[Number(r.year)]] } }))),
};

describe('a file written from known values', () => {
  it.each(Object.keys(WRITERS))('reads them back from %s', (fileName) => {
    checkProperty(
      fc.property(records, (rows) => {
        const parsed = parseCitations(fileName, WRITERS[fileName]!(rows));
        expect(parsed.skipped).toBe(0);
        expect(parsed.references.map((r) => [r.title, r.year])).toEqual(rows.map((r) => [r.title, r.year]));
      }),
      { numRuns: 60 },
    );
  });
});
