// The empty library's invitation to save papers from the browser, until the extension is paired.
import { Button, Group, Paper, Stack, Text } from '@mantine/core';

import { openExternal } from '../../shell/kit/desktop/external';
import { settings } from '../../shell/kit/settings';
import { useLibraryPage } from '../page-api';
import { useLibraryPageLifetime } from './capture-choice';

export function ExtensionPrompt() {
  const page = useLibraryPage();
  useLibraryPageLifetime();
  const { phase } = page.extension;
  if (phase === 'connected' || phase === 'loading') return null;
  const connect = () => page.openDialog({ kind: 'extension' });
  return (
    <Paper withBorder p="md" radius="md">
      <Stack gap="xs">
        <Text fw={600}>Save from your browser</Text>
        <Text size="sm" c="dimmed">
          Add papers and PDFs from any publisher page, in one click.
        </Text>
        <Group gap="sm">
          {phase !== 'installed' ? (
            <Button size="xs" onClick={() => void openExternal(settings.extensionStoreUrl)}>
              Get the extension
            </Button>
          ) : null}
          <Button size="xs" variant={phase === 'installed' ? 'filled' : 'default'} onClick={connect}>
            Connect it
          </Button>
        </Group>
      </Stack>
    </Paper>
  );
}
