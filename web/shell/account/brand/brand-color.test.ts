import { describe, expect, it } from 'vitest';

import { brandPalette, brandThemeVariables, isBrandHex, parseHex, resolvePatternColor, safeLightening } from './brand-color';

describe('isBrandHex', () => {
  it.each([
    ['#1A33B6', true],
    ['  #1a33b6 ', true],
    ['#FFCC00 ', true],
    ['#1a33b', false],
    ['1a33b6', false],
    ['#fff', false],
    ['#1a33b6a', false],
    ['#gggggg', false],
    ['', false],
    [null, false],
    [undefined, false],
    [0x1a33b6, false],
  ])('%j is %s', (value, valid) => {
    expect(isBrandHex(value)).toBe(valid);
  });
});

describe('brandPalette', () => {
  it('gives the ten shades of #1a33b6 with the largest lightening', () => {
    expect(safeLightening(parseHex('#1a33b6'))).toBe(0.25);
    expect(brandPalette('#1a33b6')).toEqual(['#eff1fa', '#d8dcf3', '#b1bae6', '#8693d8', '#5f70cc', '#5366c8', '#374dbf', '#1a33b6', '#152993', '#102073']);
  });

  it.each([
    ['#0d7a5f', 0.08, { 5: '#20856c', 7: '#0d7a5f' }],
    // White text never reaches the contrast on yellow: no lightening at all.
    ['#ffcc00', 0, { 5: '#ffcc00', 6: '#ffcc00', 7: '#ffcc00' }],
    [' #1A33B6 ', 0.25, { 7: '#1a33b6' }],
  ])('%s lightens by %s', (color, s, shades) => {
    expect(safeLightening(parseHex(color))).toBe(s);
    const palette = brandPalette(color);
    for (const [index, shade] of Object.entries(shades)) expect(palette[Number(index)]).toBe(shade);
  });
});

describe('brandThemeVariables', () => {
  it('light scheme: the colour itself is the main colour, shade 8 the hover', () => {
    const vars = brandThemeVariables('#1a33b6', 'light');
    expect(vars).toMatchObject({
      '--primary-color': 'rgb(26, 51, 182)',
      '--primary-color-r': '26',
      '--primary-color-g': '51',
      '--primary-color-b': '182',
      '--accent-color': 'rgb(26, 51, 182)',
      '--primary-color-hover': 'rgb(21, 41, 147)',
      '--secondary-color': 'rgb(21, 41, 147)',
      '--secondary-color-b': '147',
      '--primary-wash': 'rgba(26, 51, 182, 0.08)',
      '--color-background-sky-blue': 'rgb(239, 241, 250)',
      '--mantine-color-brand-0': 'rgb(239, 241, 250)',
      '--mantine-color-brand-9': 'rgb(16, 32, 115)',
      '--mantine-color-brand-filled': 'rgb(26, 51, 182)',
      '--mantine-color-brand-filled-hover': 'rgb(21, 41, 147)',
      '--mantine-color-brand-light': 'rgb(216, 220, 243)',
      '--mantine-color-brand-light-hover': 'rgb(177, 186, 230)',
      '--mantine-color-brand-light-color': 'rgb(16, 32, 115)',
      '--mantine-color-brand-outline': 'rgb(26, 51, 182)',
      '--mantine-color-brand-outline-hover': 'rgba(26, 51, 182, 0.05)',
      '--mantine-color-brand-text': 'rgb(26, 51, 182)',
      '--mantine-color-anchor': 'rgb(26, 51, 182)',
    });
  });

  it('dark scheme: shade 5 is the main colour, darkened for hover and the light variants', () => {
    const vars = brandThemeVariables('#1a33b6', 'dark');
    // shade 5 #5366c8; hover = 0.85 of it; shade 9 #102073 halved and at 0.7.
    expect(vars).toMatchObject({
      '--primary-color': 'rgb(83, 102, 200)',
      '--accent-color-g': '102',
      '--primary-color-hover': 'rgb(71, 87, 170)',
      '--primary-wash': 'rgba(83, 102, 200, 0.14)',
      '--color-background-sky-blue': 'rgba(83, 102, 200, 0.18)',
      '--mantine-color-brand-filled': 'rgb(83, 102, 200)',
      '--mantine-color-brand-filled-hover': 'rgb(71, 87, 170)',
      '--mantine-color-brand-light': 'rgb(8, 16, 58)',
      '--mantine-color-brand-light-hover': 'rgb(11, 22, 81)',
      '--mantine-color-brand-light-color': 'rgb(239, 241, 250)',
      '--mantine-color-brand-outline': 'rgb(216, 220, 243)',
      '--mantine-color-brand-outline-hover': 'rgba(216, 220, 243, 0.05)',
      '--mantine-color-brand-text': 'rgb(177, 186, 230)',
      '--mantine-color-anchor': 'rgb(177, 186, 230)',
    });
  });
});

describe('resolvePatternColor', () => {
  it.each([
    ['#1a33b6', undefined, 'light', '#0d1a5b'],
    ['#1a33b6', undefined, 'dark', '#2a3364'],
    ['#000000', undefined, 'light', '#4d4d4d'],
    ['#1a33b6', '  #ABCDEF ', 'light', '#abcdef'],
    ['nope', '#ABCDEF', 'dark', '#abcdef'],
    ['#1a33b6', '#abc', 'light', '#0d1a5b'],
    ['nope', undefined, 'light', null],
    [undefined, '', 'dark', null],
  ] as const)('brand %j, pattern %j, %s scheme gives %j', (brand, pattern, scheme, expected) => {
    expect(resolvePatternColor(brand, pattern, scheme)).toBe(expected);
  });
});
