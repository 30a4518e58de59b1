// Loading a section when it is shown, and reloading it on the staff bus events, only while shown.
import { useEffect, useRef } from 'react';

import { useLiveReload } from '../../shell/kit/events/useLiveReload';

/** A burst of staff or reconnect events runs the callback once, while the section is shown. */
export function useStaffEvents(active: boolean, callback: () => void): void {
  useLiveReload(['staff_changed', 'ws_reconnected'], () => {
    if (active) callback();
  });
}

export function useShownLoad(active: boolean, load: () => void, { live = false }: { live?: boolean } = {}): void {
  const latest = useRef(load);
  latest.current = load;
  useEffect(() => {
    if (active) latest.current();
  }, [active]);
  useStaffEvents(active && live, () => latest.current());
}
