import { describe, expect, it } from 'vitest';

import type { Collection } from '../../shell/kit/desktop/vault-commands';
import { collection, item } from '../test-items';
import {
  browserOrder,
  browserTitle,
  deleteCounts,
  deleteSuccess,
  deleteWarningText,
  deleteWarningTitle,
  deleteWithReferencesLabel,
  matchCollections,
  nameCompare,
  papersLabel,
  shortName,
  sidebarGroups,
  usedPrefix,
} from './collection-order';

const compare = nameCompare('en');
const names = (list: readonly Collection[]) => list.map((c) => c.name);

/** `count` unpinned collections "C01".."Cnn", each used a minute after the one before. */
function numbered(count: number): Collection[] {
  return Array.from({ length: count }, (_, at) => {
    const n = String(at + 1).padStart(2, '0');
    return collection({ id: `c${n}`, name: `C${n}`, last_used: `2026-03-01T10:${n}:00.000Z` });
  });
}

describe('sidebarGroups', () => {
  it('keeps up to 10 collections in one unlabelled group, pinned first, each part by name', () => {
    const list = [
      collection({ id: 'z', name: 'zebra' }),
      collection({ id: 'b', name: 'Beta', pinned: true }),
      collection({ id: 'a', name: 'Álpha' }),
      collection({ id: 'y', name: 'yak', pinned: true }),
      ...numbered(6),
    ];
    const groups = sidebarGroups(list, '', compare);
    expect(groups).toHaveLength(1);
    expect(groups[0]!.label).toBe('');
    expect(names(groups[0]!.collections)).toEqual(['Beta', 'yak', 'Álpha', 'C01', 'C02', 'C03', 'C04', 'C05', 'C06', 'zebra']);
  });

  it('splits 11 collections into "Pinned" and a "Recent" of the 8 newest, used before never used', () => {
    const list = [...numbered(8), collection({ id: 'p', name: 'Pinned one', pinned: true }), collection({ id: 'n1', name: 'never b' }), collection({ id: 'n2', name: 'Never A' })];
    const groups = sidebarGroups(list, '', compare);
    expect(groups.map((g) => g.label)).toEqual(['Pinned', 'Recent']);
    expect(names(groups[0]!.collections)).toEqual(['Pinned one']);
    expect(names(groups[1]!.collections)).toEqual(['C08', 'C07', 'C06', 'C05', 'C04', 'C03', 'C02', 'C01']);

    const unused = ['never b', 'Never A', 'ómega', 'Kappa', 'zeta'].map((name) => collection({ id: name, name }));
    const fewerUsed = sidebarGroups([...numbered(5), list[8]!, ...unused], '', compare);
    expect(names(fewerUsed[1]!.collections)).toEqual(['C05', 'C04', 'C03', 'C02', 'C01', 'Kappa', 'Never A', 'never b']);
  });

  it('adds the selected collection at the end of "Recent" when it is in neither group', () => {
    const list = numbered(12);
    const groups = sidebarGroups(list, 'c01', compare);
    expect(groups.map((g) => g.label)).toEqual(['Recent']);
    expect(names(groups[0]!.collections)).toEqual(['C12', 'C11', 'C10', 'C09', 'C08', 'C07', 'C06', 'C05', 'C01']);
    // Already shown: nothing is added twice.
    expect(sidebarGroups(list, 'c12', compare)[0]!.collections).toHaveLength(8);
  });

  it('moves a never-used collection into "Recent" once it is used', () => {
    const list = [...numbered(10), collection({ id: 'fresh', name: 'Fresh' })];
    expect(names(sidebarGroups(list, '', compare)[0]!.collections)).not.toContain('Fresh');
    const used = list.map((c) => (c.id === 'fresh' ? { ...c, last_used: '2026-04-01T08:00:00.000Z' } : c));
    expect(names(sidebarGroups(used, 'fresh', compare)[0]!.collections)[0]).toBe('Fresh');
  });

  it('shows no group at all without collections, and no "Recent" when every one is pinned', () => {
    expect(sidebarGroups([], '', compare)).toEqual([]);
    const pinned = numbered(11).map((c) => ({ ...c, pinned: true }));
    expect(sidebarGroups(pinned, 'c03', compare).map((g) => g.label)).toEqual(['Pinned']);
  });
});

describe('browserOrder', () => {
  const list = [
    collection({ id: 'a', name: 'alpha', last_used: '2026-01-01T00:00:00.000Z' }),
    collection({ id: 'b', name: 'Bravo', last_used: '' }),
    collection({ id: 'c', name: 'charlie', last_used: '2026-02-01T00:00:00.000Z' }),
    collection({ id: 'd', name: 'Delta', pinned: true, last_used: '' }),
    collection({ id: 'e', name: 'echo', pinned: true, last_used: '2026-03-01T00:00:00.000Z' }),
    collection({ id: 'f', name: 'foxtrot', last_used: '2026-02-01T00:00:00.000Z' }),
  ];

  it.each([
    ['name', ['Delta', 'echo', 'alpha', 'Bravo', 'charlie', 'foxtrot']],
    // Same time: by name; never used: last within its pin state.
    ['recent', ['echo', 'Delta', 'charlie', 'foxtrot', 'alpha', 'Bravo']],
  ] as const)('orders by %s with pinned ones first', (sort, expected) => {
    expect(names(browserOrder(list, sort, compare))).toEqual(expected);
  });
});

