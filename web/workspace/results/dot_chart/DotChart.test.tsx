import { MantineProvider } from '@mantine/core';
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { theme } from '../../../shell/kit/theme/theme';
import { DotChart, type ChartMode } from './DotChart';
import type { ChartGroup } from './geometry';

// Observers the test drives: the chart's size, how much of it is in view, and the theme attribute.
let views: { callback: IntersectionObserverCallback; disconnect: () => void }[] = [];
let sizes: ResizeObserverCallback[] = [];
let width = 360;
let painted: { x: number; y: number; fill: string }[][] = [];
let frames: FrameRequestCallback[] = [];

beforeEach(() => {
  views = [];
  sizes = [];
  painted = [];
  frames = [];
  width = 360;
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      constructor(callback: IntersectionObserverCallback) {
        views.push({ callback, disconnect: () => undefined });
      }
      observe() {}
      disconnect() {}
    },
  );
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: ResizeObserverCallback) {
        sizes.push(callback);
      }
      observe() {}
      disconnect() {}
    },
  );
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal('cancelAnimationFrame', () => undefined);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(() => width);
  let current: { x: number; y: number; fill: string }[] = [];
  let pending = { x: 0, y: 0 };
  const ctx = {
    fillStyle: '',
    globalAlpha: 1,
    setTransform: () => undefined,
    clearRect: () => {
      current = [];
      painted.push(current);
    },
    beginPath: () => undefined,
    arc: (x: number, y: number) => void (pending = { x, y }),
    fill: () => void (ctx.globalAlpha > 0 && current.push({ ...pending, fill: String(ctx.fillStyle) })),
  };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => ctx as unknown as CanvasRenderingContext2D);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const groups: ChartGroup[] = [
  { key: 'included', label: 'Included', count: 3, color: '--chart-included' },
  { key: 'excluded', label: 'Excluded', count: 1500, color: '--chart-excluded' },
  { key: 'none', label: 'Nothing', count: 0, color: '--chart-cat-1' },
];

function draw(mode: ChartMode = 'bars', onSelect?: (key: string) => void) {
  const view = render(
    <MantineProvider theme={theme} env="test">
      <DotChart groups={groups} unit={500} total={1503} mode={mode} onSelect={onSelect} />
    </MantineProvider>,
  );
  return { ...view, box: () => view.container.querySelector('.dot-chart')! };
}

const seen = (ratio: number) =>
  act(() => {
    for (const v of views) v.callback([{ isIntersecting: ratio > 0, intersectionRatio: ratio } as IntersectionObserverEntry], {} as IntersectionObserver);
  });

describe('DotChart', () => {
  it('gives a group of 3 records at 500 a dot one dot and an empty group none, which cannot be picked', () => {
    const onSelect = vi.fn();
    const { box, container } = draw('bars', onSelect);
    expect(box().getAttribute('data-dots')).toBe('4');
    expect(container.querySelector('button[data-group="included"]')).not.toBeNull();
    expect(container.querySelector('button[data-group="none"]')).toBeNull();
    expect(container.querySelector('[data-group="none"]')).not.toBeNull();
  });

  it('stays grey and still out of view, and starts once a fifth of it shows', () => {
    const { box } = draw();
    seen(0.1);
    expect(frames).toHaveLength(0);
    expect(box().className).not.toContain('is-settled');
    const colours = new Set(painted.flat().map((c) => c.fill));
    expect([...colours].every((c) => c === 'gray' || c === '')).toBe(true);
    seen(0.2);
    expect(frames.length).toBeGreaterThan(0);
  });

  it('with reduced motion draws once, final, and is settled at once', () => {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) => ({ matches: query.includes('reduce'), media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
    );
    const { box } = draw();
    seen(1);
    expect(box().className).toContain('is-settled');
    expect(frames).toHaveLength(0);
  });

  it('sizes the box to the current style and marks the bars widths', () => {
    const { box, rerender } = draw('bars');
    const bars = parseFloat((box() as HTMLElement).style.height);
    expect((box() as HTMLElement).style.getPropertyValue('--bar-label-w')).toBe(`${Math.round(0.7 * 360)}px`);
    rerender(
      <MantineProvider theme={theme} env="test">
        <DotChart groups={groups} unit={500} total={1503} mode="clusters" />
      </MantineProvider>,
    );
    expect(box().className).toContain('is-clusters');
    expect(parseFloat((box() as HTMLElement).style.height)).not.toBe(bars);
  });

  it('repaints on a colour-scheme switch without moving a dot', async () => {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) => ({ matches: query.includes('reduce'), media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
    );
    draw();
    seen(1);
    const before = painted.at(-1)!.map(({ x, y }) => ({ x, y }));
    const count = painted.length;
    await act(async () => {
      document.documentElement.setAttribute('data-mantine-color-scheme', 'dark');
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(painted.length).toBeGreaterThan(count);
    expect(painted.at(-1)!.map(({ x, y }) => ({ x, y }))).toEqual(before);
  });
});
