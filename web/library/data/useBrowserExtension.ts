import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { EXTENSION_POLL_MS } from '../../shell/kit/settings/constants';
import { invoke, isDesktop } from '../../shell/kit/desktop/bridge';
import type { ConnectorBrowser, ConnectorStatus } from '../../shell/kit/desktop/connector-commands';
import { extensionPhase, type ExtensionPhase } from './extension-phase';

export interface BrowserExtensionState {
  phase: ExtensionPhase;
  browsers: ConnectorBrowser[];
  message: string;
  refresh: () => void;
}

type Seen = Omit<BrowserExtensionState, 'refresh'>;

function seen(status: ConnectorStatus, at: number): Seen {
  const phase = extensionPhase(status, at);
  return { phase, browsers: status.browsers ?? [], message: phase === 'unavailable' ? status.status : '' };
}

const sameSeen = (a: Seen, b: Seen) => a.phase === b.phase && a.message === b.message && JSON.stringify(a.browsers) === JSON.stringify(b.browsers);

const LOADING: Seen = { phase: 'loading', browsers: [], message: '' };

/**
 * Polls the connector's status inside the desktop; in a browser the phase stays "loading". A poll
 * that brings nothing new keeps the state as it was, so the page around it does not render again.
 */
export function useBrowserExtension(intervalMs: number = EXTENSION_POLL_MS): BrowserExtensionState {
  const [view, setView] = useState<Seen>(LOADING);
  const latest = useRef(0);
  const mounted = useRef(false);

  const refresh = useCallback(() => {
    if (!isDesktop()) return;
    const request = ++latest.current;
    invoke('connector_status').then(
      (status) => {
        if (mounted.current && request === latest.current) {
          const next = seen(status, Math.floor(Date.now() / 1000));
          setView((current) => (sameSeen(current, next) ? current : next));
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

  return useMemo(() => ({ ...view, refresh }), [view, refresh]);
}
