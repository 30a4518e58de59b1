import { describe, expect, it, vi } from 'vitest';

import { DotChartAnimator, INTRO_MS } from './animator';
import { fakeCanvas, manualClock } from './fake-canvas';

const targets = [
  { x: 10, y: 10 },
  { x: 20, y: 10 },
  { x: 30, y: 10 },
];
const layout = (positions = targets, styleChanged = false) => ({
  colors: ['--a', '--a', '--b'],
  positions,
  radius: 3,
  width: 300,
  height: 100,
  styleChanged,
});

function setUp(still = false) {
  const fake = fakeCanvas();
  const clock = manualClock();
  const settled = vi.fn();
  document.documentElement.style.setProperty('--a', 'rgb(1, 2, 3)');
  document.documentElement.style.setProperty('--b', 'rgb(4, 5, 6)');
  document.documentElement.style.setProperty('--color-text-muted', 'rgb(9, 9, 9)');
  document.body.appendChild(fake.canvas);
  const anim = new DotChartAnimator(fake.canvas, still, settled, clock);
  return { fake, clock, settled, anim };
}

const at = (circles: { x: number; y: number }[]) => circles.map(({ x, y }) => ({ x, y }));
const coloured = <T extends { fill: string; alpha: number }>(circles: T[]) => circles.filter((c) => c.fill !== 'rgb(9, 9, 9)' && c.alpha > 0);

describe('the dot chart animator', () => {
  it('keeps the dots grey and scattered, with no frames, until it is started', () => {
    const { fake, clock, anim, settled } = setUp();
    anim.setLayout(layout());
    clock.advance(5000);
    expect(clock.pending()).toBe(0);
    expect(coloured(fake.circles())).toHaveLength(0);
    expect(fake.circles().every((c) => c.fill === 'rgb(9, 9, 9)' && Math.abs(c.alpha - 0.35) < 1e-9)).toBe(true);
    expect(at(fake.circles())).not.toEqual(targets);
    expect(settled).not.toHaveBeenCalled();
  });

  it('plays the intro once started: colours, then the flight, then settled and still', () => {
    const { fake, clock, anim, settled } = setUp();
    anim.setLayout(layout());
    anim.start();
    clock.advance(INTRO_MS + 50);
    expect(settled).toHaveBeenCalledTimes(1);
    expect(at(coloured(fake.circles()))).toEqual(targets);
    expect(coloured(fake.circles()).map((c) => c.fill)).toEqual(['rgb(1, 2, 3)', 'rgb(1, 2, 3)', 'rgb(4, 5, 6)']);
    const paints = fake.paints();
    clock.advance(2000);
    expect(fake.paints()).toBe(paints);
    anim.start();
    expect(settled).toHaveBeenCalledTimes(1);
  });

  it('with reduced motion paints once, final and coloured, and settles at once', () => {
    const { fake, clock, anim, settled } = setUp(true);
    anim.setLayout(layout());
    anim.start();
    expect(settled).toHaveBeenCalledTimes(1);
    expect(at(fake.circles())).toEqual(targets);
    expect(fake.circles().every((c) => c.alpha === 1)).toBe(true);
    expect(clock.pending()).toBe(0);
  });

  it('repaints a colour-scheme change in the new colours without moving a dot', () => {
    const { fake, clock, anim } = setUp();
    anim.setLayout(layout());
    anim.start();
    clock.advance(INTRO_MS + 50);
    const before = at(fake.circles());
    document.documentElement.style.setProperty('--a', 'rgb(200, 0, 0)');
    anim.readColors();
    expect(at(fake.circles())).toEqual(before);
    expect(fake.circles()[0]!.fill).toBe('rgb(200, 0, 0)');
  });

  it('glides to a new style with the stagger, and jumps on a later resize', () => {
    const { fake, clock, anim } = setUp();
    anim.setLayout(layout());
    anim.start();
    clock.advance(INTRO_MS + 50);
    const moved = targets.map((p) => ({ x: p.x + 100, y: p.y + 50 }));
    anim.setLayout(layout(moved, true));
    clock.advance(400);
    const mid = at(fake.circles());
    expect(mid).not.toEqual(moved);
    expect(mid).not.toEqual(targets);
    clock.advance(1100);
    expect(at(fake.circles())).toEqual(moved);
    const resized = moved.map((p) => ({ x: p.x / 2, y: p.y }));
    anim.setLayout(layout(resized, false));
    expect(at(fake.circles())).toEqual(resized);
    expect(clock.pending()).toBe(0);
  });

  it('stops its frame when removed', () => {
    const { clock, anim } = setUp();
    anim.setLayout(layout());
    anim.start();
    expect(clock.pending()).toBe(1);
    anim.stop();
    expect(clock.pending()).toBe(0);
  });
});
