// The program's version, asked of the frame once; a failure leaves it unknown (and it is asked
// again the next time the sidebar shows).
import { useEffect, useState } from 'react';

import { programVersion } from '../../shell/kit/desktop/update-commands';

let known = '';
let asking: Promise<string> | null = null;

function askVersion(): Promise<string> {
  asking ??= programVersion().then(
    (version) => {
      known = typeof version === 'string' ? version : '';
      return known;
    },
    () => {
      asking = null;
      return '';
    },
  );
  return asking;
}

/** The version text, empty until known or when the frame cannot tell. */
export function useProgramVersion(enabled: boolean): string {
  const [version, setVersion] = useState(known);
  useEffect(() => {
    if (!enabled || known) return;
    let live = true;
    void askVersion().then((answer) => {
      if (live) setVersion(answer);
    });
    return () => {
      live = false;
    };
  }, [enabled]);
  return version;
}

/** Tests start without a known version. */
export function forgetProgramVersionForTests(): void {
  known = '';
  asking = null;
}
