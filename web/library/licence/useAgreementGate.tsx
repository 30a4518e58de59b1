// The licence agreement gate: the library's commands refuse until the user accepts the current
// agreement, so a refusal shows the agreement and, once accepted, the refused call runs again.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

import { lazyDialog } from '../../shell/kit/components/lazy-part';
import { AGREEMENT_REQUIRED } from '../page-api';

// The agreement's text is long and rarely shown: it loads the first time it is.
const AgreementDialog = lazyDialog(() => import('./AgreementDialog').then((m) => m.AgreementDialog));

export interface AgreementGate {
  withAgreement: <T>(run: () => Promise<T>) => Promise<T>;
  /** The agreement dialog; the page renders it once. */
  dialog: ReactNode;
}

export function useAgreementGate(): AgreementGate {
  const [opened, setOpened] = useState(false);
  // Every call refused while the dialog is up waits for the same answer.
  const waiting = useRef<Array<(accepted: boolean) => void>>([]);

  const answer = useCallback((accepted: boolean) => {
    const list = waiting.current;
    waiting.current = [];
    setOpened(false);
    for (const resolve of list) resolve(accepted);
  }, []);

  useEffect(() => () => answer(false), [answer]);

  const withAgreement = useCallback(async <T,>(run: () => Promise<T>): Promise<T> => {
    try {
      return await run();
    } catch (error) {
      if (error !== AGREEMENT_REQUIRED) throw error;
      const accepted = await new Promise<boolean>((resolve) => {
        waiting.current.push(resolve);
        setOpened(true);
      });
      if (!accepted) throw error;
      // Once only: a second refusal is shown like any other failure.
      return run();
    }
  }, []);

  const dialog = <AgreementDialog opened={opened} onAccepted={() => answer(true)} onDeclined={() => answer(false)} />;
  return { withAgreement, dialog };
}
