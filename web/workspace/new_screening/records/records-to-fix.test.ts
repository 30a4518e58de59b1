import { describe, expect, it } from 'vitest';

import type { SkippedRecord } from './record-set';
import { fixCollectionName, fixOffer, isFileSourced, toLibraryReferences } from './records-to-fix';

const rec = (reason: string, source_file = 'refs.ris', title = 'A title'): SkippedRecord => ({ source_file, position: 1, reason, title });

describe('records that need fixing', () => {
  it('offers records without abstract and names the others', () => {
    const records = [rec('missing_abstract'), rec('missing_abstract'), rec('missing_abstract'), rec('unreadable', 'refs.ris', ''), rec('unreadable')];
    const offer = fixOffer(records);
    expect(offer.savable).toHaveLength(3);
    expect(offer.others).toBe(2);
  });

  it.each([
    ['refs.ris', true],
    ['Library: Trials', false],
    ['Folvendrix Library', false],
    ['Folvendrix Library (3)', false],
    ['Folvendrix Library notes.ris', true],
  ])('%s is a file: %s', (source, file) => {
    expect(isFileSourced(rec('missing_abstract', source))).toBe(file);
  });

  it('never offers records without a title or from the Library', () => {
    expect(fixOffer([rec('missing_title', 'refs.ris', ''), rec('missing_abstract', 'refs.ris', '  '), rec('missing_abstract', 'Library: T')]).savable).toEqual([]);
  });

  it('names the collection after the first file and the day', () => {
    expect(fixCollectionName(rec('missing_abstract'), new Date(2027, 0, 5, 23, 30))).toBe('To fix: refs.ris (5 Jan)');
    expect(fixCollectionName(rec('missing_abstract', 'x'.repeat(300)))).toHaveLength(200);
  });

  it('stores a record as a reference without abstract, keeping its fields in the citation', () => {
    const [ref] = toLibraryReferences([{ source_file: 'refs.ris', position: 2, reason: 'missing_abstract', title: 'T', author: ['A', 'B'], year: 2001, pmid: '9' }]);
    expect(ref).toMatchObject({ title: 'T', authors: 'A; B', year: '2001', abstract_text: '', url: '' });
    expect(JSON.parse(ref!.citation_json)).toEqual({ title: 'T', author: ['A', 'B'], year: 2001, pmid: '9', source_file: 'refs.ris' });
  });
});
