// The library as the page shows it: listed when the page opens, again on the vault's change
// event and quietly every few seconds while visible; only the reply to the latest request is kept.
import { useCallback, useEffect, useRef, useState } from 'react';

import { listen, type Unlisten } from '../../shell/kit/desktop/bridge';
import { vaultList } from '../../shell/kit/desktop/vault';
import type { VaultSnapshot } from '../../shell/kit/desktop/vault-commands';
import { messageOf } from '../../shell/kit/format/error-text';
import { listingRest, serialLoads } from './serial-loads';

/** Quiet reloads while the page is visible bring in what the watcher, connector and retrieval did. */
export const QUIET_RELOAD_MS = 4_000;

/** The frame may leave the watched folder's texts out when nothing is watched. */
function received(snapshot: VaultSnapshot): VaultSnapshot {
  if (typeof snapshot.watch_folder === 'string' && typeof snapshot.watch_error === 'string') return snapshot;
  return { ...snapshot, watch_folder: snapshot.watch_folder ?? '', watch_error: snapshot.watch_error ?? '' };
}

/** `setError` takes a failed listing's message when the reload asked to show errors. */
export function useLibrarySnapshot(desktop: boolean, setError: (text: string) => void) {
  const [snapshot, setSnapshot] = useState<VaultSnapshot | null>(null);

  // Numbers the vault_list requests; only the reply to the latest one is kept.
  const reloads = useRef(0);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // The reply the page's library was made from. The bridge answers an unchanged library with
  // that very object again; the page then has nothing to redo.
  const derivedFrom = useRef<VaultSnapshot | null>(null);
  // A large library's listing takes seconds; under a stream of changes each quiet reload rests
  // as long as the last one took, so the page does not list back to back.
  const [loads] = useState(() =>
    serialLoads(
      async (showErrors) => {
        // A reload that waited out a rest may come after the page was left.
        if (!live.current) return;
        const request = ++reloads.current;
        try {
          const next = await vaultList();
          if (!live.current || request !== reloads.current || next === derivedFrom.current) return;
          derivedFrom.current = next;
          setSnapshot(received(next));
        } catch (failure) {
          if (live.current && showErrors) setError(messageOf(failure));
        }
      },
      { restAfter: (took) => listingRest(took, derivedFrom.current?.items.length ?? 0) },
    ),
  );

  const reload = useCallback(
    async (showErrors = true) => {
      if (desktop) await loads.request({ skippable: false, showErrors });
    },
    [desktop, loads],
  );

  useEffect(() => {
    if (!desktop) return;
    void reload(true);
    const timer = setInterval(() => {
      if (document.visibilityState !== 'hidden') void loads.request({ skippable: true, showErrors: false });
    }, QUIET_RELOAD_MS);
    let stop: Unlisten | null = null;
    let left = false;
    listen('vault-changed', () => void reload(false)).then(
      (unlisten) => {
        if (left) void unlisten();
        else stop = unlisten;
      },
      () => {
        // without the event the timer still brings changes in
      },
    );
    return () => {
      left = true;
      clearInterval(timer);
      if (stop) void stop();
    };
  }, [desktop, reload, loads]);

  const patchSnapshot = useCallback((change: (s: VaultSnapshot) => VaultSnapshot) => {
    setSnapshot((current) => (current ? change(current) : current));
  }, []);

  return { snapshot, reload, patchSnapshot };
}
