import Papa from 'papaparse';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setDownloadHandler, type DownloadRequest } from '../desktop/downloads';
import { buildCsvBlob, documentScreeningCsv, escapeCsvCell, escapeCsvRecord, exportDocumentScreeningCsv, exportFileName, fileSlug } from './export-csv';

// Blob.text() drops a leading byte-order mark, so decode the bytes keeping it.
const bytesText = async (blob: Blob) => new TextDecoder('utf-8', { ignoreBOM: true }).decode(await blob.arrayBuffer());

const readBack = async (blob: Blob) => {
  const text = await bytesText(blob);
  return { text, rows: Papa.parse<string[]>(text.replace(/^\uFEFF/, ''), { skipEmptyLines: true }).data };
};

describe('escapeCsvCell', () => {
  it.each([
    ['=SUM(A1)', "'=SUM(A1)"],
    ['-5', "'-5"],
    ['+1', "'+1"],
    ['@x', "'@x"],
    ['\tlead', "'\tlead"],
    ['\rlead', "'\rlead"],
    ['a=b', 'a=b'],
    ['', ''],
    [5, 5],
    [-5, -5],
    [null, ''],
    [undefined, ''],
    [true, 'true'],
    [['=x'], '["=x"]'],
    [{ a: 1 }, '{"a":1}'],
  ])('%j gives %j', (value, expected) => {
    expect(escapeCsvCell(value)).toBe(expected);
  });

  it('guards values that only become formulas once made text', () => {
    expect(escapeCsvCell(BigInt(-5))).toBe("'-5");
    expect(escapeCsvCell({ toString: () => '=cmd', toJSON: () => undefined })).toBe("'=cmd");
    expect(escapeCsvCell(new Date('2026-03-05T00:00:00Z'))).toBe('2026-03-05T00:00:00.000Z');
    expect(escapeCsvRecord({ a: '=1', b: 2 })).toEqual({ a: "'=1", b: 2 });
  });
});

describe('buildCsvBlob', () => {
  it('reads back with every cell guarded and quoted, header included, behind a byte-order mark', async () => {
    const blob = buildCsvBlob(
      ['=cmd', 'name', 'n'],
      [
        { '=cmd': '@SUM(1)', name: 'plain, with "quotes"', n: 3 },
        { '=cmd': 'ok', name: '-2', extra: 'dropped' },
      ],
    );
    expect(blob.type).toBe('text/csv;charset=utf-8;');
    const { text, rows } = await readBack(blob);
    expect(text.charCodeAt(0)).toBe(0xfeff);
    expect(text.split('\r\n')[0]).toBe(`\uFEFF"'=cmd","name","n"`);
    expect(rows).toEqual([
      ["'=cmd", 'name', 'n'],
      ["'@SUM(1)", 'plain, with "quotes"', '3'],
      ['ok', "'-2", ''],
    ]);
  });
});

describe('file names', () => {
  it.each([
    ['  My Review: 2026!  ', 'my-review-2026'],
    ['!!!', 'results'],
    ['', 'results'],
    ['Ünïcode  Study', 'n-code-study'],
    ['already-fine', 'already-fine'],
  ])('fileSlug(%j) is %j', (name, slug) => {
    expect(fileSlug(name)).toBe(slug);
  });

  const day = new Date('2026-03-05T23:30:00Z');
  it.each([
    ['review.ris', true, 'folvendrix-export-2026-03-05.ris'],
    ['.hidden', true, 'folvendrix-export-2026-03-05.csv'],
    ['no-extension', true, 'folvendrix-export-2026-03-05.csv'],
    ['a.b.xlsx', true, 'folvendrix-export-2026-03-05.xlsx'],
    ['review.ris', false, 'review.ris'],
    ['.hidden', false, '.hidden'],
  ])('exportFileName(%j, %j) is %j', (name, phi, expected) => {
    expect(exportFileName(name, phi, day)).toBe(expected);
  });
});

describe('document screening export', () => {
  afterEach(() => setDownloadHandler(null));

  it('writes the columns in order, Yes/No for the file, empty cells for gaps, guarded values', () => {
    const text = documentScreeningCsv([
      {
        original_filename: '=evil.pdf',
        size_bytes: 1200,
        screening_status: 'done',
        decision: 'include',
        reasoning: 'Fits, mostly',
        screened_at: '2026-03-05T10:00:00Z',
        pdf_available: true,
        delete_after: '2026-04-05',
        found_ids: { doi: { value: '10.1/x' }, pmid: { value: 123 } },
      },
      { original_filename: 'b.pdf', pdf_available: false, found_ids: null },
    ]);
    const rows = Papa.parse<string[]>(text, { skipEmptyLines: true }).data;
    expect(rows).toEqual([
      ['Filename', 'Size Bytes', 'Screening Status', 'Decision', 'Reasoning', 'Error', 'Screened At', 'PDF Available', 'PDF Available Until', 'DOI (found)', 'PMID (found)'],
      ["'=evil.pdf", '1200', 'done', 'include', 'Fits, mostly', '', '2026-03-05T10:00:00Z', 'Yes', '2026-04-05', '10.1/x', '123'],
      ['b.pdf', '', '', '', '', '', '', 'No', '', '', ''],
    ]);
    // Quoted only where CSV needs it.
    expect(text.split('\r\n')[1]).toContain(',"Fits, mostly",');
    expect(text.split('\r\n')[2]).toBe('b.pdf,,,,,,,No,,,');
  });

  it('saves under the base name, or the neutral name when it holds patient data', async () => {
    const saved: DownloadRequest[] = [];
    setDownloadHandler(async (request) => {
      saved.push(request);
      return true;
    });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-05T12:00:00Z'));
    try {
      await exportDocumentScreeningCsv([{ original_filename: 'a.pdf' }], 'my-review', false);
      await exportDocumentScreeningCsv([{ original_filename: 'a.pdf' }], 'my-review', true);
    } finally {
      vi.useRealTimers();
    }
    expect(saved.map((s) => s.fileName)).toEqual(['my-review.csv', 'folvendrix-export-2026-03-05.csv']);
    const text = await bytesText(saved[0]!.blob);
    expect(text.startsWith('\uFEFFFilename,')).toBe(true);
  });
});
