import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { clampView, splitCountries, zoomAt } from './map-view';
import { PvCountryMap } from './PvCountryMap';
import { DRAWN_NAMES, SHAPES } from './world-shapes';

const COUNTRIES = [
  { country: 'United States', count: 12, from_affiliation: 2 },
  { country: 'Germany', count: 3 },
  { country: 'Singapore', count: 2 },
  { country: null, count: 5 },
];

function Harness({ onSelect = () => undefined }: { onSelect?: (c: string | null) => void }) {
  const [selected, setSelected] = useState<string | null>(null);
  return (
    <>
      <PvCountryMap countries={COUNTRIES} selected={selected} onSelect={(c) => (onSelect(c), setSelected(c))} />
      <output data-testid="selected">{selected ?? 'none'}</output>
    </>
  );
}

const selected = () => screen.getByTestId('selected').textContent;
const transform = (container: HTMLElement) => container.querySelector('svg g')!.getAttribute('transform');
const country = (container: HTMLElement, atlasName: string) => container.querySelector(`path[data-country="${atlasName}"]`)!;

describe('the world shapes', () => {
  it('draw every country of the atlas but Antarctica', () => {
    expect(SHAPES).toHaveLength(176);
    expect(DRAWN_NAMES.has('Antarctica')).toBe(false);
  });
});

describe('the data split', () => {
  it('puts service names on the atlas, small countries aside and no country only under not stated', () => {
    const split = splitCountries(COUNTRIES, DRAWN_NAMES);
    expect(DRAWN_NAMES.has('Singapore')).toBe(false);
    expect([...split.onMap.keys()]).toEqual(['United States of America', 'Germany']);
    expect(split.offMap).toEqual([{ country: 'Singapore', count: 2 }]);
    expect([split.notStated, split.fromAffiliation, split.maximum]).toEqual([5, 2, 12]);
  });
});

describe('the view', () => {
  it.each<[string, Parameters<typeof clampView>[0], ReturnType<typeof clampView>]>([
    ['zoom 1 cannot move', { k: 1, x: 30, y: -30 }, { k: 1, x: 0, y: 0 }],
    ['zoom 2 stops at the far edges', { k: 2, x: -2000, y: -2000 }, { k: 2, x: -960, y: -480 }],
    ['zoom beyond the range', { k: 12, x: 0, y: 0 }, { k: 8, x: 0, y: 0 }],
  ])('%s', (_name, view, expected) => {
    expect(clampView(view)).toEqual(expected);
  });

  it('keeps the point under the pointer in place', () => {
    const view = zoomAt({ k: 2, x: -400, y: -200 }, 1.5, 300, 200);
    expect((300 - view.x) / view.k).toBeCloseTo((300 + 400) / 2);
    expect((200 - view.y) / view.k).toBeCloseTo((200 + 200) / 2);
  });
});

describe('the country map', () => {
  it('shades "United States" on the atlas shape and picks it by its service name', () => {
    const { container } = render(<Harness />);
    const us = country(container, 'United States of America');
    expect(us).toHaveAttribute('fill', 'var(--chart-map-4)');
    expect(us).toHaveAccessibleName('United States: 12 patients');
    expect(country(container, 'Germany')).toHaveAttribute('fill', 'var(--chart-map-1)');
    expect(country(container, 'France')).toHaveAttribute('fill', 'var(--chart-map-0)');
    fireEvent.click(us);
    expect(selected()).toBe('United States');
    expect(us).toHaveAttribute('aria-pressed', 'true');
    fireEvent.keyDown(us, { key: 'Enter' });
    expect(selected()).toBe('none');
  });

  it('lists what it cannot draw and what has no country', () => {
    render(<Harness />);
    expect(screen.getByText(/Too small to draw:/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Singapore 2' }));
    expect(selected()).toBe('Singapore');
    expect(screen.getByText('Country not stated: 5')).toBeInTheDocument();
    expect(screen.getByText("2 placed by the corresponding author's country because the case does not name one.")).toBeInTheDocument();
  });

  it('zooms in five times to the limit and resets', () => {
    const { container } = render(<Harness />);
    const zoomIn = screen.getByRole('button', { name: 'Zoom in' });
    expect(screen.getByRole('button', { name: 'Zoom out' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Reset map' })).toBeDisabled();
    for (let i = 0; i < 5; i += 1) fireEvent.click(zoomIn);
    expect(transform(container)).toMatch(/scale\(8\)$/);
    expect(zoomIn).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Reset map' }));
    expect(transform(container)).toBe('translate(0 0) scale(1)');
  });

  it('selects on a press within 4 px, not at the end of a drag, and never drags at zoom 1', () => {
    const { container } = render(<Harness />);
    const svg = container.querySelector('svg')!;
    const us = country(container, 'United States of America');
    fireEvent.pointerDown(us, { button: 0, pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(us, { pointerId: 1, clientX: 102, clientY: 102 });
    fireEvent.pointerUp(us, { pointerId: 1, clientX: 102, clientY: 102 });
    fireEvent.click(us);
    expect(selected()).toBe('United States');

    vi.useFakeTimers();
    try {
      fireEvent.pointerDown(us, { button: 0, pointerId: 2, clientX: 100, clientY: 100 });
      fireEvent.pointerMove(svg, { pointerId: 2, clientX: 140, clientY: 120 });
      fireEvent.pointerUp(svg, { pointerId: 2, clientX: 140, clientY: 120 });
      fireEvent.click(us);
      expect(selected()).toBe('United States');
      expect(transform(container)).toBe('translate(0 0) scale(1)');
      act(() => vi.runAllTimers());
    } finally {
      vi.useRealTimers();
    }
    fireEvent.click(us);
    expect(selected()).toBe('none');
  });

  it('drags within the edges once zoomed', () => {
    const { container } = render(<Harness />);
    const svg = container.querySelector('svg')!;
    fireEvent.click(screen.getByRole('button', { name: 'Zoom in' }));
    const before = transform(container);
    fireEvent.pointerDown(svg, { button: 0, pointerId: 3, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(svg, { pointerId: 3, clientX: 90, clientY: 100 });
    fireEvent.pointerUp(svg, { pointerId: 3, clientX: 90, clientY: 100 });
    expect(transform(container)).not.toBe(before);
    fireEvent.pointerDown(svg, { button: 0, pointerId: 4, clientX: 0, clientY: 0 });
    fireEvent.pointerMove(svg, { pointerId: 4, clientX: 5000, clientY: 5000 });
    expect(transform(container)).toBe('translate(0 0) scale(1.6)');
  });

  it('takes the wheel for itself', () => {
    const { container } = render(<Harness />);
    const wheel = new WheelEvent('wheel', { deltaY: -400, bubbles: true, cancelable: true });
    act(() => {
      container.querySelector('svg')!.dispatchEvent(wheel);
    });
    expect(wheel.defaultPrevented).toBe(true);
    expect(transform(container)).not.toBe('translate(0 0) scale(1)');
  });
});
