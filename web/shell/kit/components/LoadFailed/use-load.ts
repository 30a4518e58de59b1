// The three states of a view's data: loading, loaded (maybe empty) and failed. A reload keeps
// what an earlier load brought, so a failure can be shown over stale data, and only the newest
// load's outcome is taken, so a slow older answer never replaces a newer one.
import { useCallback, useEffect, useRef, useState } from 'react';

export type LoadState<T> = { status: 'loading'; data: T | null; error: null } | { status: 'loaded'; data: T; error: null } | { status: 'failed'; data: T | null; error: unknown };

export interface Loader<T> {
  state: LoadState<T>;
  /** Loads again; resolves once this load's outcome is taken (or dropped for a newer one). */
  reload: () => Promise<void>;
  /** Changes the loaded data in place (an optimistic edit, a pushed entry). */
  update: (change: (data: T) => T) => void;
}

export function useLoad<T>(load: () => Promise<T>): Loader<T> {
  const [state, setState] = useState<LoadState<T>>({ status: 'loading', data: null, error: null });
  const latest = useRef(load);
  latest.current = load;
  const seq = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    const mine = ++seq.current;
    const current = () => mounted.current && mine === seq.current;
    setState((s) => ({ status: 'loading', data: s.data, error: null }));
    try {
      const data = await latest.current();
      if (current()) setState({ status: 'loaded', data, error: null });
    } catch (error) {
      if (current()) setState((s) => ({ status: 'failed', data: s.data, error }));
    }
  }, []);

  const update = useCallback((change: (data: T) => T) => {
    setState((s) => (s.data === null ? s : ({ ...s, data: change(s.data) } as LoadState<T>)));
  }, []);

  return { state, reload, update };
}
