import { describe, expect, it } from 'vitest';

import { formatBytes, formatShortDate } from './display-format';

describe('formatBytes', () => {
  it.each([
    [0, '0 KB'],
    [-5, '0 KB'],
    [Number.NaN, '0 KB'],
    [1, '1 B'],
    [500, '500 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [5 * 1024 ** 2, '5.0 MB'],
    [3.25 * 1024 ** 3, '3.3 GB'],
    [2 * 1024 ** 4, '2.0 TB'],
    // No unit past TB: the value keeps growing instead.
    [2048 * 1024 ** 4, '2048.0 TB'],
  ])('%s bytes read %s', (n, expected) => {
    expect(formatBytes(n)).toBe(expected);
  });
});

describe('formatShortDate', () => {
  it('gives the short month, the day and the year', () => {
    expect(formatShortDate(new Date(2026, 2, 5, 15, 30), 'en-US')).toBe('Mar 5, 2026');
    expect(formatShortDate(new Date(2026, 11, 31, 23, 59).getTime(), 'en-US')).toBe('Dec 31, 2026');
  });

  it('reads a service timestamp', () => {
    const stamp = new Date(2025, 0, 9, 12).toISOString();
    expect(formatShortDate(stamp, 'en-US')).toBe('Jan 9, 2025');
  });

  it.each([[null], [undefined], [''], ['not a date'], [Number.NaN], [new Date('nope')]])('shows a dash for %s', (value) => {
    expect(formatShortDate(value, 'en-US')).toBe('—');
  });
});
