import { describe, expect, it } from 'vitest';
import { avatarColor, formatBytes, formatCents, formatDollars, isUnlimitedRole, planLabel } from './plans';
import { nameInitials, userInitials } from '../../kit/format/names';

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

describe('userInitials', () => {
  it.each([
    ['Ada', 'Lovelace', 'x@y.z', 'AL'],
    ['ada', '', 'x@y.z', 'AD'],
    [null, 'stone', 'x@y.z', 'ST'],
    ['', '', 'j.doe@example.org', 'JD'],
    ['  ', null, 'ñ-o@example.org', 'ÑO'],
    ['', '', '.-@example.org', '?'],
    [null, null, null, '?'],
  ])('%j %j %j gives %s', (first, last, email, expected) => {
    expect(userInitials(first, last, email)).toBe(expected);
  });
});

describe('plan labels', () => {
  it.each([
    ['free', 'Free'],
    ['student', 'Plus'],
    ['premium', 'Premium'],
    ['researcher', 'Professional'],
    ['unlimited', 'Unlimited'],
    ['admin', 'Staff'],
    ['', 'Free'],
    ['toString', 'Free'],
    [undefined, 'Free'],
  ])('%j reads %s', (role, label) => {
    expect(planLabel(role)).toBe(label);
  });

  it('counts only "unlimited" as unlimited', () => {
    expect(['unlimited', 'Unlimited', 'admin', '', null].map(isUnlimitedRole)).toEqual([true, false, false, false, false]);
  });
});

describe('amounts and sizes', () => {
  it.each([
    [0, '0 KB'],
    [-3, '0 KB'],
    [500, '500 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [5 * 1024 ** 5, '5120.0 TB'],
  ])('formatBytes(%d) is %s', (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  it.each([
    [150, '$150'],
    [30000, '$30,000'],
    [12.5, '$12.50'],
    [0.1 + 0.2, '$0.30'],
  ])('formatDollars(%d) is %s', (n, text) => {
    expect(formatDollars(n, 'en-US')).toBe(text);
  });

  it('formatCents divides by a hundred first', () => {
    expect([formatCents(2500, 'en-US'), formatCents(1999, 'en-US')]).toEqual(['$25', '$19.99']);
  });
});

describe('avatarColor', () => {
  it('hashes the trimmed, lower-cased text into one of six colours', () => {
    // "a" is 97: 97 mod 6 = 1, so colour 2.
    expect(avatarColor('a')).toBe('var(--avatar-2)');
    expect(avatarColor('  Ada@Example.org ')).toBe(avatarColor('ada@example.org'));
    expect(avatarColor('')).toBe('var(--avatar-1)');
    const seen = new Set(Array.from({ length: 60 }, (_, i) => avatarColor(`user${i}@x.org`)));
    expect([...seen].every((c) => /^var\(--avatar-[1-6]\)$/.test(c))).toBe(true);
  });
});
