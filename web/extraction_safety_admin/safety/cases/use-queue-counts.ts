// The queues' counts of a check, and the labels and countries its filters offer; reloaded when
// the check's numbers change. Either of the last two failing only leaves its filter empty.
import { useCallback, useEffect, useRef, useState } from 'react';

import { useSession } from '../../../shell/kit/session/SessionProvider';
import { getLabelCounts, getQueueCounts, getRouteSummary, type PvLabelCounts, type PvRouteSummary } from '../pv-model';
import type { QueueCounts as Counts } from './queue-model';

/** `version` moves on when the check's numbers change. */
export function useQueueCounts(jobId: string, version: string) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [counts, setCounts] = useState<Counts | null>(null);
  const [countsError, setCountsError] = useState<unknown>(null);
  const [summary, setSummary] = useState<PvRouteSummary | null>(null);
  const [labels, setLabels] = useState<PvLabelCounts | null>(null);

  const loadCounts = useCallback(async () => {
    try {
      const value = (await getQueueCounts(await tokenRef.current(), jobId)) as Counts;
      setCounts(value);
      setCountsError(null);
    } catch (error) {
      setCountsError(error ?? new Error('no answer'));
    }
  }, [jobId]);

  useEffect(() => {
    void loadCounts();
    let on = true;
    void (async () => {
      const token = await tokenRef.current();
      // Either failing only leaves its filter without options.
      const [labelAnswer, summaryAnswer] = await Promise.allSettled([getLabelCounts(token, jobId), getRouteSummary(token, jobId, 'valid_case')]);
      if (!on) return;
      if (labelAnswer.status === 'fulfilled') setLabels(labelAnswer.value);
      if (summaryAnswer.status === 'fulfilled') setSummary(summaryAnswer.value);
    })();
    return () => {
      on = false;
    };
  }, [loadCounts, jobId, version]);

  return { counts, countsError, summary, labels, loadCounts };
}
