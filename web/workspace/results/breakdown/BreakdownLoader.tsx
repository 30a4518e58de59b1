// The Breakdown tab: the decision chart at once from the totals the page has, the reasons once
// the service has counted them.
import { Group, Loader } from '@mantine/core';
import { useEffect, useState, type ReactNode } from 'react';

import { getLabelCounts } from '../results-calls';
import { LoadFailed, reasonWithServiceText } from '../../../shell/kit/components/LoadFailed';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { decisionGroups, readLabelCounts, reasonGroups, type LabelCounts } from './breakdown-model';
import { DotChartGroups } from './DotChartGroups';

export interface DecisionBreakdownProps {
  counts: LabelCounts;
  reasonsPending?: boolean;
  reasonsError?: ReactNode;
}

export function DecisionBreakdown({ counts, reasonsPending = false, reasonsError = null }: DecisionBreakdownProps) {
  return (
    <DotChartGroups
      groups={decisionGroups(counts)}
      total={counts.included + counts.excluded}
      reasons={reasonGroups(counts.exclusion_labels)}
      reasonsTotal={counts.excluded}
      titles={{ groups: 'Included and excluded', reasons: 'Why papers were excluded', reasonsHint: 'Excluded papers, grouped by their main reason.' }}
      emptyText="No papers have been screened yet."
      noReasonsText="No papers were excluded."
      reasonsPending={reasonsPending}
      reasonsError={reasonsError}
    />
  );
}

export interface BreakdownLoaderProps {
  jobId: string;
  included?: number | null;
  excluded?: number | null;
}

export function BreakdownLoader({ jobId, included, excluded }: BreakdownLoaderProps) {
  const { getAccessToken } = useSession();
  const [counts, setCounts] = useState<{ jobId: string; value: LabelCounts } | null>(null);
  const [error, setError] = useState<{ jobId: string; error: unknown } | null>(null);
  // Moved on by "Try again": the same counts once more.
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        const token = await getAccessToken();
        const value = readLabelCounts(await getLabelCounts(token, jobId));
        if (!live) return;
        setCounts({ jobId, value });
        setError(null);
      } catch (failure) {
        if (live) setError({ jobId, error: failure ?? new Error('no answer') });
      }
    })();
    return () => {
      live = false;
    };
  }, [jobId, getAccessToken, attempt]);

  const mine = counts?.jobId === jobId ? counts.value : null;
  const failed = error?.jobId === jobId ? error.error : null;
  if (mine) return <DecisionBreakdown counts={mine} />;
  const notice =
    failed === null ? null : (
      <LoadFailed
        title="Could not load the breakdown."
        error={failed}
        reason={reasonWithServiceText(failed)}
        onRetry={() => {
          setError(null);
          setAttempt((n) => n + 1);
        }}
      />
    );
  const known = typeof included === 'number' && typeof excluded === 'number';
  if (known) {
    return <DecisionBreakdown counts={{ included, excluded, exclusion_labels: [] }} reasonsPending={!notice} reasonsError={notice} />;
  }
  if (notice) return notice;
  return (
    <Group justify="center" py="lg">
      <Loader size="sm" />
    </Group>
  );
}
