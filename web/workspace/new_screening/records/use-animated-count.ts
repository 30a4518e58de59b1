// A number that moves to its new value over 700 ms with an ease-out curve, or at the next frame
// when the user asked for less motion.
import { useEffect, useRef, useState } from 'react';

export const COUNT_MS = 700;

export function easeOut(t: number): number {
  return 1 - (1 - t) ** 3;
}

const frame = (fn: (now: number) => void): number =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(fn) : (setTimeout(() => fn(performance.now()), 16) as unknown as number);
const cancel = (id: number) => (typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame(id) : clearTimeout(id));

export function useAnimatedCount(target: number, reduced: boolean): number {
  const [shown, setShown] = useState(target);
  const current = useRef(target);
  useEffect(() => {
    const from = current.current;
    if (from === target) return;
    let id = 0;
    let began: number | null = null;
    const step = (now: number) => {
      began ??= now;
      const t = reduced ? 1 : Math.min(1, (now - began) / COUNT_MS);
      const value = Math.round(from + (target - from) * easeOut(t));
      current.current = value;
      setShown(value);
      if (t < 1) id = frame(step);
    };
    id = frame(step);
    return () => cancel(id);
  }, [target, reduced]);
  return shown;
}
