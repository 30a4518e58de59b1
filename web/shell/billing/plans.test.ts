import { describe, expect, it } from 'vitest';
import { nameInitials } from './plans';

describe('nameInitials', () => {
  it.each([
    ['ada', 'AD'],
    ['river stone lab', 'RS'],
    ['  Ada   Lovelace  ', 'AL'],
    ['', '?'],
    ['   ', '?'],
    [null, '?'],
  ])('%j gives %s', (name, expected) => {
    expect(nameInitials(name)).toBe(expected);
  });
});
