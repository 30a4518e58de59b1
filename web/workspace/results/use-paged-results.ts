// A job's results loaded one page at a time: the newest request wins, and loading, loaded and
// failed stay three states.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import { ApiError } from '../../shell/kit/api/client';

export interface PageRange {
  limit: number;
  offset: number;
}

export interface PagedResultsOptions<A, R> {
  jobId: string;
  getAccessToken: () => Promise<string>;
  pageSize: number;
  fetchPage: (token: string, jobId: string, range: PageRange) => Promise<A>;
  /** The record to show for an answer; null keeps what is shown (the view has sent the user on). */
  accept: (answer: A) => R | null;
  /** What a failed load says; asked only for the newest request. */
  failText: (error: unknown) => string;
}

export interface PagedResults<R> {
  /** The last page accepted; a later failure or reload keeps it on screen. */
  record: R | null;
  page: number;
  setPage: (page: number) => void;
  loading: boolean;
  error: string | null;
  /** The newest load's failure as it came, for saying why. */
  failure: unknown;
  /** The service does not know the job: nothing to try again. */
  missing: boolean;
  reload: () => void;
}

export function usePagedResults<A, R>(options: PagedResultsOptions<A, R>): PagedResults<R> {
  const { jobId, getAccessToken } = options;
  const [record, setRecord] = useState<R | null>(null);
  const [page, setPage] = useState(1);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const missing = failure instanceof ApiError && failure.status === 404;
  const requests = useRef(0);
  // The callbacks may be new on every render; only the job and the session start a new load.
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });

  const load = useCallback(
    async (pageNumber: number) => {
      const mine = ++requests.current;
      setLoading(true);
      setError(null);
      setFailure(null);
      try {
        const { pageSize, fetchPage } = latest.current;
        const answer = await fetchPage(await getAccessToken(), jobId, { limit: pageSize, offset: (pageNumber - 1) * pageSize });
        if (mine !== requests.current) return;
        const next = latest.current.accept(answer);
        if (next !== null) setRecord(next);
      } catch (e) {
        if (mine === requests.current) {
          setError(latest.current.failText(e));
          setFailure(e ?? new Error('no answer'));
        }
      } finally {
        if (mine === requests.current) setLoading(false);
      }
    },
    [getAccessToken, jobId],
  );

  useEffect(() => {
    void load(page);
  }, [load, page]);

  const reload = useCallback(() => void load(page), [load, page]);

  return { record, page, setPage, loading, error, failure, missing, reload };
}
