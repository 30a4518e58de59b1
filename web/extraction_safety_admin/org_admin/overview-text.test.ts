import { describe, expect, it } from 'vitest';

import { consoleSubtitle, staleInvitations, staleTitle, usageMeter, showingText, pendingText, seatsCell } from './overview-text';

describe('consoleSubtitle', () => {
  const seats = { total_used: 7, total_seats: 10 };
  it.each([
    ['Active', 3, seats, "Everything's running, and 3 invitations are waiting on people."],
    ['Active', 0, seats, "Everything's running. 7 of 10 seats in use."],
    ['Active', 1, seats, "Everything's running, and 1 invitation is waiting on people."],
    ['Trial', 0, seats, "You're on a trial. 7 of 10 seats in use."],
    ['Past_due', 2, seats, '2 invitations are waiting on people.'],
    ['Paused', 0, seats, '7 of 10 seats in use.'],
    ['Active', 0, null, null],
    [null, 0, null, null],
  ] as const)('%s with %i invitations', (status, invitations, record, expected) => {
    expect(consoleSubtitle(status, invitations, record)).toBe(expected);
  });
});

describe('usageMeter', () => {
  it.each([
    [11, 10, 100, 'bad'],
    [10, 10, 100, 'warn'],
    [9, 10, 90, 'warn'],
    [8, 10, 80, 'ok'],
    [3, 0, 0, 'none'],
  ] as const)('%i of %i', (used, total, percent, tone) => {
    expect(usageMeter(used, total)).toEqual({ percent, tone });
  });
});

describe('stale invitations', () => {
  const now = Date.parse('2026-07-10T12:00:00.000Z');
  const at = (ms: number) => ({ id: String(ms), email: 'a@x.org', created_at: new Date(now - ms).toISOString() });
  it('lists only those older than exactly seven days', () => {
    const week = 7 * 86_400_000;
    expect(staleInvitations([at(week), at(week + 1), at(week - 1)], now).map((i) => i.id)).toEqual([String(week + 1)]);
  });
  it.each([
    [1, "1 invitation hasn't been accepted"],
    [2, "2 invitations haven't been accepted"],
  ])('%i', (n, text) => expect(staleTitle(n)).toBe(text));
});

describe('small counts', () => {
  it.each([
    [showingText(5, 22), 'Showing 5 of 22 people.'],
    [showingText(1, 1), 'Showing 1 of 1 person.'],
    [showingText(1146, 1146), 'Showing 1,146 of 1,146 people.'],
    [pendingText(1), '1 invitation pending'],
    [pendingText(3), '3 invitations pending'],
    [seatsCell({ total_used: 12, total_seats: 10 }).free, '0 available'],
    [seatsCell(null).value, '—'],
  ])('%s', (actual, expected) => expect(actual).toBe(expected));
});
