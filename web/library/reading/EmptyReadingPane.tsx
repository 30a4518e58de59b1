import { Text } from '@mantine/core';

import { LogoGlyph } from '../../shell/kit/theme';
import classes from './EmptyReadingPane.module.css';

/** The reading pane while no reference is open. */
export function EmptyReadingPane() {
  return (
    <div className={classes.empty}>
      <LogoGlyph size={64} color="var(--color-heading)" />
      <Text fw={700} size="lg">
        Keep the paper. Keep the context.
      </Text>
      <Text size="sm" c="dimmed">
        Select a reference to read or edit it.
      </Text>
    </div>
  );
}
