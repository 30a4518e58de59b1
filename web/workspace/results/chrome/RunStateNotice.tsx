// What a results page says about a run that has not finished well: the failure's reason from
// the service, or that it is still running, so partial results are never read as the answer.
import { Alert } from '@mantine/core';

export const FAILED_FALLBACK = 'It stopped before it finished.';
export const STILL_RUNNING = 'The results below are not final: more appear as papers are screened.';

export interface RunStateNoticeProps {
  /** The job's `status`. */
  status: string | null | undefined;
  /** The service's reason for a failed run. */
  reason?: string | null;
  /** "screening", "full-text screening"… */
  noun: string;
}

export function RunStateNotice({ status, reason, noun }: RunStateNoticeProps) {
  if (status === 'failed') {
    return (
      <Alert color="red" title={`This ${noun} failed`} data-run-state="failed">
        {reason?.trim() || FAILED_FALLBACK}
      </Alert>
    );
  }
  if (status === 'running' || status === 'pending') {
    return (
      <Alert color="blue" title={`This ${noun} is still running`} data-run-state="running">
        {STILL_RUNNING}
      </Alert>
    );
  }
  return null;
}
