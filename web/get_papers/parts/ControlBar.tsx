// Start, pause, continue and stop, the run's main line and the hints under it.
import { Alert, Button, Group, Progress, Text } from '@mantine/core';

import { isLive, mainLine, progressPercent, type RunItem, type RunRecord } from '../data/progress';
import { MAX_PAPERS } from '../data/run-settings';
import type { RunControls } from '../use-run';

export interface ControlBarProps {
  run: RunControls;
  /** The run's papers that are in the list shown. */
  listed: RunItem[];
  selectedCount: number;
  delaySeconds: number;
  canStart: boolean;
  connected: boolean;
  hasRows: boolean;
  onStart: () => void;
}

function hint(record: RunRecord, p: ControlBarProps): string {
  if (isLive(record.status)) return '';
  if (!p.connected) return p.hasRows ? 'Connect your browser to start.' : '';
  if (p.selectedCount > MAX_PAPERS) return `Up to ${MAX_PAPERS} papers at a time.`;
  return 'One paper at a time in your browser. Sign-ins and checks are yours.';
}

export function ControlBar(props: ControlBarProps) {
  const { run, listed, selectedCount, delaySeconds, canStart, onStart } = props;
  const { record, busy, starting } = run;
  const status = record.status;
  const live = isLive(status);
  const note = hint(record, props);
  return (
    <section className="get-papers__controls" aria-label="Controls">
      <Group justify="space-between" wrap="nowrap" gap="md">
        <Text fw={600} className="get-papers__main-line">
          {mainLine(record, listed, selectedCount, delaySeconds)}
        </Text>
        <Group gap="xs" wrap="nowrap">
          {(status === 'idle' || status === 'finished' || status === 'stopped') && (
            <Button disabled={!canStart} loading={busy === 'start' || starting} onClick={onStart}>
              Start
            </Button>
          )}
          {status === 'running' && (
            <Button loading={busy === 'pause'} disabled={busy !== null} onClick={() => void run.act('pause')}>
              Pause
            </Button>
          )}
          {status === 'paused' && (
            <Button loading={busy === 'continue'} disabled={busy !== null} onClick={() => void run.act('continue')}>
              Continue
            </Button>
          )}
          {live && (
            <Button variant="outline" loading={busy === 'stop'} disabled={busy !== null} onClick={() => void run.act('stop')}>
              Stop
            </Button>
          )}
        </Group>
      </Group>
      {live && (
        <>
          <Progress aria-label="Progress" value={progressPercent(record)} mt="xs" />
          {record.message && (
            <Text size="sm" mt={4}>
              {record.message}
            </Text>
          )}
        </>
      )}
      {note && (
        <Text size="sm" c="dimmed" mt={4}>
          {note}
        </Text>
      )}
      {run.error && (
        <Alert color="red" mt="xs" withCloseButton onClose={run.clearError} closeButtonLabel="Close">
          {run.error}
        </Alert>
      )}
    </section>
  );
}