describe('browser search and texts', () => {
  it('matches the trimmed search anywhere in the name, ignoring case', () => {
    const list = [collection({ id: '1', name: 'Sleep trials' }), collection({ id: '2', name: 'Diet' })];
    expect(names(matchCollections(list, '  TRIAL '))).toEqual(['Sleep trials']);
    expect(matchCollections(list, '   ')).toHaveLength(2);
    expect(matchCollections(list, 'nothing')).toEqual([]);
  });

  it('titles the browser with the matching count, and "of" all while searching', () => {
    expect(browserTitle(30, 30, '', 'en')).toBe('Collections (30)');
    expect(browserTitle(3, 1234, 'tri', 'en')).toBe('Collections (3 of 1,234)');
    expect(browserTitle(3, 40, '  ', 'en')).toBe('Collections (3)');
  });

  it('writes when a collection was used and how many papers it holds', () => {
    expect(usedPrefix(collection({ id: 'x', last_used: '2026-03-07T12:00:00.000Z' }), 'en-GB')).toBe('Used 7 Mar · ');
    expect(usedPrefix(collection({ id: 'x', last_used: '' }), 'en-GB')).toBe('');
    expect(usedPrefix(collection({ id: 'x', last_used: null }), 'en-GB')).toBe('');
    expect([papersLabel(1, 'en'), papersLabel(0, 'en'), papersLabel(2500, 'en')]).toEqual(['1 paper', '0 papers', '2,500 papers']);
  });
});

describe('shortName', () => {
  it.each([
    ['a name of 48 characters stays whole', 'x'.repeat(48), 'x'.repeat(48)],
    ['60 characters keep 45 and an ellipsis', 'y'.repeat(60), `${'y'.repeat(45)}…`],
    ['trailing spaces of the cut are dropped', `${'z'.repeat(43)}   and more words here`, `${'z'.repeat(43)}…`],
    ['characters count, not UTF-16 units', '😀'.repeat(50), `${'😀'.repeat(45)}…`],
  ])('%s', (_, name, expected) => {
    expect(shortName(name)).toBe(expected);
  });
});

describe('deleting a collection', () => {
  const items = [
    item({ id: '1', collection_ids: ['x'] }),
    item({ id: '2', collection_ids: ['x', 'y'] }),
    item({ id: '3', collection_ids: ['x'] }),
    item({ id: '4', collection_ids: ['y', 'x'] }),
    item({ id: '5', collection_ids: ['x'] }),
    item({ id: '6', collection_ids: ['y'] }),
  ];

  it('offers to delete the 3 of 5 references that no other collection holds', () => {
    const counts = deleteCounts(items, 'x');
    expect(counts).toEqual({ total: 5, elsewhere: 2, deletable: 3 });
    expect(deleteWithReferencesLabel(counts)).toBe('Delete collection and 3 references');
    expect(deleteWarningText(counts)).toBe(
      'Keep its 5 references in All papers, or delete them too. Deleting references also deletes their PDFs from ' +
        'this computer and cannot be undone. 2 of them are also filed in another collection, so they stay in your library.',
    );
  });

  it('has nothing to delete when every reference is also elsewhere', () => {
    const counts = deleteCounts(
      items.map((i) => ({ ...i, collection_ids: ['x', 'y'] })),
      'x',
    );
    expect(counts.deletable).toBe(0);
    expect(deleteWithReferencesLabel(counts)).toBe('Delete collection and 0 references');
  });

  it('speaks of one reference in the singular', () => {
    const counts = deleteCounts([item({ collection_ids: ['x', 'y'] }), item({ collection_ids: ['x'] })], 'x');
    expect(deleteWarningText(counts)).toContain('Keep its 2 references');
    expect(deleteWarningText(counts)).toContain(' 1 of them is also filed in another collection, so it stays in your library.');
    expect(deleteWithReferencesLabel(counts)).toBe('Delete collection and 1 reference');
    expect(deleteWarningText(deleteCounts([item({ collection_ids: ['x'] })], 'x'))).toMatch(/^Keep its 1 reference in All papers, .*undone\.$/);
  });

  it('names a long collection by its short name in the warning and the success text', () => {
    const name = `${'Long collection name '.repeat(3)}`.slice(0, 60);
    const short = `${name.slice(0, 45).trimEnd()}…`;
    expect(deleteWarningTitle(name)).toBe(`Delete “${short}”?`);
    expect(deleteSuccess(name, false, { deleted: 0, kept: 0 })).toBe(`Deleted “${short}”. Its references remain in All papers.`);
  });

  it.each([
    [{ deleted: 3, kept: 2 }, 'Deleted “Trials” and 3 references with their PDFs. 2 also filed in another collection were kept.'],
    [{ deleted: 1, kept: 1 }, 'Deleted “Trials” and 1 reference with their PDFs. 1 also filed in another collection was kept.'],
    [{ deleted: 4, kept: 0 }, 'Deleted “Trials” and 4 references with their PDFs.'],
  ])('reports %o after deleting with references', (summary, text) => {
    expect(deleteSuccess('Trials', true, summary)).toBe(text);
  });
});
