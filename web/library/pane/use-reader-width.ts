// The reader's width in whole pixels. The first measurement counts at once; after that a
// burst of changes (a pane handle being dragged) counts once it has settled, so the page is
// drawn again once rather than on every step.
import { useEffect, useState, type RefObject } from 'react';

import { READER_INITIAL_WIDTH, READER_RESIZE_SETTLE_MS } from './pane-logic';

export function useReaderWidth(ref: RefObject<HTMLElement | null>, settleMs: number = READER_RESIZE_SETTLE_MS, initial: number = READER_INITIAL_WIDTH): number {
  const [width, setWidth] = useState(initial);

  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    let measured = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (!entry) return;
      const next = Math.round(entry.contentRect.width);
      clearTimeout(timer);
      if (!measured) {
        measured = true;
        setWidth(next);
        return;
      }
      timer = setTimeout(() => setWidth(next), settleMs);
    });
    observer.observe(element);
    return () => {
      clearTimeout(timer);
      observer.disconnect();
    };
  }, [ref, settleMs]);

  return width;
}
