import { describe, expect, it } from 'vitest';

import { arrowTarget, greetingName, LAST_KIND_KEY, parkMiller, readLastKind, starChart, taskCards, writeLastKind } from './picker-model';

const store = (value: string | null) => ({ getItem: (key: string) => (key === LAST_KIND_KEY ? value : null) });
const broken = {
  getItem: () => {
    throw new Error('denied');
  },
  setItem: () => {
    throw new Error('denied');
  },
};

describe('remembered kind', () => {
  it.each([
    ['review', 'review'],
    ['safety', 'safety'],
    ['other', null],
    ['', null],
    [null, null],
  ])('stored %j reads as %j', (stored, expected) => {
    expect(readLastKind(store(stored))).toBe(expected);
  });

  it('unreadable or unwritable storage is ignored', () => {
    expect(readLastKind(broken)).toBeNull();
    expect(() => writeLastKind('safety', broken)).not.toThrow();
  });
});

describe('task cards', () => {
  it.each([
    [
      'review',
      true,
      [
        ['CSV, RIS, NBIB, BibTeX', '1 credit per abstract'],
        ['Up to 1,000 PDFs', '10,000 pages per run', '2 credits per page'],
        ['Up to 80 PDFs', '1,000 pages per run', '4 credits per page', 'report included'],
      ],
    ],
    ['review', false, [['CSV, RIS, NBIB, BibTeX'], ['Up to 1,000 PDFs', '10,000 pages per run'], ['Up to 80 PDFs', '1,000 pages per run', 'report included']]],
    ['safety', false, [['PDF, XML, TXT or .zip', 'Up to 80 files'], ['Saved search · PubMed and Europe PMC']]],
  ] as const)('%s with credits %s', (kind, credits, details) => {
    expect(taskCards(kind, credits).map((c) => c.details)).toEqual(details);
  });

  it('the safety kind offers checking papers and the weekly monitor, in that order', () => {
    expect(taskCards('safety', true).map((c) => c.title)).toEqual(['Check papers', 'Weekly monitor']);
  });
});

describe('arrow keys on the kind cards wrap around', () => {
  it.each([
    ['ArrowLeft', 0, 1],
    ['ArrowUp', 0, 1],
    ['ArrowRight', 1, 0],
    ['ArrowDown', 0, 1],
    ['Enter', 0, null],
  ])('%s from %i goes to %j', (key, from, to) => {
    expect(arrowTarget(key, from, 2)).toBe(to);
  });
});

describe('greeting name', () => {
  it.each([
    ['  Ada ', 'Ada Lovelace', 'ada@x.org', 'Ada'],
    ['', 'Grace Hopper', 'grace@x.org', 'Grace'],
    ['', 'grace@x.org', 'grace@x.org', ''],
    [null, null, null, ''],
  ])('first %j, display %j', (first, display, email, expected) => {
    expect(greetingName(first, display, email)).toBe(expected);
  });
});

describe('star chart', () => {
  it('the generator is the minimal-standard one', () => {
    const r = parkMiller(1);
    expect(r()).toBeCloseTo(16807 / 2147483647, 15);
    expect(r()).toBeCloseTo(282475249 / 2147483647, 15);
  });

  it('the same seed gives the same chart, of 7 groups of 3 to 5 stars and 80 dust points', () => {
    const a = starChart(9);
    expect(starChart(9)).toEqual(a);
    expect(a.groups).toHaveLength(7);
    for (const g of a.groups) {
      expect(g.length).toBeGreaterThanOrEqual(3);
      expect(g.length).toBeLessThanOrEqual(5);
    }
    expect(a.dust).toHaveLength(80);
    const stars = a.groups.flat();
    expect(stars.every((s) => Number.isInteger(s.x) && Number.isInteger(s.y) && [1.4, 1.8, 2.6].includes(s.r))).toBe(true);
    expect(stars.every((s) => s.delay >= 0 && s.delay <= 4 && Math.round(s.delay * 10) === s.delay * 10)).toBe(true);
    expect(a.dust.every((d) => d.x >= 0 && d.x <= 1440 && d.y >= 0 && d.y <= 260)).toBe(true);
    expect(starChart(10)).not.toEqual(a);
  });

  it('the first group is drawn from the first draws of seed 9', () => {
    const r = parkMiller(9);
    const cx = 40 + r() * 1360;
    r();
    const n = 3 + Math.floor(r() * 3);
    const x = Math.round(cx + (r() - 0.5) * 140);
    expect(starChart(9).groups[0]).toHaveLength(n);
    expect(starChart(9).groups[0]?.[0]?.x).toBe(x);
  });
});
