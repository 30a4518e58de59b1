// An extraction project: its state kept current from the bus, shown as the set-up steps, the
// running view, the failure or the finished frame.
import { Alert, Badge, Button, Card, Group, Loader, Progress, Stack, Text, Title } from '@mantine/core';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

import { errorMessage } from '../../shell/kit/api/client';
import { getExtraction } from './extraction-calls';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { ResultsTopBar, SharedProjectPanel, ShareProjectDialog, useJobNotificationsRead } from '../../workspace';
import type { Job } from '../../workspace';
import { mergeStageStatus, stageMarkerOf } from '../../workspace';
import { StageNav } from '../../workspace';
import { useProjectStages } from '../../workspace';
import { ExtractionSteps } from './ExtractionSteps';
import { ExtractionReport } from './report/ExtractionReport';
import { concernsJob, extractionTitle, RELOAD_EVENTS, runningLines, type ExtractionState } from './records';
import './extraction.css';

export interface ExtractionPageProps {
  jobId: string;
  onClose: () => void;
  onOpenSource?: (sourceJobId: string) => void;
  onOpenStage?: (stage: string, jobId: string) => void;
  /** The workspace's tab row, shown under the top bar. */
  tabRow?: ReactNode;
}

const RUNNING = ['pilot_running', 'extracting', 'reporting'];

export function ExtractionPage({ jobId, onClose, onOpenSource, onOpenStage, tabRow }: ExtractionPageProps) {
  const { getAccessToken } = useSession();
  const [state, setState] = useState<ExtractionState | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [sharing, setSharing] = useState(false);
  const seq = useRef(0);
  const hasState = useRef(false);

  const load = useCallback(async () => {
    const mine = ++seq.current;
    try {
      const answer = (await getExtraction(await getAccessToken(), jobId)) as ExtractionState | null;
      if (mine !== seq.current) return;
      setState(answer);
      hasState.current = answer !== null;
      setLoadError(null);
    } catch (error) {
      if (mine !== seq.current) return;
      // A later failure leaves the shown state in place.
      if (!hasState.current) setLoadError(errorMessage(error, 'We could not load this extraction.'));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, [jobId, getAccessToken]);

  useEffect(() => {
    hasState.current = false;
    setState(null);
    setLoading(true);
    void load();
  }, [load]);

  useJobNotificationsRead(jobId, state !== null);

  useEffect(() => {
    const listener = (payload: unknown) => {
      if (concernsJob(payload, jobId)) void load();
    };
    for (const name of RELOAD_EVENTS) bus().on(name, listener);
    return () => {
      for (const name of RELOAD_EVENTS) bus().off(name, listener);
    };
  }, [jobId, load]);

  // Only an extraction made from a screening has stages to move along.
  const stages = useProjectStages(jobId, Boolean(onOpenStage) && Boolean(state?.source), state?.job.status);
  const nav = state?.source ? mergeStageStatus({ current: 'extraction', stages, onOpenStage, markers: { extraction: stageMarkerOf(state.job) }, hints: {} }) : null;

  const complete = state !== null && (state.stage === 'complete' || state.stage === 'rehighlighting' || state.job.status === 'complete');
  const failed = state?.stage === 'failed';
  const running = state !== null && RUNNING.includes(state.stage);
  const title = extractionTitle(state);

  let body: ReactNode;
  if (loading && !state) {
    body = (
      <Group gap="xs" py="xl">
        <Loader size="sm" />
        <Text size="sm">Loading extraction…</Text>
      </Group>
    );
  } else if (loadError) {
    body = (
      <Alert color="red">
        <Group justify="space-between">
          <Text size="sm">{loadError}</Text>
          <Button size="xs" variant="white" color="red" onClick={() => void load()}>
            Try again
          </Button>
        </Group>
      </Alert>
    );
  } else if (!state) {
    body = <Text c="dimmed">Extraction not found.</Text>;
  } else if (failed) {
    body = (
      <Alert color="red" title="Extraction failed">
        <Stack gap="xs">
          <Text size="sm">{state.job.error_message || 'The extraction job failed.'}</Text>
          {state.can_edit && (
            <Button size="xs" variant="white" color="red" style={{ alignSelf: 'flex-start' }} onClick={() => void load()}>
              Try again
            </Button>
          )}
        </Stack>
      </Alert>
    );
  } else if (complete) {
    body = (
      <div className="extraction-report-frame" data-testid="extraction-complete">
        <ExtractionReport state={state} onReload={() => void load()} onOpenSource={onOpenSource} onOpenStage={onOpenStage} />
      </div>
    );
  } else if (running) {
    const lines = runningLines(state);
    body = (
      <Card withBorder radius="md" className="extraction-running" data-testid="extraction-running">
        <Group gap="xs">
          <Loader size="xs" aria-label="Running" />
          {state.stage === 'pilot_running' && <Badge variant="light">Pilot</Badge>}
          <Text fw={700}>{lines.headline}</Text>
        </Group>
        <Progress className="extraction-running__bar" value={lines.percent} striped animated size="lg" aria-label="Progress" />
        <Text size="sm" c="dimmed" mt="sm">
          {lines.detail}
        </Text>
      </Card>
    );
  } else {
    body = <ExtractionSteps state={state} onChanged={() => void load()} />;
  }

  return (
    <div className="extraction-page results-page" data-extraction-job={jobId}>
      <ResultsTopBar onClose={onClose} helpTopic="data-extraction" />
      {tabRow}
      {!complete && (
        <Title order={2} className="extraction-page__title">
          {title}
        </Title>
      )}
      {nav && !complete && <StageNav current="extraction" markers={nav.markers} hints={nav.hints} onOpen={nav.onOpen} />}
      {!complete && state?.source && onOpenSource && (
        <Text size="sm" c="dimmed">
          From the screening{' '}
          <Button variant="subtle" size="compact-sm" onClick={() => onOpenSource(state.source!.job_id)}>
            {state.source.review_title || 'Full-text screening'}
          </Button>
        </Text>
      )}
      {state && <SharedProjectPanel job={state.job as Job} onShare={() => setSharing(true)} onLeft={onClose} />}
      {body}
      {state && (
        <ShareProjectDialog
          opened={sharing}
          onClose={() => setSharing(false)}
          jobId={jobId}
          jobType="data_extraction"
          containsPhi={state.job.contains_phi === true}
          reviewTitle={title}
          onChanged={() => void load()}
          onTransferred={onClose}
        />
      )}
    </div>
  );
}
