// The licence agreement and its answer: the dialog the gate shows when a library command is
// refused for want of it.
import { Alert, Button, Group, Modal, ScrollArea, Text } from '@mantine/core';
import { useEffect, useState } from 'react';

import { messageOf } from '../../shell/kit/format/error-text';
import { eulaDocument, LegalDocument } from '../../shell/account';
import { eulaAccept } from '../../shell/kit/desktop/vault';
import classes from './AgreementDialog.module.css';

export interface AgreementDialogProps {
  opened: boolean;
  onAccepted: () => void;
  onDeclined: () => void;
}

export function AgreementDialog({ opened, onAccepted, onDeclined }: AgreementDialogProps) {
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
