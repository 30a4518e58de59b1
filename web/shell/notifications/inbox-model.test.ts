import dayjs from 'dayjs';
import { describe, expect, it } from 'vitest';

import { asInboxPage, dayLabel, groupByDay, notificationTarget, putFirst } from './inbox-model';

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
    [{ notifications: [{ id: 'a' }, { title: 'no id' }, { id: '' }], total: 9 }, { notifications: [{ id: 'a' }], total: 9 }],
    [{ notifications: [{ id: 1 }] }, { notifications: [{ id: 1 }], total: 1 }],
    [{ notifications: 'x' }, null],
    [null, null],
  ])('reads the reply %j as %j', (reply, page) => {
    expect(asInboxPage(reply)).toEqual(page);
  });
});
