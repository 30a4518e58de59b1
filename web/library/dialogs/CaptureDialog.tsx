// "Capture downloads": switches the watched folder on, moves it or switches it off. A failure
// shows in the dialog, which stays open over the page's alert; the watched folder's own later
// problems still go to the page.
import { Accordion, Alert, Button, Checkbox, Group, Modal, Stack, Text } from '@mantine/core';
import { useEffect, useState } from 'react';

import { vaultWatch } from '../../shell/kit/desktop/vault';
import { useLibraryPage } from '../page-api';
import { useIncludeExisting } from './capture-choice';
import { failureText } from './failure-text';

export interface CaptureDialogProps {
  opened: boolean;
  onClose: () => void;
}

type WatchSource = 'downloads' | 'choose' | 'off';

const wrapAnywhere = { overflowWrap: 'anywhere' } as const;

export function CaptureDialog({ opened, onClose }: CaptureDialogProps) {
  const page = useLibraryPage();
  const [includeExisting, setIncludeExisting] = useIncludeExisting();
  const watched = page.snapshot?.watch_folder ?? '';
  const [error, setError] = useState('');
  useEffect(() => {
    if (opened) setError('');
  }, [opened]);

  const watch = async (source: WatchSource) => {
    if (page.busy) return;
    page.setBusy(true);
    page.setError('');
    setError('');
    try {
      // A cancelled folder picker succeeds too: nothing changed, and the dialog closes.
      await page.withAgreement(() => vaultWatch(source, includeExisting));
      void page.reload(true);
      onClose();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      page.setBusy(false);
    }
  };

  return (
    <Modal opened={opened} onClose={onClose} title="Capture downloads" centered>
      <Stack gap="md">
        <Text size="sm">New PDFs in your Downloads folder, or one you choose, are copied into your library.</Text>
        <Accordion variant="contained">
          <Accordion.Item value="how">
            <Accordion.Control>How it works</Accordion.Control>
            <Accordion.Panel>
              <Text size="sm">
                Folvendrix checks every three seconds while it is open and catches up when you reopen it. It copies each finished PDF once, leaves the original in place, and never
                uploads it. Every PDF directly in the folder is captured, including non-research ones, so a dedicated papers folder keeps it tidy.
              </Text>
            </Accordion.Panel>
          </Accordion.Item>
        </Accordion>
        <Checkbox label="Also import PDFs already in the folder" checked={includeExisting} onChange={(event) => setIncludeExisting(event.currentTarget.checked)} />
        <Group>
          <Button onClick={() => void watch('downloads')} loading={page.busy}>
            Watch Downloads
          </Button>
          <Button variant="default" onClick={() => void watch('choose')} disabled={page.busy}>
            Choose folder
          </Button>
        </Group>
        {watched !== '' ? (
          <Stack gap={4}>
            <Text size="sm" style={wrapAnywhere}>
              Watching: {watched}
            </Text>
            <Group>
              <Button variant="default" color="red" onClick={() => void watch('off')} disabled={page.busy}>
                Stop capturing
              </Button>
            </Group>
          </Stack>
        ) : null}
        {error !== '' ? (
          <Alert color="red" role="alert" title="Needs attention">
            <Text size="sm" style={wrapAnywhere}>
              {error}
            </Text>
          </Alert>
        ) : null}
        {page.snapshot ? (
          <Text size="xs" c="dimmed" style={wrapAnywhere}>
            Your library: {page.snapshot.root}
          </Text>
        ) : null}
      </Stack>
    </Modal>
  );
}
