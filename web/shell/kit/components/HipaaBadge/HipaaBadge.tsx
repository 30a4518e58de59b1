// Marks a project or organisation whose files hold patient data.
import { Badge, Tooltip } from '@mantine/core';
import type { MantineSize } from '@mantine/core';

import { LineIcon } from '../LineIcon';

export type HipaaScope = 'project' | 'org';

export const HIPAA_TEXT: Record<HipaaScope, string> = {
  project: 'Contains patient data. HIPAA rules apply.',
  org: 'HIPAA organization: patient data rules apply.',
};

export interface HipaaBadgeProps {
  /** Only the shield glyph, no "HIPAA" badge; default false. */
  iconOnly?: boolean;
  /** Whose data; default "project". */
  scope?: HipaaScope;
  /** Badge size; default "xs". */
  size?: MantineSize;
}

export function glyphSize(size: MantineSize): number {
  if (size === 'xs') return 12;
  if (size === 'sm') return 14;
  return 16;
}

function ShieldGlyph({ size }: { size: number }) {
  return <LineIcon size={size} d={['M12 3l7.5 3v5.5c0 4.6-3.2 8.3-7.5 9.5-4.3-1.2-7.5-4.9-7.5-9.5V6z', 'M12 8.5v6', 'M9 11.5h6']} />;
}

export function HipaaBadge({ iconOnly = false, scope = 'project', size = 'xs' }: HipaaBadgeProps) {
  const text = HIPAA_TEXT[scope];
  const glyph = glyphSize(size);
  return (
    <Tooltip label={text} withArrow>
      {iconOnly ? (
        <span role="img" aria-label={text} style={{ display: 'inline-flex', marginLeft: 6, color: 'var(--color-hipaa)', verticalAlign: 'middle' }}>
          <ShieldGlyph size={glyph + 6} />
        </span>
      ) : (
        <Badge
          variant="outline"
          size={size}
          radius="sm"
          leftSection={<ShieldGlyph size={glyph} />}
          styles={{
            root: {
              width: 'fit-content',
              color: 'var(--color-hipaa)',
              background: 'var(--color-hipaa-tint)',
              border: '1.5px solid var(--color-hipaa-border)',
              letterSpacing: '0.06em',
              fontWeight: 700,
            },
          }}
        >
          HIPAA
        </Badge>
      )}
    </Tooltip>
  );
}
