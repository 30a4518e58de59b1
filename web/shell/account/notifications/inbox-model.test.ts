import dayjs from 'dayjs';
import { describe, expect, it } from 'vitest';

import { asInboxPage, dayLabel, groupByDay, listReducer, notificationTarget, putFirst } from './inbox-model';

describe('notification links', () => {
  it.each([
    ['/workspace?tab=results', '/workspace?tab=results'],
    ['/review/7#comments', '/review/7#comments'],
    ['//evil.example', null],
    ['https://evil.example/', null],
    ['/\\evil.example', null],
    ['javascript:alert(1)', null],
    ['workspace', null],
    ['', null],
    [null, null],
    [undefined, null],
  ])('%j opens %j', (link, target) => {
    expect(notificationTarget({ link })).toBe(target);
  });
});

describe('day groups', () => {
  // Local noon, so "yesterday" is a whole calendar day back whatever the zone.
  const now = dayjs('2026-03-10T12:00:00');
  it.each([
    ['2026-03-10T00:05:00', 'Today'],
    ['2026-03-10T23:59:00', 'Today'],
    ['2026-03-09T23:59:00', 'Yesterday'],
    ['2026-03-09T00:00:00', 'Yesterday'],
    ['2026-03-08T23:59:00', 'Mar 8, 2026'],
    ['2026-03-03T10:00:00', 'Mar 3, 2026'],
    ['2025-12-31T10:00:00', 'Dec 31, 2025'],
  ])('%s is under %s', (when, label) => {
    expect(dayLabel(when, now)).toBe(label);
  });

  it('gathers only consecutive rows of a day, so a day split by another gives two groups', () => {
    const rows = [
      { id: 1, created_at: '2026-03-10T10:00:00' },
      { id: 2, created_at: '2026-03-10T09:00:00' },
      { id: 3, created_at: '2026-03-09T09:00:00' },
      { id: 4, created_at: '2026-03-03T09:00:00' },
      { id: 5, created_at: '2026-03-09T08:00:00' },
    ];
    expect(groupByDay(rows, now).map((g) => [g.label, g.rows.map((r) => r.id)])).toEqual([
      ['Today', [1, 2]],
      ['Yesterday', [3]],
      ['Mar 3, 2026', [4]],
      ['Yesterday', [5]],
    ]);
  });
});

describe('list helpers', () => {
  it('puts a new id first within the limit and leaves the list alone for a listed id, whatever its type', () => {
    const rows = [{ id: 'a' }, { id: 2 }];
    expect(putFirst(rows, { id: '2' })).toBe(rows);
    expect(putFirst(rows, { id: 'c' }, 2)).toEqual([{ id: 'c' }, { id: 'a' }]);
  });

  it.each([
    [
      { notifications: [{ id: 'a' }, { title: 'no id' }, { id: '' }], total: 9 },
      { notifications: [{ id: 'a' }], total: 9 },
    ],
    [{ notifications: [{ id: 1 }] }, { notifications: [{ id: 1 }], total: 1 }],
    [{ notifications: 'x' }, null],
    [null, null],
  ])('reads the reply %j as %j', (reply, page) => {
    expect(asInboxPage(reply)).toEqual(page);
  });
});

describe('listReducer', () => {
  const page = (ids: (string | number)[], total: number) => ({ notifications: ids.map((id) => ({ id })), total });
  it.each([
    ['a first page replaces the rows', { rows: [{ id: 'z' }], total: 9 }, { type: 'loaded', offset: 0, page: page(['a', 'b'], 5) }, ['a', 'b'], 5],
    ['a later page appends what is not listed yet', { rows: [{ id: 'a' }, { id: 'b' }], total: 5 }, { type: 'loaded', offset: 2, page: page(['b', 'c'], 6) }, ['a', 'b', 'c'], 6],
    ['a pushed id goes first and counts', { rows: [{ id: 'a' }], total: 1 }, { type: 'created', entry: { id: 'n' } }, ['n', 'a'], 2],
    ['a pushed listed id changes nothing', { rows: [{ id: 1 }], total: 4 }, { type: 'created', entry: { id: '1' } }, [1], 4],
    ['a push into a full short list drops the oldest', { rows: [{ id: 'a' }, { id: 'b' }], total: 7 }, { type: 'created', entry: { id: 'n' }, limit: 2 }, ['n', 'a'], 8],
    ['a removal never counts below 0', { rows: [{ id: 'a' }], total: 0 }, { type: 'removed', entry: { id: 'a' } }, [], 0],
    ['clearing empties both', { rows: [{ id: 'a' }], total: 3 }, { type: 'cleared' }, [], 0],
  ] as const)('%s', (_, state, action, ids, total) => {
    const next = listReducer(state as never, action as never);
    expect(next.rows.map((r) => r.id)).toEqual(ids);
    expect(next.total).toBe(total);
  });
});
