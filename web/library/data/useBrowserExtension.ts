import { useCallback, useEffect, useRef, useState } from 'react';

import { EXTENSION_POLL_MS } from '../../shell/constants';
import { invoke, isDesktop } from '../../shell/desktop/bridge';
import type { ConnectorBrowser, ConnectorStatus } from './commands';
import { extensionPhase, type ExtensionPhase } from './extension-phase';

export interface BrowserExtensionState {
  phase: ExtensionPhase;
  browsers: ConnectorBrowser[];
  message: string;
  refresh: () => void;
}

/** Polls the connector's status inside the desktop; in a browser the phase stays "loading". */
export function useBrowserExtension(intervalMs: number = EXTENSION_POLL_MS): BrowserExtensionState {
  const [answer, setAnswer] = useState<{ status: ConnectorStatus; at: number } | null>(null);
  const latest = useRef(0);
  const mounted = useRef(false);

  const refresh = useCallback(() => {
    if (!isDesktop()) return;
    const request = ++latest.current;
    invoke('connector_status').then(
      (status) => {
        if (mounted.current && request === latest.current) {
          setAnswer({ status, at: Math.floor(Date.now() / 1000) });
        }
      },
      () => {
        // keep the last good answer
      },
    );
  }, []);

  useEffect(() => {
    mounted.current = true;
    if (!isDesktop()) {
      return () => {
        mounted.current = false;
      };
    }
    const first = window.setTimeout(refresh, 0);
    const poll = window.setInterval(() => {
      if (!document.hidden) refresh();
    }, intervalMs);
    const onFocus = () => {
      if (!document.hidden) refresh();
    };
    window.addEventListener('focus', onFocus);
    return () => {
      mounted.current = false;
      window.clearTimeout(first);
      window.clearInterval(poll);
      window.removeEventListener('focus', onFocus);
    };
  }, [intervalMs, refresh]);

  const phase = extensionPhase(answer?.status, answer?.at ?? 0);
  return {
    phase,
    browsers: answer?.status.browsers ?? [],
    message: phase === 'unavailable' ? (answer?.status.status ?? '') : '',
    refresh,
  };
}
