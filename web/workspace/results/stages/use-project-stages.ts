// The project's stage list for the job on screen; an answer for a job since left is dropped.
import { useEffect, useState } from 'react';

import { getStages } from '../../projects/job-calls';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import type { StageList } from './stage-model';

export function useProjectStages(jobId: string | null, enabled: boolean, status: string | null | undefined): StageList | null {
  const { getAccessToken } = useSession();
  const [held, setHeld] = useState<{ jobId: string; stages: StageList } | null>(null);

  useEffect(() => {
    if (!enabled || !jobId) return;
    let live = true;
    void (async () => {
      try {
        const token = await getAccessToken();
        const stages = (await getStages(token, jobId)) as StageList;
        if (live) setHeld({ jobId, stages: stages ?? {} });
      } catch {
        // no list: the strip keeps what the view knows
      }
    })();
    return () => {
      live = false;
    };
  }, [enabled, jobId, status, getAccessToken]);

  return held && held.jobId === jobId ? held.stages : null;
}
