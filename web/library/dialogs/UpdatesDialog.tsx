// "Folvendrix updates": the version, a check for a newer one, and its installation at close.
import { Alert, Button, Group, Modal, Stack, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import type { UpdateInfo } from '../../shell/kit/desktop/update-commands';
import { checkForUpdate, installUpdate } from '../../shell/kit/desktop/update-commands';
import { useLibraryPage } from '../page-api';
import { failureText } from './failure-text';
import { useProgramVersion } from './program-version';

export interface UpdatesDialogProps {
  opened: boolean;
  onClose: () => void;
}

export const NO_UPDATE = 'You have the latest version.';
export const INSTALLED = 'Installed. Restart Folvendrix to use it.';

export function UpdatesDialog({ opened, onClose }: UpdatesDialogProps) {
  const page = useLibraryPage();
  const version = useProgramVersion(page.desktop);
  const [offer, setOffer] = useState<UpdateInfo | null>(null);
  const [checking, setChecking] = useState(false);
  const [message, setMessage] = useState('');

  const check = async () => {
    setChecking(true);
    setMessage('');
    setOffer(null);
    try {
      const found = await page.withAgreement(checkForUpdate);
      if (found) setOffer(found);
      else setMessage(NO_UPDATE);
    } catch (failure) {
      setMessage(failureText(failure));
    } finally {
      setChecking(false);
    }
  };

  // The sidebar's "Check for updates" opens the dialog to check, so each opening checks at once.
  const checkOnOpen = useRef(check);
  checkOnOpen.current = check;
  useEffect(() => {
    if (opened) void checkOnOpen.current();
  }, [opened]);

  const install = async () => {
    if (!offer) return;
    setChecking(true);
    try {
      await page.withAgreement(() => installUpdate(offer.version));
      setOffer(null);
      setMessage(INSTALLED);
    } catch (failure) {
      // The offer stays, so the user can try again.
      setMessage(failureText(failure));
    } finally {
      setChecking(false);
    }
  };

  return (
    <Modal
      opened={opened}
      onClose={() => {
        if (!checking) onClose();
      }}
      title="Folvendrix updates"
      centered
      closeOnClickOutside={!checking}
      closeOnEscape={!checking}
      withCloseButton={!checking}
    >
      <Stack gap="sm">
        {version ? <Text size="sm">Version {version}</Text> : null}
        <Text size="sm" c="dimmed">
          Updates install when you close Folvendrix. Your library is kept.
        </Text>
        {message ? (
          <Alert variant="light" color="blue">
            {message}
          </Alert>
        ) : null}
        {offer ? (
          <Stack gap="xs">
            <Text size="sm" fw={600}>
              Version {offer.version}
            </Text>
            <Text size="sm" style={{ whiteSpace: 'pre-wrap' }}>
              {offer.notes}
            </Text>
            <Group>
              {/* The program ends once the installer starts: unsaved edits are answered for first. */}
              <Button onClick={() => page.leave(() => void install())} loading={checking}>
                Download and install
              </Button>
            </Group>
          </Stack>
        ) : (
          <Group>
            <Button variant="default" onClick={() => void check()} loading={checking}>
              Check for updates
            </Button>
          </Group>
        )}
      </Stack>
    </Modal>
  );
}
