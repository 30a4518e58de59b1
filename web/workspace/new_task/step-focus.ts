// When a wizard's step changes under the keyboard, the button pressed may go away or be disabled
// and the focus would fall to the page: the new step's heading takes it instead.
import { useEffect, useRef, type RefObject } from 'react';

/** Moves the focus to the first heading inside `box` each time `step` changes, unless it is elsewhere on the page. */
export function useStepHeadingFocus(step: unknown, box: RefObject<HTMLElement | null>): void {
  const shown = useRef(step);
  useEffect(() => {
    if (Object.is(shown.current, step)) return;
    shown.current = step;
    const root = box.current;
    if (!root) return;
    const focused = document.activeElement;
    if (focused && focused !== document.body && !root.contains(focused)) return;
    const heading = root.querySelector<HTMLElement>('h1, h2, h3');
    if (!heading) return;
    if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
    heading.focus();
  }, [step, box]);
}
