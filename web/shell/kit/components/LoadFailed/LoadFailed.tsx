import { Alert, Button, Stack, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { LineIcon } from '../LineIcon';
import { loadFailureReason } from './load-failure';

export const STALE_NOTE = 'What you see below was loaded earlier.';

export interface LoadFailedProps {
  /** What could not be loaded: `couldNotLoad(what)` or a view's own wording. */
  title: string;
  /** The failure; the notice says why in the user's words. */
  error: unknown;
  /** Why, where the view knows better than the error can tell (a script of another host). */
  reason?: string;
  /** Loads this view again; the button stays busy until that settles. */
  onRetry: () => unknown;
  /** Data from an earlier load is still shown with the notice. Default false. */
  stale?: boolean;
  /** Only where a view's own wording names the button otherwise. */
  retryLabel?: string;
}

const WARNING = ['M12 4l9 16H3z', 'M12 10v4', 'M12 17h.01'];

/** The failed state of a data view: what failed, why, and "Try again" for this view alone. */
export function LoadFailed({ title, error, reason, onRetry, stale = false, retryLabel = 'Try again' }: LoadFailedProps) {
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const retry = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await onRetry();
    } catch {
      // The view shows its own outcome.
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <Alert color="orange" variant="light" role="alert" title={title} icon={<LineIcon size={20} d={WARNING} />} data-load-failed={stale ? 'stale' : 'empty'}>
      <Stack gap="sm" align="flex-start">
        <Text size="sm">
          {reason ?? loadFailureReason(error)}
          {stale ? ` ${STALE_NOTE}` : null}
        </Text>
        <Button size="xs" variant="white" color="orange" loading={busy} onClick={() => void retry()}>
          {retryLabel}
        </Button>
      </Stack>
    </Alert>
  );
}
