import { describe, expect, it } from 'vitest';

import {
  emptyUploadState,
  leadingYear,
  limitSkippedRecords,
  mergeSources,
  recordMetadata,
  removedRowIndices,
  removeSource,
  skippedRecordsCsv,
  type ParsedSource,
  type SkippedRecord,
} from './record-set';

function parsed(name: string, rows: number, skipped = 0): ParsedSource {
  return {
    source: { name, rows, dropped: skipped },
    rows: Array.from({ length: rows }, (_, i) => ({ title: `${name} row ${i + 1}` })),
    skipped: Array.from({ length: skipped }, (_, i) => ({ source_file: name, position: i + 1, reason: 'missing_abstract', title: `s${i}` })),
  };
}

describe('merging and removing sources', () => {
  const three = mergeSources(emptyUploadState, [parsed('a.ris', 3), parsed('b.ris', 5, 2), parsed('c.ris', 2)]);

  it('keeps rows source by source and names the set', () => {
    expect(three.rows).toHaveLength(10);
    expect(three.fileName).toBe('3 files');
    expect(three.numRowsDropped).toBe(2);
    expect(mergeSources(emptyUploadState, [parsed('one.ris', 1)]).fileName).toBe('one.ris');
  });

  it('removing the middle source leaves rows 1-3 and 9-10 of the former list', () => {
    const next = removeSource(three, 1);
    expect(next.rows).toEqual([...three.rows.slice(0, 3), ...three.rows.slice(8, 10)]);
    expect(next.skippedRecords).toEqual([]);
    expect(next.numRowsDropped).toBe(0);
    expect(next.fileName).toBe('2 files');
  });

  it('removing the last source gives the empty state, duplicates count included', () => {
    const one = { ...mergeSources(emptyUploadState, [parsed('a.ris', 3)]), numDuplicatesRemoved: 4 };
    expect(removeSource(one, 0)).toEqual(emptyUploadState);
  });

  it.each([
    ['after duplicate removal', { ...three, dedupeRun: true }, 0],
    ['an index past the end', three, 3],
    ['a negative index', three, -1],
  ])('changes nothing for %s', (_, state, index) => {
    expect(removeSource(state, index)).toBe(state);
  });

  it('keeps the skipped records of another file with the same count', () => {
    const two = mergeSources(emptyUploadState, [parsed('x.ris', 1, 2), parsed('y.ris', 1, 2)]);
    const next = removeSource(two, 0);
    expect(next.skippedRecords.map((r) => r.source_file)).toEqual(['y.ris', 'y.ris']);
    expect(next.numRowsDropped).toBe(2);
  });

  it('a merge clears the duplicate-removal mark and keeps its count', () => {
    const done = { ...three, dedupeRun: true, numDuplicatesRemoved: 2 };
    const next = mergeSources(done, [parsed('d.ris', 1)]);
    expect(next.dedupeRun).toBe(false);
    expect(next.numDuplicatesRemoved).toBe(2);
  });
});

describe('what is submitted', () => {
  it('cuts long fields and keeps the first 50,000 skipped records', () => {
    const many: SkippedRecord[] = Array.from({ length: 50_001 }, (_, i) => ({ source_file: 'f', position: i, reason: 'unreadable', title: 't' }));
    many[0] = { ...many[0]!, title: 'x'.repeat(3000), doi: 'd'.repeat(600), extra: 'kept' };
    const out = limitSkippedRecords(many);
    expect(out).toHaveLength(50_000);
    expect(out[0]!.title).toHaveLength(2000);
    expect(out[0]!.doi).toHaveLength(500);
    expect(out[0]!.extra).toBe('kept');
    expect(out.at(-1)!.position).toBe(49_999);
    expect(limitSkippedRecords(null)).toEqual([]);
  });

  it('leaves out lists with no value and reads years from their leading digits', () => {
    const meta = recordMetadata([
      { doi: '', author: ['A', ' B '], year: '2019a', pmid: 7 },
      { doi: '  ', author: null, year: 'n.d.' },
    ]);
    expect(meta).not.toHaveProperty('dois');
    expect(meta.authors).toEqual(['A;  B', null]);
    expect(meta.pmids).toEqual(['7', null]);
    expect(meta.years).toEqual([2019, null]);
  });

  it.each([
    ['2019a', 2019],
    ['n.d.', null],
    [1998, 1998],
    ['  2001', 2001],
    ['', null],
  ])('year %j reads %j', (text, year) => {
    expect(leadingYear(text)).toBe(year);
  });
});

describe('the skipped-records CSV', () => {
  it('guards formulas, also inside author lists, and writes every record', async () => {
    const text = await skippedRecordsCsv([
      { source_file: 'refs.ris', position: 3, reason: 'missing_abstract', title: "=cmd|' /C calc'!A0", author: ['-2+3', 'B'] },
      { source_file: 'refs.ris', position: null, reason: 'unreadable' },
    ]).text();
    const lines = text.replace(/^\uFEFF/, '').split('\r\n');
    expect(lines[0]).toBe('"source_file","position","reason","title","author","year","journal","doi","pmid"');
    expect(lines[1]).toBe(`"refs.ris","3","missing_abstract","'=cmd|' /C calc'!A0","'-2+3; B","","","",""`);
    expect(lines[2]).toBe('"refs.ris","","unreadable","","","","","",""');
  });
});

describe('rows removed by duplicate removal', () => {
  it('matches titles after normalising, in order', () => {
    const old = [{ title: 'Aspirin!' }, { title: 'aspirin' }, { title: 'Other' }, { title: 'ASPIRIN ' }];
    expect([...removedRowIndices(old, [{ title: 'aspirin' }, { title: 'other' }])].sort()).toEqual([1, 3]);
  });
});
