// One run's papers with their outcome filter.
import { Chip, Group, Loader, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { LoadFailed, reasonWithServiceText } from '../../../../shell/kit/components/LoadFailed';
import { useSession } from '../../../../shell/kit/session/SessionProvider';
import { papersIntro, type PaperRecord } from '../../monitor-wording';
import { PvPaperList } from '../../papers/PvPaperRow';
import { getMonitorRunPapers } from '../../pv-model';
import type { MonitorRun } from '../monitor-records';
import { PAPERS_FAILED, runFilters, type PaperFilter } from './run-log-model';

export interface RunPapersProps {
  monitorId: string;
  run: MonitorRun;
  drug: string | null | undefined;
  onUpload: (paper: PaperRecord) => void;
}

export function RunPapers({ monitorId, run, drug, onUpload }: RunPapersProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [filter, setFilter] = useState<PaperFilter>('all');
  const [papers, setPapers] = useState<PaperRecord[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  // Moved on by "Try again": the same request once more.
  const [attempt, setAttempt] = useState(0);
  const seq = useRef(0);
  const outcomesKey = JSON.stringify(run.outcomes ?? {});

  useEffect(() => {
    const mine = (seq.current += 1);
    setLoading(true);
    (async () => {
      try {
        const answer = await getMonitorRunPapers(await tokenRef.current(), monitorId, run.id, filter === 'all' ? null : filter);
        if (seq.current !== mine) return;
        setPapers(Array.isArray(answer?.items) ? answer.items : []);
        setError(null);
      } catch (e) {
        if (seq.current === mine) setError(e ?? new Error('no answer'));
      } finally {
        if (seq.current === mine) setLoading(false);
      }
    })();
  }, [monitorId, run.id, run.status, outcomesKey, filter, attempt]);

  useEffect(() => () => void (seq.current += 1), []);

  const filters = runFilters(run.outcomes);
  const allZero = filters.every((f) => f.count === 0);

  const failed = (stale: boolean) => (
    <LoadFailed title={PAPERS_FAILED} error={error} reason={reasonWithServiceText(error)} stale={stale} onRetry={() => setAttempt((n) => n + 1)} />
  );
  if (error !== null && !papers) return failed(false);
  if (loading && !papers) return <Loader size="sm" aria-label="Loading papers" />;
  if (allZero) return <Text className="mon-dim">No new papers this week.</Text>;

  return (
    <div className="mon-papers">
      <div className="mon-papers__head">
        <h3 className="mon-papers__title">Papers</h3>
        <Chip.Group value={filter} onChange={(v) => setFilter((Array.isArray(v) ? v[0] : v) as PaperFilter)}>
          <Group gap={6} role="group" aria-label="Show papers">
            {filters.map((f) => (
              <Chip key={f.key} value={f.key} size="xs">
                {`${f.label} ${f.count.toLocaleString()}`}
              </Chip>
            ))}
          </Group>
        </Chip.Group>
      </div>
      <Text size="sm" className="mon-dim">
        {papersIntro(drug)}
      </Text>
      {error !== null ? failed(true) : null}
      {papers && papers.length === 0 ? <Text className="mon-dim">Nothing here.</Text> : <PvPaperList papers={papers ?? []} onUpload={onUpload} inCard />}
    </div>
  );
}
