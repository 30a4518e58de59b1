// One action at a time: while a request runs, its button is busy and further presses are
// dropped, so a double click sends it once. The guard is a ref, not the busy state, because a
// second click can arrive before the state is drawn.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface Pending {
  pending: boolean;
  /** Runs `action` unless one is running already (then gives undefined at once). */
  run: <T>(action: () => T | Promise<T>) => Promise<T | undefined>;
}

export function usePending(): Pending {
  const [pending, setPending] = useState(false);
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(async <T>(action: () => T | Promise<T>): Promise<T | undefined> => {
    if (running.current) return undefined;
    running.current = true;
    setPending(true);
    try {
      return await action();
    } finally {
      running.current = false;
      if (mounted.current) setPending(false);
    }
  }, []);

  return { pending, run };
}
