import { useEffect, useRef } from 'react';

import { LIVE_RELOAD_DEFAULT_MS } from '../settings/constants';
import { bus, type BusEventName } from './event-dispatcher';

/** Calls the latest callback once, `delayMs` after the last of a burst of the named bus events. */
export function useLiveReload(events: readonly BusEventName[], callback: () => void, delayMs: number = LIVE_RELOAD_DEFAULT_MS): void {
  const latest = useRef(callback);
  latest.current = callback;
  const key = events.join(',');

  useEffect(() => {
    const names = key ? (key.split(',') as BusEventName[]) : [];
    let timer: ReturnType<typeof setTimeout> | undefined;
    const restart = () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        latest.current();
      }, delayMs);
    };
    for (const name of names) bus().on(name, restart);
    return () => {
      if (timer !== undefined) clearTimeout(timer);
      for (const name of names) bus().off(name, restart);
    };
  }, [key, delayMs]);
}
