// The grid's two pane handles: pointer drags (once per animation frame), the keyboard and
// double-click, and fitting the stored layout whenever the page changes size.
import { useCallback, useLayoutEffect, useRef, type KeyboardEvent, type PointerEvent } from 'react';

import {
  fitPanes,
  KEY_STEP,
  KEY_STEP_LARGE,
  LIST_INITIAL_SHARE,
  LIST_MIN,
  listMax,
  readLayout,
  SIDEBAR_INITIAL,
  SIDEBAR_MIN,
  sidebarMax,
  storedWidths,
  storeLayout,
  type PaneWidths,
} from './pane-layout';

export type Pane = 'sidebar' | 'list';

/** Set on the body while a handle is dragged: resize cursor, no text selection, reader ignores the pointer. */
export const RESIZING_ATTRIBUTE = 'data-library-resizing';

interface Drag {
  pane: Pane;
  startX: number;
  start: number;
  x: number;
  frame: number;
}

export interface HandleProps {
  ref: (element: HTMLDivElement | null) => void;
  role: 'separator';
  'aria-orientation': 'vertical';
  'aria-label': string;
  title: string;
  tabIndex: 0;
  onPointerDown: (event: PointerEvent<HTMLDivElement>) => void;
  onPointerMove: (event: PointerEvent<HTMLDivElement>) => void;
  onPointerUp: (event: PointerEvent<HTMLDivElement>) => void;
  onLostPointerCapture: (event: PointerEvent<HTMLDivElement>) => void;
  onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void;
  onDoubleClick: () => void;
}

const LABELS: Record<Pane, string> = {
  sidebar: 'Resize the collections sidebar',
  list: 'Resize the paper list',
};

export function usePaneLayout() {
  const grid = useRef<HTMLDivElement | null>(null);
  const handles = useRef<Record<Pane, HTMLDivElement | null>>({ sidebar: null, list: null });
  const widths = useRef<PaneWidths>({ sidebar: SIDEBAR_INITIAL, list: 0 });
  const drag = useRef<Drag | null>(null);

  const pageWidth = () => grid.current?.clientWidth ?? 0;

  const apply = useCallback((next: PaneWidths, width: number) => {
    widths.current = next;
    const element = grid.current;
    if (!element) return;
    element.style.setProperty('--library-sidebar', `${Math.round(next.sidebar)}px`);
    element.style.setProperty('--library-list', `${Math.round(next.list)}px`);
    const values: Record<Pane, [number, number, number]> = {
      sidebar: [next.sidebar, SIDEBAR_MIN, sidebarMax(width)],
      list: [next.list, LIST_MIN, listMax(width, next.sidebar)],
    };
    for (const pane of ['sidebar', 'list'] as const) {
      const handle = handles.current[pane];
      if (!handle) continue;
      const [now, min, max] = values[pane];
      handle.setAttribute('aria-valuenow', String(Math.round(now)));
      handle.setAttribute('aria-valuemin', String(Math.round(min)));
      handle.setAttribute('aria-valuemax', String(Math.round(max)));
    }
  }, []);

  /** Fits one pane's wanted width beside the other's current one; null before the page has a width. */
  const fit = useCallback(
    (pane: Pane, value: number): PaneWidths | null => {
      const width = pageWidth();
      if (!(width > 0)) return null;
      const fitted = fitPanes({ ...widths.current, [pane]: value }, width);
      apply(fitted, width);
      return fitted;
    },
    [apply],
  );

  const commit = useCallback(
    (pane: Pane, value: number) => {
      const fitted = fit(pane, value);
      if (fitted) storeLayout(fitted, pageWidth());
    },
    [fit],
  );

  useLayoutEffect(() => {
    const element = grid.current;
    if (!element) return;
    const applyStored = () => {
      if (drag.current) return;
      const width = pageWidth();
      if (width > 0) apply(storedWidths(readLayout(), width), width);
    };
    applyStored();
    const observer = new ResizeObserver(applyStored);
    observer.observe(element);
    return () => {
      observer.disconnect();
      if (drag.current) cancelAnimationFrame(drag.current.frame);
      drag.current = null;
      document.body.removeAttribute(RESIZING_ATTRIBUTE);
    };
  }, [apply]);

  const handleProps = (pane: Pane): HandleProps => {
    const end = (x: number | null) => {
      const current = drag.current;
      if (!current || current.pane !== pane) return;
      cancelAnimationFrame(current.frame);
      drag.current = null;
      document.body.removeAttribute(RESIZING_ATTRIBUTE);
      commit(pane, current.start + (x ?? current.x) - current.startX);
    };
    return {
      ref: (element) => {
        handles.current[pane] = element;
      },
      role: 'separator',
      'aria-orientation': 'vertical',
      'aria-label': LABELS[pane],
      title: 'Drag to resize · double-click to reset',
      tabIndex: 0,
      onPointerDown: (event) => {
        if (event.button !== 0 || drag.current) return;
        event.preventDefault();
        try {
          event.currentTarget.setPointerCapture(event.pointerId);
        } catch {
          // a pointer that is already gone: the drag ends at once on release
        }
        document.body.setAttribute(RESIZING_ATTRIBUTE, '');
        drag.current = { pane, startX: event.clientX, start: widths.current[pane], x: event.clientX, frame: 0 };
      },
      onPointerMove: (event) => {
        const current = drag.current;
        if (!current || current.pane !== pane) return;
        current.x = event.clientX;
        if (current.frame) return;
        current.frame = requestAnimationFrame(() => {
          current.frame = 0;
          if (drag.current === current) fit(pane, current.start + current.x - current.startX);
        });
      },
      onPointerUp: (event) => end(event.clientX),
      onLostPointerCapture: () => end(null),
      onKeyDown: (event) => {
        const step = event.shiftKey ? KEY_STEP_LARGE : KEY_STEP;
        const now = widths.current[pane];
        const wanted =
          event.key === 'ArrowLeft' ? now - step : event.key === 'ArrowRight' ? now + step : event.key === 'Home' ? 0 : event.key === 'End' ? Number.MAX_SAFE_INTEGER : null;
        if (wanted === null) return;
        event.preventDefault();
        commit(pane, wanted);
      },
      onDoubleClick: () => commit(pane, pane === 'sidebar' ? SIDEBAR_INITIAL : LIST_INITIAL_SHARE * pageWidth()),
    };
  };

  return { gridRef: grid, handleProps };
}
