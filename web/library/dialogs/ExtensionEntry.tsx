// The sidebar's way into "Save from your browser", with the extension's state at a glance.
import { ColorSwatch, Group, Text, Tooltip, UnstyledButton } from '@mantine/core';

import { useLibraryPage } from '../page-api';
import { useLibraryPageLifetime } from './capture-choice';
import { PHASE_LABELS } from './extension-labels';

export function ExtensionEntry() {
  const page = useLibraryPage();
  useLibraryPageLifetime();
  if (!page.desktop) return null;
  const label = PHASE_LABELS[page.extension.phase];
  return (
    <Tooltip label="Save references and PDFs from your browser">
      <UnstyledButton onClick={() => page.openDialog({ kind: 'extension' })} data-phase={page.extension.phase}>
        <Group gap={8} wrap="nowrap">
          <ColorSwatch color={`var(--mantine-color-${label.dotColor}-6)`} size={8} withShadow={false} aria-hidden />
          <Text size="sm">Browser extension</Text>
          {label.sidebar ? (
            <Text size="xs" c="dimmed">
              {label.sidebar}
            </Text>
          ) : null}
        </Group>
      </UnstyledButton>
    </Tooltip>
  );
}
