import { ActionIcon, Text, UnstyledButton } from '@mantine/core';
import type { ReactNode } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import type { Collection } from '../../shell/kit/desktop/vault-commands';
import classes from './CollectionsSidebar.module.css';

const PIN_PATH = ['M9 4h6l-1 6 3 3H7l3-3-1-6z', 'M12 13v7'];

export interface PinButtonProps {
  collection: Collection;
  onPin: (collection: Collection) => void;
}

/** Toggles a collection's pin without selecting it. */
export function PinButton({ collection, onPin }: PinButtonProps) {
  return (
    <ActionIcon
      variant={collection.pinned ? 'light' : 'subtle'}
      color={collection.pinned ? undefined : 'gray'}
      size="sm"
      className={classes.pin}
      data-pinned={collection.pinned || undefined}
      aria-label={collection.pinned ? 'Unpin collection' : 'Pin collection'}
      aria-pressed={collection.pinned}
      onClick={() => onPin(collection)}
    >
      <LineIcon size={14} d={PIN_PATH} />
    </ActionIcon>
  );
}

export interface CollectionRowProps {
  collection: Collection;
  selected: boolean;
  /** What the row shows on its right: the count, or the browser's "Used … · N papers". */
  detail: ReactNode;
  onSelect: (collection: Collection) => void;
  onPin: (collection: Collection) => void;
}

/** A collection's name and count as a button that selects it, with its pin beside. */
export function CollectionRow({ collection, selected, detail, onSelect, onPin }: CollectionRowProps) {
  return (
    <div className={classes.row} data-selected={selected || undefined}>
      <UnstyledButton className={classes.rowButton} aria-current={selected ? 'true' : undefined} title={collection.name} onClick={() => onSelect(collection)}>
        <Text component="span" size="sm" lineClamp={2} className={classes.rowName}>
          {collection.name}
        </Text>{' '}
        <Text component="span" size="xs" c="dimmed" className={classes.rowDetail}>
          {detail}
        </Text>
      </UnstyledButton>
      <PinButton collection={collection} onPin={onPin} />
    </div>
  );
}
