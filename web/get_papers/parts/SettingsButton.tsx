// The run settings behind a "Settings" button; changes count for the next start.
import { Button, NumberInput, Popover, Stack, TextInput } from '@mantine/core';

import { editSettings, LIBRARY_LINK_EXAMPLE, libraryLinkProblem, type PageSettings } from '../data/run-settings';

export interface SettingsButtonProps {
  settings: PageSettings;
  locked: boolean;
  onChange: (next: PageSettings) => void;
}

export function SettingsButton({ settings, locked, onChange }: SettingsButtonProps) {
  const problem = libraryLinkProblem(settings.libraryLink);
  return (
    <Popover width={320} position="bottom-end" withArrow shadow="md">
      <Popover.Target>
        <Button variant="default" size="sm" color={problem ? 'red' : undefined}>
          Settings
        </Button>
      </Popover.Target>
      <Popover.Dropdown>
        <Stack gap="sm">
          <NumberInput
            label="Seconds between papers"
            description="At least 10."
            min={10}
            max={600}
            disabled={locked}
            value={settings.delaySeconds}
            onChange={(value) => onChange(editSettings(settings, 'delaySeconds', value))}
          />
          <NumberInput
            label="Papers per publisher each day"
            description="Papers past this are skipped for today. Up to 500."
            min={1}
            max={500}
            disabled={locked}
            value={settings.dailyCap}
            onChange={(value) => onChange(editSettings(settings, 'dailyCap', value))}
          />
          <TextInput
            label="Library link"
            description="Your library's proxy link, ending in url=. Leave empty if you do not use one."
            placeholder={LIBRARY_LINK_EXAMPLE}
            disabled={locked}
            value={settings.libraryLink}
            error={problem}
            onChange={(event) => onChange(editSettings(settings, 'libraryLink', event.currentTarget.value))}
          />
        </Stack>
      </Popover.Dropdown>
    </Popover>
  );
}
