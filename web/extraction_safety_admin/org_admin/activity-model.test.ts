import { afterAll, describe, expect, it } from 'vitest';

// Day bounds are local: this file runs in New York time whatever the machine's zone.
const zone = process.env.TZ;
process.env.TZ = 'America/New_York';
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

import { activityPages, activityQuery, activityRangeText, latestOnly } from './activity-model';

describe('activityQuery', () => {
  it('asks for the whole local day of a one-day range', () => {
    const day = new Date(2026, 6, 1);
    expect(activityQuery({ member: null, group: 'all', start: day, end: day })).toEqual({
      since: '2026-07-01T04:00:00.000Z',
      until: '2026-07-02T03:59:59.999Z',
    });
  });
  it.each([
    [{ member: null, group: 'all', start: null, end: null }, {}],
    [
      { member: 'mem_4', group: 'sign-in', start: null, end: null },
      { member: 'mem_4', action_group: 'sign-in' },
    ],
    [
      { member: null, group: 'support', start: new Date(2026, 0, 15), end: null },
      { action_group: 'support', since: '2026-01-15T05:00:00.000Z' },
    ],
  ] as const)('%j', (filters, query) => {
    expect(activityQuery({ ...filters })).toEqual(query);
  });
});

describe('paging', () => {
  it.each([
    [1, 50, 50, null, 1],
    [2, 51, 1, '51–51 of 51', 2],
    [1, 51, 50, '1–50 of 51', 2],
    [3, 1234, 50, '101–150 of 1,234', 25],
    [1, 0, 0, null, 1],
  ] as const)('page %i of a total of %i', (page, total, shown, text, pages) => {
    expect(activityRangeText(page, total, shown, 'en-US')).toBe(text);
    expect(activityPages(total)).toBe(pages);
  });
});

describe('latestOnly', () => {
  it('applies only the newest ticket', () => {
    const gate = latestOnly();
    const first = gate.next();
    const second = gate.next();
    expect([gate.isLatest(first), gate.isLatest(second)]).toEqual([false, true]);
  });
});
