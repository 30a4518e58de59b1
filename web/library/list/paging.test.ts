import { describe, expect, it } from 'vitest';

import { clampPage, pageCount, pageSlice, rangeLabel } from './paging';

describe('paging', () => {
  it.each([
    [0, 1],
    [1, 1],
    [100, 1],
    [101, 2],
    [250, 3],
  ])('%i references make %i pages', (total, pages) => {
    expect(pageCount(total)).toBe(pages);
  });

  it.each([
    [1, 250, '1–100 of 250'],
    [3, 250, '201–250 of 250'],
    // a page past the end (the list shrank) shows as the last one
    [9, 250, '201–250 of 250'],
    [2, 12_345, '101–200 of 12,345'],
  ])('page %i of %i reads %s', (page, total, label) => {
    expect(rangeLabel(page, total, 100, 'en-US')).toBe(label);
  });

  it('writes the numbers as the locale does', () => {
    expect(rangeLabel(13, 12_345, 100, 'de-DE')).toBe('1.201–1.300 of 12.345');
  });

  it('slices the page, clamped to the list', () => {
    const list = Array.from({ length: 250 }, (_, at) => at);
    expect(pageSlice(list, 3)).toEqual(list.slice(200));
    expect(pageSlice(list, 7)).toEqual(list.slice(200));
    expect(clampPage(0, 250)).toBe(1);
  });
});
