// The cases of one queue as searched, filtered and sorted: an answer counts only for the request it
// was made for, and the reviews saved since are laid over its rows.
import { useEffect, useMemo, useRef, useState } from 'react';

import { useSession } from '../../../shell/kit/session/SessionProvider';
import { listCases, type QueueKey } from '../pv-model';
import { caseFromService, effectiveStatus, type CaseReview, type CaseRow } from './case-model';
import type { Filters } from './queue-model';

export interface CaseListRequest {
  jobId: string;
  /** Holds every input of the request; an answer is kept under it. */
  key: string;
  queue: QueueKey;
  search: string;
  filters: Filters;
  sort: 'due' | 'article';
}

/** Asks only once the queues are counted (`ready`); `local` holds the reviews saved on this page. */
export function useCaseList({ jobId, key, queue, search, filters, sort }: CaseListRequest, ready: boolean, local: Map<string, CaseReview>) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [list, setList] = useState<{ key: string; rows: CaseRow[] } | { key: string; error: unknown } | null>(null);
  // Moved on by "Try again" on a failed case list: the same request once more.
  const [listTry, setListTry] = useState(0);

  useEffect(() => {
    if (!ready) return;
    let on = true;
    void (async () => {
      try {
        const answer = await listCases(await tokenRef.current(), jobId, { queue, q: search, ...filters, sort });
        const rows = (Array.isArray(answer) ? answer : []).map((r) => caseFromService(r as CaseRow)).filter((r): r is CaseRow => r !== null);
        if (on) setList({ key, rows });
      } catch (error) {
        if (on) setList({ key, error: error ?? new Error('no answer') });
      }
    })();
    return () => {
      on = false;
    };
    // The key holds every input of the request.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, ready, listTry]);

  const rows = useMemo(() => {
    if (!list || list.key !== key || !('rows' in list)) return null;
    return list.rows.map((row) => {
      const review = local.get(row.id);
      if (!review) return row;
      const effective = effectiveStatus(row.queue ?? queue, review);
      return { ...row, review, effective_status: effective.status, decided_by: effective.decidedBy };
    });
  }, [list, key, local, queue]);

  return { list, rows, retry: () => setListTry((n) => n + 1) };
}
