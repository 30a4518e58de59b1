import { describe, expect, it } from 'vitest';

import { brandingChanges, canDeleteOrganisation, canSaveColours, logoProblem, readColour } from './settings-model';
import { needsPhiConfirmation, sharingChoices } from './sharing-policy';

describe('logoProblem', () => {
  it.each([
    ['image/png', 2_097_152, null],
    ['image/png', 2_097_153, 'The logo must be 2 MB or smaller.'],
    ['image/jpeg', 10, null],
    ['image/webp', 10, null],
    ['image/gif', 10, 'Upload a PNG, JPG or WebP image.'],
    ['image/svg+xml', 10, 'Upload a PNG, JPG or WebP image.'],
    ['', 10, 'Upload a PNG, JPG or WebP image.'],
  ])('%s of %i bytes', (type, size, problem) => expect(logoProblem({ type, size })).toBe(problem));
});

describe('colour fields', () => {
  it.each([
    ['#ABCDEF ', { valid: true, value: '#abcdef' }],
    ['  ', { valid: true, value: null }],
    ['#abc', { valid: false }],
    ['abcdef', { valid: false }],
    ['#abcdeg', { valid: false }],
  ])('%j', (text, reading) => expect(readColour(text)).toEqual(reading));

  it.each([
    ['#ABCDEF ', '', null, null, { brand_color: '#abcdef' }, true],
    ['#abc', '', null, null, {}, false],
    ['#112233', '', '#112233', '#445566', { pattern_color: null }, true],
    ['#112233', '#445566', '#112233', '#445566', {}, false],
    ['', '', '#112233', null, { brand_color: null }, true],
    ['#abc', '#000000', null, null, { pattern_color: '#000000' }, false],
  ])('brand %j pattern %j', (brand, pattern, savedBrand, savedPattern, changes, saveable) => {
    expect(brandingChanges(brand, pattern, savedBrand, savedPattern)).toEqual(changes);
    expect(canSaveColours(brand, pattern, savedBrand, savedPattern)).toBe(saveable);
  });
});

describe('sharing choices', () => {
  it.each([
    [false, false, ['Off', 'Within organization', 'Anyone']],
    [true, false, ['Off', 'Within organization']],
    [true, true, ['Off', 'Org only']],
    [false, true, ['Off', 'Org only', 'Anyone']],
  ])('patient data %s, short %s', (phi, short, labels) => {
    expect(sharingChoices(phi, short).map((c) => c.label)).toEqual(labels);
  });
  it.each([
    [true, 'org_only', true],
    [true, 'off', false],
    [false, 'org_only', false],
  ] as const)('confirmation with patient data %s for %s', (phi, mode, asks) => expect(needsPhiConfirmation(phi, mode)).toBe(asks));
});

describe('canDeleteOrganisation', () => {
  it.each([
    ['Acme ', ' Acme', true],
    ['acme', 'Acme', false],
    ['', '', false],
    ['  ', null, false],
  ])('typed %j for %j', (typed, name, ok) => expect(canDeleteOrganisation(typed, name)).toBe(ok));
});
