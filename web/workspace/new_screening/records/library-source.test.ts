import { describe, expect, it } from 'vitest';

import { librarySource, uniqueName } from './library-source';
import { unusableReason, type LibraryItem } from '../../../shell/kit/upload/library-pick';
import { emptyUploadState } from './record-set';

function item(id: string, fields: Partial<LibraryItem> = {}): LibraryItem {
  return { id, title: `T ${id}`, authors: 'A', year: '2020', doi: '', abstract_text: 'Abstract', journal: 'J', filename: '', size: 0, collection_ids: [], ...fields };
}

describe('library sources', () => {
  it('names a second import from one collection "Library: Trials (1)", without one "Folvendrix Library (1)"', () => {
    const first = librarySource(emptyUploadState, [item('1')], [], 'Trials');
    if (!first.ok) throw new Error(first.error);
    const second = librarySource(first.value, [item('2')], [], 'Trials');
    if (!second.ok) throw new Error(second.error);
    expect(second.value.sources.map((s) => s.name)).toEqual(['Library: Trials', 'Library: Trials (1)']);
    const a = librarySource(emptyUploadState, [item('1')], [], '');
    const b = a.ok ? librarySource(a.value, [item('2')], [], '') : a;
    expect(b.ok && b.value.sources.map((s) => s.name)).toEqual(['Folvendrix Library', 'Folvendrix Library (1)']);
  });

  it('records the unusable references of the collection as skipped', () => {
    const lacking = [item('3', { abstract_text: '' }), item('4', { abstract_text: ' ' }), item('5', { abstract_text: '' })];
    const out = librarySource(emptyUploadState, [item('1')], lacking, 'Trials');
    if (!out.ok) throw new Error(out.error);
    expect(out.value.sources[0]).toEqual({ name: 'Library: Trials', rows: 1, dropped: 3, libraryItemIds: ['1'] });
    expect(out.value.skippedRecords.map((r) => [r.reason, r.source_file, r.position])).toEqual(Array(3).fill(['missing_abstract', 'Library: Trials', null]));
    expect(out.value.rows[0]).toEqual({ title: 'T 1', abstract: 'Abstract', author: 'A', year: '2020', doi: '', journal: 'J' });
  });

  it.each([
    ['none chosen', [], 'Choose between 1 and 10,000 references.'],
    ['10,001 chosen', Array.from({ length: 10_001 }, (_, i) => item(String(i))), 'Choose between 1 and 10,000 references.'],
    ['one without abstract', [item('1', { abstract_text: '' })], 'Each reference needs a title and abstract. Edit missing details in your Library first.'],
  ])('refuses %s', (_, chosen, error) => {
    expect(librarySource(emptyUploadState, chosen, [], '')).toEqual({ ok: false, error });
  });

  it('drops references already added and repeated ones', () => {
    const first = librarySource(emptyUploadState, [item('1')], [], '');
    if (!first.ok) throw new Error(first.error);
    expect(librarySource(first.value, [item('1')], [], '')).toEqual({ ok: false, error: 'Those references are already added.' });
    const next = librarySource(first.value, [item('1'), item('2'), item('2')], [], '');
    expect(next.ok && next.value.sources[1]!.libraryItemIds).toEqual(['2']);
  });

  it.each([
    ['free', 'Trials', [], 'Trials'],
    ['taken in another case', 'Trials ', ['trials'], 'Trials (1)'],
    ['taken twice', 'Trials', ['TRIALS', 'trials (1)'], 'Trials (2)'],
    ['long and taken', 'x'.repeat(210), ['x'.repeat(200)], `${'x'.repeat(196)} (1)`],
  ])('unique name when %s', (_, name, taken, expected) => {
    expect(uniqueName(name, taken)).toBe(expected);
  });

  it.each([
    ['pdf', item('1', { filename: 'a.pdf', size: 26_214_401 }), 'PDF exceeds the 25 MB upload limit'],
    ['pdf', item('1', { filename: 'a.pdf', size: 26_214_400 }), ''],
    ['pdf', item('1'), 'No PDF attached'],
    ['abstract', item('1', { title: ' ' }), 'Missing title'],
    ['abstract', item('1', { abstract_text: '' }), 'No abstract'],
    ['abstract', item('x'), 'Already added'],
  ] as const)('kind %s: %j', (kind, it2, reason) => {
    expect(unusableReason(it2, kind, new Set(['x']))).toBe(reason);
  });
});
