import { expect, it } from 'vitest';

import { glyphWeight } from './glyph-weight';

it.each([
  [120, 1],
  [96, 1],
  [95, 1.3],
  [48, 1.3],
  [47, 1.6],
  [28, 1.6],
  [27, 1.9],
  [12, 1.9],
])('a glyph of size %i has weight %d', (size, weight) => {
  expect(glyphWeight(size)).toBe(weight);
});
