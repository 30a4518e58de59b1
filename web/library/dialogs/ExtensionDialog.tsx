// "Save from your browser": the extension's state, its store listing, the paired browsers with
// their disconnect buttons, and pairing by a code pasted into the extension.
import { Accordion, Alert, Badge, Button, Group, List, Modal, Stack, Text, TextInput } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { openExternal } from '../../shell/kit/desktop/external';
import { settings } from '../../shell/kit/settings';
import { connectorPair, connectorRevoke } from '../../shell/kit/desktop/connector-commands';
import { useLibraryPage } from '../page-api';
import { connectedSince, PHASE_LABELS } from './extension-labels';
import { failureText } from './failure-text';

export interface ExtensionDialogProps {
  opened: boolean;
  onClose: () => void;
}

/** How often the status is asked while the dialog is open, so an approval shows at once. */
export const EXTENSION_DIALOG_POLL_MS = 1_500;
export const BROWSER_NAME_MAX = 64;

export function ExtensionDialog({ opened, onClose }: ExtensionDialogProps) {
  const page = useLibraryPage();
  const { phase, browsers, message, refresh } = page.extension;
  const [name, setName] = useState('My browser');
  // The pairing code lives only here: never stored, never logged, gone when the dialog closes.
  const [code, setCode] = useState('');
  const [copied, setCopied] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState('');
  // Counts openings and closings, so a code that arrives after the dialog closed is dropped.
  const session = useRef(0);
  const refreshNow = useRef(refresh);
  refreshNow.current = refresh;

  useEffect(() => {
    session.current += 1;
    setError('');
    setCode('');
    setCopied(false);
    if (!opened) return;
    const poll = window.setInterval(() => refreshNow.current(), EXTENSION_DIALOG_POLL_MS);
    return () => window.clearInterval(poll);
  }, [opened]);

  // Once the extension has connected, the code has done its work.
  useEffect(() => {
    if (phase === 'connected') {
      setCode('');
      setCopied(false);
    }
  }, [phase]);

  const act = async (command: () => Promise<unknown>) => {
    setRunning(true);
    setError('');
    try {
      await page.withAgreement(command);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setRunning(false);
    }
    // Either way the connector knows best what is paired now.
    refresh();
  };

  const createCode = () => {
    setCopied(false);
    const asked = session.current;
    void act(async () => {
      const reply = await connectorPair(name.trim());
      if (asked === session.current) setCode(reply);
    });
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(code);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  const label = PHASE_LABELS[phase];
  const storeLabel = phase === 'connected' ? 'Add another browser' : phase === 'installed' ? 'Get it for another browser' : 'Get the extension';
  const steps = [...(phase === 'installed' ? [] : ['Install the extension.']), 'Click its icon, then Connect to Folvendrix Desktop.', 'Approve the request here.'];

  return (
    <Modal opened={opened} onClose={onClose} title="Save from your browser" size="lg">
      <Stack gap="md">
        <Group justify="space-between" wrap="nowrap" align="flex-start">
          <Text size="sm">Save references and PDFs from any publisher page, signed in as you.</Text>
          <Badge color={label.badgeColor} variant="light">
            {label.badge}
          </Badge>
        </Group>
        {phase === 'unavailable' ? (
          <Alert color="red" variant="light">
            {message}
          </Alert>
        ) : null}
        {error ? (
          <Alert color="red" variant="light" withCloseButton onClose={() => setError('')}>
            {error}
          </Alert>
        ) : null}
        {phase !== 'connected' && phase !== 'unavailable' ? (
          <List type="ordered" size="sm" spacing={4}>
            {steps.map((step) => (
              <List.Item key={step}>{step}</List.Item>
            ))}
          </List>
        ) : null}
        <Group gap="sm">
          <Button variant="default" onClick={() => void openExternal(settings.extensionStoreUrl)}>
            {storeLabel}
          </Button>
          <Text size="xs" c="dimmed">
            Chrome and Edge
          </Text>
        </Group>
        {browsers.length > 0 ? (
          <Stack gap={6} component="ul" aria-label="Connected browsers" style={{ listStyle: 'none', margin: 0, padding: 0 }}>
            {browsers.map((browser) => (
              <Group key={browser.id} component="li" justify="space-between" wrap="nowrap">
                <div>
                  <Text size="sm" fw={500}>
                    {browser.name}
                  </Text>
                  <Text size="xs" c="dimmed">
                    {connectedSince(browser.created)}
                  </Text>
                </div>
                <Button size="xs" variant="default" color="red" disabled={running} onClick={() => void act(() => connectorRevoke(browser.id))}>
                  Disconnect
                </Button>
              </Group>
            ))}
          </Stack>
        ) : null}
        <Accordion variant="contained" multiple>
          {phase !== 'unavailable' ? (
            <Accordion.Item value="code">
              <Accordion.Control>Connect with a code</Accordion.Control>
              <Accordion.Panel>
                <Stack gap="xs">
                  <Text size="sm">In the extension, open Connector Settings and paste the code. Keep it private.</Text>
                  <TextInput label="Browser name" value={name} maxLength={BROWSER_NAME_MAX} onChange={(event) => setName(event.currentTarget.value)} />
                  <Group>
                    <Button onClick={createCode} disabled={name.trim() === '' || running || phase === 'loading'}>
                      Create code
                    </Button>
                  </Group>
                  {code ? (
                    <Stack gap={4}>
                      <Group align="flex-end" wrap="nowrap">
                        <TextInput
                          label="Connection code"
                          value={code}
                          readOnly
                          onFocus={(event) => event.currentTarget.select()}
                          style={{ flex: 1 }}
                          autoComplete="off"
                          spellCheck={false}
                        />
                        <Button variant="default" onClick={() => void copy()}>
                          {copied ? 'Copied' : 'Copy'}
                        </Button>
                      </Group>
                      <Text size="xs" c="dimmed">
                        Shown once. Disconnect the browser if you do not use it.
                      </Text>
                    </Stack>
                  ) : null}
                </Stack>
              </Accordion.Panel>
            </Accordion.Item>
          ) : null}
          <Accordion.Item value="how">
            <Accordion.Control>How it works</Accordion.Control>
            <Accordion.Panel>
              <Text size="sm">
                The extension saves what you see on a paper page, including PDFs your own login can open, into this library. Files stay on this computer. Each browser has its own
                key, and you can disconnect it here.
              </Text>
            </Accordion.Panel>
          </Accordion.Item>
        </Accordion>
      </Stack>
    </Modal>
  );
}
