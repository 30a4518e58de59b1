import { describe, expect, it } from 'vitest';

import { bulkTargets, collectionCounts, kindLabel, narrowingShownItems, reviewPool, shownItems } from './library-filter';
import { matchesReferenceFilter, referenceIssue, type ReferenceFilter } from '../shell/kit/desktop/reference-filter';
import { item } from './test-items';

const pdf = item({ id: 'pdf', filename: 'a.pdf', title: '', abstract_text: '' });
const abstractOnly = item({ id: 'abs', abstract_text: 'We studied…' });
const blankAbstract = item({ id: 'blank', abstract_text: '   \n' });
const untitled = item({ id: 'untitled', title: '  ', abstract_text: 'Text' });
const bare = item({ id: 'bare', title: '', abstract_text: '' });

describe('the kind filter', () => {
  it.each<[ReferenceFilter, string[]]>([
    ['all', ['pdf', 'abs', 'blank', 'untitled', 'bare']],
    ['pdf', ['pdf']],
    ['abstract', ['abs', 'untitled']],
    ['reference', ['blank', 'bare']],
    // a reference with a PDF never needs fixing, however bare its details
    ['issues', ['blank', 'untitled', 'bare']],
  ])('%s keeps %j', (filter, ids) => {
    const kept = [pdf, abstractOnly, blankAbstract, untitled, bare].filter((it) => matchesReferenceFilter(it, filter));
    expect(kept.map((it) => it.id)).toEqual(ids);
  });

  it.each([
    [pdf, ''],
    [bare, 'No title or abstract'],
    [untitled, 'No title'],
    [blankAbstract, 'No abstract'],
    [abstractOnly, ''],
  ])('the issue of %#', (it_, issue) => {
    expect(referenceIssue(it_)).toBe(issue);
  });
});

describe('the kind label', () => {
  it.each([
    [{ filename: 'a.pdf', abstract_text: 'x' }, 'PDF'],
    [{ filename: 'a.pdf' }, 'PDF · No abstract'],
    [{}, 'Reference · No PDF · No abstract'],
    [{ abstract_text: 'x' }, 'Reference · No PDF'],
    [{ url: 'https://example.org/post' }, 'Web page'],
    [{ url: 'https://example.org/post', doi: '10.1/x' }, 'Reference · No PDF · No abstract'],
    [{ url: 'https://example.org/post', journal: ' Nature ' }, 'Reference · No PDF · No abstract'],
    [{ url: 'https://example.org/post', abstract_text: 'x' }, 'Reference · No PDF'],
    [{ url: '  ' }, 'Reference · No PDF · No abstract'],
    // a stored PDF wins over the web-page look
    [{ url: 'https://example.org/a.pdf', filename: 'a.pdf' }, 'PDF · No abstract'],
  ])('%j reads %s', (fields, label) => {
    expect(kindLabel(item(fields))).toBe(label);
  });
});

describe('the shown list', () => {
  const smith = item({ id: 's', title: 'Heart failure', authors: 'Smith, Jane', year: '2021', collection_ids: ['c1'] });
  const byDoi = item({ id: 'd', title: 'Kidneys', doi: '10.1000/XYZ.42', collection_ids: ['c1', 'c2'] });
  const byFile = item({ id: 'f', title: 'Lungs', filename: 'Trial-Report.pdf' });
  const all = [smith, byDoi, byFile];
  const shown = (search: string, collection = '', filter: ReferenceFilter = 'all') => shownItems(all, { collection, filter, search }).map((it) => it.id);

  it.each([
    ['smith', ['s']],
    ['SMITH, J', ['s']],
    ['xyz.42', ['d']],
    ['trial-report', ['f']],
    ['2021', ['s']],
    ['', ['s', 'd', 'f']],
    // the search is used as typed: a leading space must match a space in the text
    [' failure', ['s']],
    [' heart', []],
    // title and authors are joined by one space, so a search can span them
    ['failure smith', ['s']],
  ])('search %j shows %j', (search, ids) => {
    expect(shown(search)).toEqual(ids);
  });

  it('narrows to the collection and the filter, keeping the library order', () => {
    expect(shown('', 'c1')).toEqual(['s', 'd']);
    expect(shown('', 'c2')).toEqual(['d']);
    expect(shown('', 'c1', 'pdf')).toEqual([]);
    expect(shown('', '', 'pdf')).toEqual(['f']);
  });

  it('counts each reference once for every collection holding it', () => {
    expect(Object.fromEntries(collectionCounts(all))).toEqual({ c1: 2, c2: 1 });
  });
});

describe('what actions take', () => {
  it.each([
    [['a', 'b'], 'c', ['a', 'b']],
    [[], 'c', ['c']],
    [[], null, []],
  ])('selection %j with open item %j targets %j', (selection, open, targets) => {
    expect(bulkTargets(new Set(selection), open)).toEqual(targets);
  });

  const shown = [
    item({ id: 'p1', filename: 'a.pdf', abstract_text: 'A' }),
    item({ id: 'p2', filename: 'b.pdf' }),
    item({ id: 'a1', abstract_text: 'Only an abstract' }),
    item({ id: 'n1', title: ' ', abstract_text: 'Untitled' }),
  ];

  it('the review pool is the shown part of the selection, split by what each paper has', () => {
    // "hidden" is ticked but filtered out of the list
    const pool = reviewPool(shown, new Set(['p1', 'a1', 'hidden']));
    expect(pool.fromSelection).toBe(true);
    expect(pool.items.map((it) => it.id)).toEqual(['p1', 'a1']);
    expect(pool.withPdfs.map((it) => it.id)).toEqual(['p1']);
    expect(pool.withAbstracts.map((it) => it.id)).toEqual(['p1', 'a1']);
  });

  it('without a selection the pool is the whole shown list', () => {
    const pool = reviewPool(shown, new Set());
    expect(pool.fromSelection).toBe(false);
    expect(pool.withPdfs.map((it) => it.id)).toEqual(['p1', 'p2']);
    expect(pool.withAbstracts.map((it) => it.id)).toEqual(['p1', 'a1']);
  });
});

describe('narrowing while typing', () => {
  const items = [
    item({ id: 'a', title: 'Heart failure in adults' }),
    item({ id: 'b', title: 'Heart rhythm', collection_ids: ['c1'] }),
    item({ id: 'c', title: 'Renal failure', filename: 'r.pdf' }),
  ];

  it('gives what a fresh search gives, through longer, shorter and changed searches', () => {
    const shown = narrowingShownItems();
    const steps: Array<[string, string, ReferenceFilter]> = [
      ['h', '', 'all'],
      ['heart', '', 'all'],
      ['heart f', '', 'all'],
      // shorter again: the earlier matches are no longer enough
      ['heart', '', 'all'],
      ['failure', '', 'all'],
      ['failure', '', 'pdf'],
      ['failure', 'c1', 'all'],
      ['', '', 'all'],
    ];
    for (const [search, collection, filter] of steps) {
      const query = { search, collection, filter };
      expect(shown(items, query).map((it) => it.id)).toEqual(shownItems(items, query).map((it) => it.id));
    }
  });

  it('a new library is searched afresh', () => {
    const shown = narrowingShownItems();
    const query = { search: 'heart', collection: '', filter: 'all' as const };
    expect(shown(items, query)).toHaveLength(2);
    const next = [...items, item({ id: 'd', title: 'Heart valves' })];
    expect(shown(next, { ...query, search: 'heart v' }).map((it) => it.id)).toEqual(['d']);
  });
});
