// The licence agreement gate: the library's commands refuse until the user accepts the current
// agreement, so a refusal shows the agreement and, once accepted, the refused call runs again.
import { Alert, Button, Group, Modal, ScrollArea, Text } from '@mantine/core';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

import { messageOf } from '../../shell/kit/format/error-text';
import { eulaDocument, LegalDocument } from '../../shell/account';
import { eulaAccept } from '../../shell/kit/desktop/vault';
import { AGREEMENT_REQUIRED } from '../page-api';
import classes from './AgreementDialog.module.css';

interface AgreementDialogProps {
  opened: boolean;
  onAccepted: () => void;
  onDeclined: () => void;
}

function AgreementDialog({ opened, onAccepted, onDeclined }: AgreementDialogProps) {
  const [accepting, setAccepting] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    if (opened) setError('');
  }, [opened]);

  const accept = async () => {
    setAccepting(true);
    setError('');
    try {
      await eulaAccept(eulaDocument.version ?? '');
      onAccepted();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setAccepting(false);
    }
  };

  return (
    <Modal
      opened={opened}
      onClose={onDeclined}
      title="Review the license agreement"
      size="xl"
      centered
      zIndex={400}
      closeOnClickOutside={!accepting}
      closeOnEscape={!accepting}
      withCloseButton={!accepting}
    >
      <Text size="sm" mb="sm">
        Your library changes only after you accept the license agreement for Folvendrix Desktop.
      </Text>
      <ScrollArea.Autosize mah="55vh" className={classes.text} type="auto">
        <LegalDocument doc={eulaDocument} embedded />
      </ScrollArea.Autosize>
      {error ? (
        <Alert color="red" mt="sm" className={classes.error}>
          {error}
        </Alert>
      ) : null}
      <Group justify="flex-end" mt="md">
        <Button variant="default" onClick={onDeclined} disabled={accepting}>
          Not now
        </Button>
        <Button onClick={() => void accept()} loading={accepting}>
          Accept and continue
        </Button>
      </Group>
    </Modal>
  );
}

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
