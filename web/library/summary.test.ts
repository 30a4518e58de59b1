import { describe, expect, it } from 'vitest';

import { summaryErrors, summarySuccess } from './summary';

describe('the import summary', () => {
  it.each([
    [1, 0, 0, '1 item saved locally.'],
    [0, 3, 3, '0 items saved locally · 3 already in your library, added to this collection.'],
    [2, 3, 1, '2 items saved locally · 3 already in your library, 1 added to this collection.'],
    [4, 0, 2, '4 items saved locally.'],
    [2, 1, 0, '2 items saved locally · 1 already in your library.'],
  ])('added %i, duplicates %i, linked %i: %s', (added, duplicates, linked, text) => {
    expect(summarySuccess({ added, duplicates, linked })).toBe(text);
  });

  it.each([
    [0, ''],
    [1, 'e1'],
    [6, 'e1\ne2\ne3\ne4\ne5\ne6'],
    [7, 'e1\ne2\ne3\ne4\ne5\ne6\n1 more files could not be imported.'],
    [8, 'e1\ne2\ne3\ne4\ne5\ne6\n2 more files could not be imported.'],
  ])('%i errors show as %j', (count, text) => {
    expect(summaryErrors(Array.from({ length: count }, (_, at) => `e${at + 1}`))).toBe(text);
  });
});
