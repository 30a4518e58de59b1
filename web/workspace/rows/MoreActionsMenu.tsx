import { ActionIcon, Menu, Text } from '@mantine/core';

import type { RowAction } from './row-model';
import '../widgets/widgets.css';

const Dots = () => (
  <svg width={20} height={20} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
    <circle cx="5" cy="12" r="1.8" />
    <circle cx="12" cy="12" r="1.8" />
    <circle cx="19" cy="12" r="1.8" />
  </svg>
);

/** A row's further actions; refused ones stay listed, disabled, with the reason under them. */
export function MoreActionsMenu({ actions, label }: { actions: readonly RowAction[]; label: string }) {
  if (actions.length === 0) return <span className="more-actions-spacer" aria-hidden="true" />;
  return (
    <Menu position="bottom-end" shadow="md" radius="md" withinPortal>
      <Menu.Target>
        <ActionIcon variant="subtle" color="gray" size={44} aria-label={`More actions for ${label}`}>
          <Dots />
        </ActionIcon>
      </Menu.Target>
      <Menu.Dropdown>
        {actions.map((action) => (
          <Menu.Item key={action.key} disabled={action.disabledReason !== null} onClick={action.disabledReason === null ? action.onClick : undefined}>
            <Text fw={500} size="sm">
              {action.label}
            </Text>
            {action.disabledReason !== null ? <Text className="more-actions__reason">{action.disabledReason}</Text> : null}
          </Menu.Item>
        ))}
      </Menu.Dropdown>
    </Menu>
  );
}
