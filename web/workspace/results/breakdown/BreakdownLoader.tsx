// The Breakdown tab: the decision chart at once from the totals the page has, the reasons once
// the service has counted them.
import { Group, Loader, Text } from '@mantine/core';
import { useEffect, useState } from 'react';

import { getLabelCounts } from '../../../shell/kit/api/api-request';
import { errorMessage } from '../../../shell/kit/api/client';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { decisionGroups, readLabelCounts, reasonGroups, type LabelCounts } from './breakdown-model';
import { DotChartGroups } from './DotChartGroups';

export interface DecisionBreakdownProps {
  counts: LabelCounts;
  reasonsPending?: boolean;
  reasonsError?: string | null;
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
  const [error, setError] = useState<{ jobId: string; text: string } | null>(null);

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        const token = await getAccessToken();
        const value = readLabelCounts(await getLabelCounts(token, jobId));
        if (live) setCounts({ jobId, value });
      } catch (failure) {
        if (live) setError({ jobId, text: errorMessage(failure, 'Could not load the breakdown.') });
      }
    })();
    return () => {
      live = false;
    };
  }, [jobId, getAccessToken]);

  const mine = counts?.jobId === jobId ? counts.value : null;
  const failed = error?.jobId === jobId ? error.text : null;
  if (mine) return <DecisionBreakdown counts={mine} />;
  const known = typeof included === 'number' && typeof excluded === 'number';
  if (known) {
    return <DecisionBreakdown counts={{ included, excluded, exclusion_labels: [] }} reasonsPending={!failed} reasonsError={failed} />;
  }
  if (failed) return <Text c="red">{failed}</Text>;
  return (
    <Group justify="center" py="lg">
      <Loader size="sm" />
    </Group>
  );
}
