// One drug-safety check in the results tab: stage and progress while the service reads the
// articles, the failure when it stopped, and the case queues once it is complete. Kept current
// by the live job events, without polling.
import { Alert, Button, Loader, Progress, Text } from '@mantine/core';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

import { ApiError, errorMessage } from '../../shell/kit/api/client';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { canShare, pdfDownloadBlockReason } from '../../workspace';
import { markJobNotificationsRead, ResultsTopBar, SharedProjectPanel, ShareProjectDialog } from '../../workspace';
import {
  checkProject,
  checkTitle,
  completeLine,
  concernsCheck,
  FAILED_FALLBACK,
  isComplete,
  isFailed,
  LOAD_FAILED,
  progressPercent,
  RUNNING_NOTE,
  runningLine,
} from './check-page-model';
import { PvQueues } from './cases/PvQueues';
import { getCheck } from './pv-calls';
import type { PvCheck } from './pv-model';
import './safety.css';

export interface PvCheckPageProps {
  jobId: string;
  onClose: () => void;
  tabRow?: ReactNode;
}

const LIVE_EVENTS = ['job_progress', 'job_complete', 'job_failed'] as const;

export function PvCheckPage({ jobId, onClose, tabRow }: PvCheckPageProps) {
  const { getAccessToken } = useSession();
  const [check, setCheck] = useState<PvCheck | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [sharing, setSharing] = useState(false);
  const cleared = useRef(new Set<string>());
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const alive = useRef(true);

  const load = useCallback(async () => {
    try {
      const record = await getCheck(await tokenRef.current(), jobId);
      if (!alive.current) return;
      setCheck(record);
      setError(null);
      void markJobNotificationsRead(jobId, true, () => tokenRef.current(), cleared.current);
    } catch (e) {
      if (alive.current) setError(e instanceof ApiError ? errorMessage(e, LOAD_FAILED) : LOAD_FAILED);
    } finally {
      if (alive.current) setLoading(false);
    }
  }, [jobId]);

  useEffect(() => {
    alive.current = true;
    void load();
    const listener = (payload: unknown) => {
      if (concernsCheck(payload, jobId)) void load();
    };
    for (const name of LIVE_EVENTS) bus().on(name, listener);
    return () => {
      alive.current = false;
      for (const name of LIVE_EVENTS) bus().off(name, listener);
    };
  }, [jobId, load]);

  const title = checkTitle(check);

  const body = () => {
    if (!check && loading) {
      return (
        <div className="pv-check__center">
          <Loader aria-label="Loading project" />
          <Text c="dimmed">Loading project…</Text>
        </div>
      );
    }
    if (!check && error) {
      return (
        <div className="pv-check__center">
          <Text c="var(--status-bad-fg, var(--mantine-color-red-7))">{error}</Text>
          <Button
            variant="outline"
            onClick={() => {
              setLoading(true);
              void load();
            }}
          >
            Try again
          </Button>
        </div>
      );
    }
    if (!check) return <Text c="dimmed">Project not found.</Text>;
    const complete = isComplete(check);
    const project = checkProject(check);
    const pdfBlock = pdfDownloadBlockReason(project);
    return (
      <>
        {!complete ? <h2 className="pv-check__heading">{title}</h2> : null}
        <SharedProjectPanel job={project} onShare={canShare(project) ? () => setSharing(true) : undefined} onLeft={onClose} />
        <ShareProjectDialog
          opened={sharing}
          onClose={() => setSharing(false)}
          jobId={check.job_id}
          jobType="pharmacovigilance"
          containsPhi={check.contains_phi === true}
          reviewTitle={title}
          onChanged={() => void load()}
          onTransferred={onClose}
        />
        {isFailed(check) ? (
          <Alert color="red" variant="light" title="This check did not finish" data-testid="pv-check-failed">
            {check.error || FAILED_FALLBACK}
          </Alert>
        ) : complete ? (
          <section className="pv-check__queues" data-testid="pv-check-complete" data-pdf-block={pdfBlock ?? undefined}>
            <Text size="sm" c="dimmed">
              {completeLine(check)}
            </Text>
            <PvQueues check={check} title={title} pdfRestriction={pdfBlock ?? null} onReload={() => void load()} />
          </section>
        ) : (
          <div className="pv-check__running" data-testid="pv-check-running">
            <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
              <Loader size="sm" color="var(--pv-accent)" aria-label="Running" />
              <Text fw={700}>{runningLine(check)}</Text>
            </div>
            <Progress value={progressPercent(check)} striped animated size="lg" color="var(--pv-accent)" aria-label="Progress" />
            <Text size="sm" c="dimmed">
              {RUNNING_NOTE}
            </Text>
          </div>
        )}
      </>
    );
  };

  return (
    <div className="pv-check" data-testid="pv-check">
      {tabRow}
      <ResultsTopBar onClose={onClose} helpTopic="getting-started" />
      {body()}
    </div>
  );
}

export default PvCheckPage;
