// The living-project block of a finished screening: the weekly retraction check's switch, when
// it last ran, and the included papers it flagged.
import { Switch, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { errorMessage } from '../../../shell/kit/api/client';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { getRetractions, setLiving, type RetractionsRecord } from '../../projects/job-calls';
import { noticeDate, noticeFromItem } from './retraction-model';
import { RetractionBanner, RetractionList } from './RetractionNotices';
import './living.css';

export const LIVING_LIST_ID = 'living-retraction-list';
export const RECHECK_MS = 8000;

export interface LivingProjectBlockProps {
  jobId: string;
  canEdit: boolean;
  finished: boolean;
  includedCount?: number | null;
}

export function LivingProjectBlock({ jobId, canEdit, finished, includedCount }: LivingProjectBlockProps) {
  const { getAccessToken } = useSession();
  const [state, setState] = useState<RetractionsRecord | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const recheck = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const current = useRef(jobId);
  current.current = jobId;

  useEffect(() => {
    let live = true;
    setState(null);
    void (async () => {
      try {
        const token = await getAccessToken();
        const next = await getRetractions(token, jobId);
        if (live) setState(next);
      } catch {
        // the block stays hidden
      }
    })();
    return () => {
      live = false;
      clearTimeout(recheck.current);
    };
  }, [jobId, getAccessToken]);

  if (!state || !state.supported || !finished) return null;

  const toggle = async (living: boolean) => {
    setSaving(true);
    setError(null);
    try {
      const token = await getAccessToken();
      const next = await setLiving(token, jobId, living);
      setState(next);
      if (living) {
        clearTimeout(recheck.current);
        recheck.current = setTimeout(() => {
          void (async () => {
            try {
              const again = await getRetractions(await getAccessToken(), jobId);
              if (current.current === jobId) setState(again);
            } catch {
              // the next visit shows it
            }
          })();
        }, RECHECK_MS);
      }
    } catch (failure) {
      setError(errorMessage(failure, 'Could not change this.'));
    } finally {
      setSaving(false);
    }
  };

  const entries = state.items.map(noticeFromItem);
  const n = includedCount ?? null;
  return (
    <div className="living-block" data-living={state.living ? 'on' : 'off'}>
      <RetractionBanner kinds={entries.map((e) => e.kind)} noun="included paper" hint="Check whether your conclusions rely on them." targetId={LIVING_LIST_ID} />
      <div className="living-block__row">
        <Text size="sm" className="living-block__text">
          <strong>Living project. </strong>
          {state.living ? 'Included papers are checked for retractions every week.' : 'Check the included papers for retractions every week.'}
        </Text>
        <Switch label="Living project" checked={state.living} disabled={!canEdit || saving} onChange={(event) => void toggle(event.currentTarget.checked)} />
      </div>
      {state.living ? (
        <Text size="xs" c="dimmed">
          {state.living_checked_at ? `Last checked ${noticeDate(state.living_checked_at)} · next check within 7 days` : 'First check running · next check within 7 days'}
        </Text>
      ) : null}
      {error ? (
        <Text size="sm" c="red">
          {error}
        </Text>
      ) : null}
      {state.living && state.living_checked_at && entries.length === 0 ? (
        <Text size="sm" c="dimmed">
          {n === null ? 'No retractions found among the included papers.' : `No retractions found among ${n.toLocaleString('en-US')} included ${n === 1 ? 'paper' : 'papers'}.`}
        </Text>
      ) : null}
      {entries.length > 0 ? <RetractionList id={LIVING_LIST_ID} entries={entries} /> : null}
    </div>
  );
}
