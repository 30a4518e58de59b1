// The sidebar's note of the program's version, with the way into "Folvendrix updates".
import { Anchor, Text } from '@mantine/core';

import { useLibraryPage } from '../page-api';
import { useLibraryPageLifetime } from './capture-choice';
import { useProgramVersion } from './program-version';

export function VersionLine() {
  const page = useLibraryPage();
  useLibraryPageLifetime();
  const version = useProgramVersion(page.desktop);
  if (!page.desktop) return null;
  return (
    <Text size="xs" c="dimmed">
      {version ? `Version ${version} · ` : null}
      <Anchor component="button" type="button" size="xs" onClick={() => page.openDialog({ kind: 'updates' })}>
        Check for updates
      </Anchor>
    </Text>
  );
}
