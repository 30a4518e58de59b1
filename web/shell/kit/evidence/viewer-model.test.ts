import { describe, expect, it } from 'vitest';

import { chipText, doiHref, findQuoteInItems, fitScale, mergeLineBoxes, referenceLine, squash, zoomStep, type TextItemLike } from './viewer-model';

// One text item per word chunk, laid left to right on a line at height y.
const item = (str: string, x: number, y: number, width = 50, height = 10): TextItemLike => ({ str, transform: [height, 0, 0, height, x, y], width, height });

const words = (text: string, y = 700): TextItemLike[] => text.match(/.{1,20}/g)!.map((chunk, i) => item(chunk, 40 + i * 52, y));

const letters = (n: number, seed = 'abcdefghijklmnopqrstuvwxyz0123456789'): string => Array.from({ length: n }, (_, i) => seed[(i * 7) % seed.length]).join('');

describe('zoom and fit', () => {
  it('steps exactly and stays within bounds', () => {
    let s = 1;
    for (let i = 0; i < 4; i += 1) s = zoomStep(s, 1);
    expect(s).toBe(1.6);
    for (let i = 0; i < 20; i += 1) s = zoomStep(s, 1);
    expect(s).toBe(2.4);
    for (let i = 0; i < 30; i += 1) s = zoomStep(s, -1);
    expect(s).toBe(0.7);
  });

  it.each([
    [1000, 600, 0.7],
    [600, 640, 1],
    [100, 2000, 2.4],
    [760, null, 1],
    [320, 100, 1],
  ])('page %i in pane %s fits at %s', (page, pane, expected) => {
    expect(fitScale(page, pane)).toBeCloseTo(expected, 10);
  });
});

describe('browser search', () => {
  it('never searches a quote under 16 squashed characters', () => {
    const quote = letters(15);
    expect(squash(quote)).toHaveLength(15);
    expect(findQuoteInItems(quote, words(`${quote} more text follows`), 1)).toBeNull();
  });

  it('grades partial prefixes by coverage', () => {
    const quote = letters(100);
    const page40 = words(`intro ${quote.slice(0, 40)} zzzz`);
    const hit = findQuoteInItems(quote, page40, 2);
    expect(hit).not.toBeNull();
    expect(hit!.coverage).toBeCloseTo(0.4, 5);
    expect(hit!.highlight).toMatchObject({ page: 2, weak: true });

    expect(findQuoteInItems(quote, words(`intro ${quote.slice(0, 30)} zzzz`), 2)).toBeNull();

    const full = findQuoteInItems(quote, words(`intro ${quote} outro`), 2);
    expect(full).toMatchObject({ coverage: 1, highlight: { weak: false } });
  });

  it('matches across case, punctuation and accents', () => {
    const hit = findQuoteInItems('Acute effect of speed exercise', [item('ACUTE EFFECT of', 10, 100), item('Speed-exercise!', 70, 100)], 1);
    expect(hit?.coverage).toBe(1);
  });

  it('merges items on one line and splits at wide gaps or new lines', () => {
    expect(
      mergeLineBoxes([
        [0, 0, 50, 10],
        [52, 0, 100, 10],
      ]),
    ).toEqual([[0, 0, 100, 10]]);
    expect(
      mergeLineBoxes([
        [0, 0, 50, 10],
        [71, 0, 100, 10],
      ]),
    ).toEqual([
      [0, 0, 50, 10],
      [71, 0, 100, 10],
    ]);
    expect(
      mergeLineBoxes([
        [0, 20, 50, 30],
        [0, 0, 50, 10],
      ]),
    ).toEqual([
      [0, 20, 50, 30],
      [0, 0, 50, 10],
    ]);
  });

  it('boxes only contributing items and skips zero-width ones', () => {
    const quote = 'the quoted passage sits here';
    const items = [item('unrelated words', 10, 500), item('the quoted passage', 10, 300, 90), item('', 100, 300, 0), item('sits here', 105, 300, 40)];
    const hit = findQuoteInItems(quote, items, 1)!;
    expect(hit.highlight.rects).toEqual([[10, 300 - 2.2, 145, 300 + 8.2]]);
  });
});

describe('header text', () => {
  it.each([
    [{ authors: ['A', 'B', 'C', 'D'], year: 2020, journal: 'J' }, 'T', 'A, B, C et al. (2020) · J'],
    [{ authors: ['A'], journal: 'J' }, 'T', 'A (?) · J'],
    [{ authors: ['A'] }, 'Title', 'Title'],
  ])('reference %#', (ref, title, expected) => {
    expect(referenceLine(ref, title)).toBe(expected);
  });

  it('keeps DOI slashes and encodes the rest', () => {
    expect(doiHref('10.1000/a b?c')).toBe('https://doi.org/10.1000/a%20b%3Fc');
  });

  it.each([
    ['L', '', {}, 'L'],
    ['L', 'x'.repeat(41), { weak: true }, `L = ${'x'.repeat(39)}...  (approximate)`],
    ['L', '7', { foundInViewer: true, weak: true }, 'L = 7  (approximate)'],
    ['L', '7', { foundInViewer: true }, 'L = 7  (found in viewer)'],
  ])('chip %#', (label, value, opts, expected) => {
    expect(chipText(label, value, opts)).toBe(expected);
  });
});
