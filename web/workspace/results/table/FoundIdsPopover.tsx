// A small mark beside a title whose identifiers the service found by matching the title.
import { ActionIcon, Popover, Text } from '@mantine/core';

import { LineIcon } from '../../../shell/kit/components/LineIcon';
import type { FoundIds } from '../model/view-model';
import { foundIdsLines } from './export-model';

export function FoundIdsPopover({ found }: { found: FoundIds | null | undefined }) {
  const text = foundIdsLines(found);
  if (!text) return null;
  return (
    <Popover width={300} position="bottom-start" withArrow shadow="md">
      <Popover.Target>
        <ActionIcon size="xs" variant="subtle" color="gray" aria-label="ID found by title match" onClick={(event) => event.stopPropagation()}>
          <LineIcon size={13} d={['M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13z', 'M20 20l-4.8-4.8']} />
        </ActionIcon>
      </Popover.Target>
      <Popover.Dropdown onClick={(event) => event.stopPropagation()}>
        <Text size="xs" fw={700}>
          {text.head}
        </Text>
        {text.lines.map((line) => (
          <Text size="xs" key={line}>
            {line}
          </Text>
        ))}
      </Popover.Dropdown>
    </Popover>
  );
}
