import { describe, expect, it } from 'vitest';

import { barsLayout, clustersLayout, countLine, countWidth, dotsOf, hexSpiral, mulberry32, percentText, pitchFor, round } from './geometry';

describe('dot counts and texts', () => {
  it.each([
    [3, 500, 1],
    [0, 500, 0],
    [749, 500, 1],
    [750, 500, 2],
    [1234, 20, 62],
    [8766, 20, 438],
  ])('%d records at %d a dot are %d dots', (count, unit, dots) => {
    expect(dotsOf(count, unit)).toBe(dots);
  });

  it('rounds halves up and writes counts with percentages and notes', () => {
    expect([round(2.5), round(-2.5), round(2.49)]).toEqual([3, -2, 2]);
    expect(percentText(1, 8)).toBe('13%');
    expect(percentText(5, 0)).toBe('0%');
    expect(countLine({ count: 1234, note: '3 new' }, 10000)).toBe('1,234 · 12% · 3 new');
    expect(countWidth([{ count: 1 }], 1)).toBe(96);
    expect(countWidth([{ count: 1234, note: 'a rather long note here' }], 10000)).toBe(Math.ceil('1,234 · 12% · a rather long note here'.length * 8.2) + 16);
  });
});

describe('pitch', () => {
  it.each([
    [360, 438, 10],
    [1000, 1, 14],
    [100, 438, 5],
  ])('width %d with a largest group of %d dots gives pitch %d', (width, largest, pitch) => {
    expect(pitchFor(width, largest)).toBeCloseTo(pitch, 6);
  });
});

describe('layouts', () => {
  it('puts the bars label above the dots below 560 px and beside them from 560 px', () => {
    const narrow = barsLayout(559, [10, 3], 10, 120);
    const wide = barsLayout(560, [10, 3], 10, 120);
    expect(narrow.labels[0]).toEqual({ x: 0, y: 0, w: 559, h: 24 });
    expect(narrow.dots[0]).toEqual({ x: 5, y: 29 });
    expect(wide.labels[0]!.h).toBe(28);
    expect(wide.dots[0]!.x).toBe(Math.min(230, round(0.28 * 560)) + 16 + 5);
    expect([narrow.labelW, wide.labelW, wide.countW]).toEqual([round(0.7 * 559), 157, 120]);
  });

  it('wraps bars at 40 dots a line and stacks rows 12 px apart', () => {
    const layout = barsLayout(2000, [85, 1], 10, 96);
    expect(layout.dots).toHaveLength(86);
    expect(layout.dots[40]!.y - layout.dots[0]!.y).toBe(10);
    expect(layout.labels[1]!.y).toBe(30 + 12);
    expect(layout.height).toBe(30 + 12 + 28);
  });

  it('keeps each heap on one baseline and wraps rows that do not fit', () => {
    const layout = clustersLayout(400, [50, 5, 5], 10);
    expect(layout.dots).toHaveLength(60);
    expect(layout.labels[0]!.y).toBe(layout.labels[1]!.y);
    expect(layout.labels[2]!.y).toBeGreaterThan(layout.labels[0]!.y);
    expect(layout.labels.every((l) => l.h === 62 && l.w >= 150)).toBe(true);
    expect(layout.height).toBe(layout.labels[2]!.y + 62);
  });

  it('packs the spiral from the centre outward, each point once', () => {
    const points = hexSpiral(61);
    expect(points[0]).toEqual({ x: 0, y: 0 });
    const distances = points.map((p) => Math.hypot(p.x, p.y));
    expect(distances).toEqual([...distances].sort((a, b) => a - b));
    expect(new Set(points.map((p) => `${p.x},${p.y}`)).size).toBe(61);
    expect(distances.slice(1, 7).every((d) => Math.abs(d - 1) < 0.01)).toBe(true);
  });

  it('draws the same numbers from the same seed', () => {
    const a = mulberry32(7919 * 10 + 2);
    const b = mulberry32(7919 * 10 + 2);
    const first = [a(), a(), a()];
    expect([b(), b(), b()]).toEqual(first);
    expect(first.every((x) => x >= 0 && x < 1)).toBe(true);
  });
});
