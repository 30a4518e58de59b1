import { describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../../../shell/kit/api/client';
import { item } from '../test-retrieval-items';
import { addReadyFiles, cleanDoi, draftTitle, duplicateNote, initialPicks, matchText, optionLabel, pickerOptions, readyFiles, type FileMatch } from './files-model';

const match = (doc: string, fields: Partial<FileMatch> = {}): FileMatch => ({
  document_id: doc,
  filename: `${doc}.pdf`,
  item_id: null,
  by: null,
  duplicate_of: null,
  already_has_text: false,
  ...fields,
});

describe('file matches', () => {
  it.each([
    ['doi_filename', 'Matched by the DOI in the file name'],
    ['pmid_text', 'Matched by the PMID inside the file'],
    ['title_text', "Matched by title. Check it's the right paper"],
    ['by_magic', 'Matched'],
    [null, 'No match found. Pick the paper.'],
  ])('%s reads %s', (by, text) => {
    expect(matchText(by)).toBe(text);
  });

  it('starts each file on its match, except same-file, same-batch and already-read ones', () => {
    const matches = [
      match('a', { item_id: 'i1', by: 'doi_filename' }),
      match('b', { item_id: 'i2', duplicate_of: { kind: 'same_file', title: 'Paper two', document_id: 'old' } }),
      match('c', { item_id: 'i1', duplicate_of: { kind: 'same_batch', title: 'Paper one', document_id: 'a' } }),
      match('d', { item_id: 'i3', already_has_text: true }),
    ];
    expect(initialPicks(matches)).toEqual({ a: 'i1', b: null, c: null, d: null });
    expect(matches.map((m) => duplicateNote(m, matches))).toEqual([null, 'This file is already attached to Paper two.', 'Same paper as a.pdf.', 'This paper was already read.']);
    expect(duplicateNote(match('e', { duplicate_of: { kind: 'same_batch', title: '', document_id: 'gone' } }), [])).toBe('Same paper as another file.');
  });

  it("leaves a paper picked for one file out of the other files' pickers", () => {
    const items = [item('i1', { pmid: '42' }), item('i2', { title: '', doi: '10.1/two' }), item('i3', { title: '', pmid: '7' })];
    const picks = { a: 'i1', b: null };
    expect(pickerOptions(items, picks, 'b').map((o) => o.value)).toEqual(['i2', 'i3']);
    expect(pickerOptions(items, picks, 'a').map((o) => o.value)).toEqual(['i1', 'i2', 'i3']);
    expect(items.map(optionLabel)).toEqual(['Paper i1 (PMID 42)', '10.1/two', 'PMID 7 (PMID 7)']);
  });

  it.each([
    ['https://DX.doi.org/10.1/x', '10.1/x'],
    ['  http://doi.org/10.1/y ', '10.1/y'],
    ['HTTPS://DOI.ORG/10.1/z', '10.1/z'],
    ['10.1/plain', '10.1/plain'],
    ['https://example.org/10.1/kept', 'https://example.org/10.1/kept'],
  ])('the DOI %j is sent as %j', (typed, sent) => {
    expect(cleanDoi(typed)).toBe(sent);
  });

  it.each([
    ['folder/sub/Smith 2026.final.pdf', 'Smith 2026.final'],
    ['C:\\scans\\ paper.xml', 'paper'],
    ['noext', 'noext'],
  ])('a new paper from %j is titled %j', (name, title) => {
    expect(draftTitle(name)).toBe(title);
  });

  it('counts new papers with a title and picked files as ready', () => {
    const matches = [match('a'), match('b'), match('c')];
    expect(readyFiles(matches, { a: 'i1', b: null, c: null }, { b: { title: ' ', doi: '' }, c: { title: 'New', doi: '' } }).map((m) => m.document_id)).toEqual(['a', 'c']);
  });
});

describe('adding files', () => {
  const items = [item('i1', { title: 'Known paper' }), item('i2')];

  it("sends the bare DOI, and turns 409, 422 and other failures into the files' errors", async () => {
    const addNew = vi.fn(async (body: { doi?: string }) => {
      if (body.doi === '10.1/dup') throw new ApiError(409, 'Already there.', undefined, undefined, { item_id: 'i1' });
      if (body.doi === 'nonsense') throw new ApiError(422, 'Not a DOI.');
      return {};
    });
    const attach = vi.fn(async (itemId: string) => {
      if (itemId === 'i2') throw new ApiError(500, 'Storage is down.');
      return {};
    });
    const matches = [match('new'), match('dup'), match('bad'), match('ok'), match('fail')];
    const outcome = await addReadyFiles(
      matches,
      { ok: 'i1', fail: 'i2' },
      { new: { title: ' Fresh ', doi: 'https://DX.doi.org/10.1/x' }, dup: { title: 'D', doi: '10.1/dup' }, bad: { title: 'B', doi: 'nonsense' } },
      items,
      { addNew, attach },
    );
    expect(addNew.mock.calls[0]![0]).toEqual({ document_id: 'new', title: 'Fresh', doi: '10.1/x' });
    expect(attach.mock.calls.map((c) => c.slice(0, 2))).toEqual([
      ['i1', 'ok'],
      ['i2', 'fail'],
    ]);
    expect(outcome).toEqual({
      added: 2,
      errors: {
        dup: { text: 'Already in this monitor: Known paper', itemId: 'i1' },
        bad: { text: "That doesn't look like a DOI." },
        fail: { text: 'fail.pdf: Storage is down.' },
      },
      failures: ['fail.pdf: Storage is down.'],
    });
  });

  it('sends no DOI when none was typed, and words a failure without a message', async () => {
    const addNew = vi.fn(async () => ({}));
    const attach = vi.fn(async () => {
      throw new TypeError('offline');
    });
    const outcome = await addReadyFiles([match('a'), match('b')], { b: 'i1' }, { a: { title: 'T', doi: '  ' } }, items, { addNew, attach });
    expect(addNew).toHaveBeenCalledWith({ document_id: 'a', title: 'T' });
    expect(outcome.failures).toEqual(['b.pdf: could not be added.']);
  });
});
