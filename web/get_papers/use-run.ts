// The run as the page follows it: one poll at once and then every 1.5 s, and the four actions.
// Every request takes a sequence number; an answer is used only when nothing started after it.
import { useCallback, useEffect, useRef, useState } from 'react';

import { isDesktop } from '../shell/kit/desktop/bridge';
import { vaultList } from '../shell/kit/desktop/vault';
import { retrievalContinue, retrievalPause, retrievalStart, retrievalStatus, retrievalStop, type StartSettings } from './data/native';
import { actionError, INITIAL_RECORD, type RunRecord } from './data/progress';
import type { ItemInput } from './data/rows';
import { writeKnownBefore } from './data/storage';

export const POLL_MS = 1500;

export type RunAction = 'pause' | 'continue' | 'stop';

export interface RunControls {
  record: RunRecord;
  busy: RunAction | 'start' | null;
  starting: boolean;
  error: string;
  clearError: () => void;
  act: (action: RunAction) => Promise<void>;
  start: (items: ItemInput[], settings: StartSettings) => Promise<void>;
}

const ACTIONS = { pause: retrievalPause, continue: retrievalContinue, stop: retrievalStop } as const;

export function useRun(pollMs: number = POLL_MS): RunControls {
  const [record, setRecord] = useState<RunRecord>(INITIAL_RECORD);
  const [busy, setBusy] = useState<RunControls['busy']>(null);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState('');
  const sequence = useRef(0);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    if (!isDesktop()) {
      return () => {
        shown.current = false;
      };
    }
    const poll = () => {
      if (document.visibilityState === 'hidden') return;
      const mine = ++sequence.current;
      retrievalStatus().then(
        (next) => {
          if (shown.current && mine === sequence.current) setRecord(next);
        },
        () => {
          // a failed poll is silent; the next tick tries again
        },
      );
    };
    poll();
    const timer = window.setInterval(poll, pollMs);
    return () => {
      shown.current = false;
      window.clearInterval(timer);
    };
  }, [pollMs]);

  const run = useCallback(async (kind: RunAction | 'start', call: () => Promise<RunRecord>) => {
    setBusy(kind);
    setError('');
    try {
      const next = await call();
      // Polls under way were asked before this answer: theirs no longer counts.
      sequence.current += 1;
      if (shown.current) setRecord(next);
    } catch (failure) {
      if (shown.current) setError(actionError(failure));
    } finally {
      if (shown.current) setBusy(null);
    }
  }, []);

  const act = useCallback((action: RunAction) => run(action, ACTIONS[action]), [run]);

  const start = useCallback(
    async (items: ItemInput[], settings: StartSettings) => {
      setStarting(true);
      try {
        let known: string[] = [];
        try {
          known = (await vaultList()).items.map((item) => item.id);
        } catch {
          // an unread library only means nothing counts as known; the start goes on
        }
        writeKnownBefore(known);
        await run('start', () => retrievalStart(items, settings));
      } finally {
        if (shown.current) setStarting(false);
      }
    },
    [run],
  );

  return { record, busy, starting, error, clearError: () => setError(''), act, start };
}
