import { useEffect, useRef } from 'react';

import { useCreditsOptional } from '../../shell/kit/session/credits-context';

/** Calls the latest `reload` each time the document becomes visible again. */
export function useRefreshOnVisible(reload: () => unknown): void {
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(() => {
    const onChange = () => {
      if (document.visibilityState === 'visible') latest.current();
    };
    document.addEventListener('visibilitychange', onChange);
    return () => document.removeEventListener('visibilitychange', onChange);
  }, []);
}

/** Credit figures and costs are shown unless the user's credit role is unlimited. */
export function useShowCredits(): boolean {
  const credits = useCreditsOptional();
  return credits?.credits?.role !== 'unlimited';
}
