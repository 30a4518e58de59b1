import { Badge, Checkbox, Text, UnstyledButton } from '@mantine/core';
import { memo } from 'react';

import type { Collection, Item } from '../../shell/kit/desktop/vault-commands';
import { kindLabel } from '../library-filter';
import classes from './ListPane.module.css';

const MEGABYTE = 1_048_576;

function byline(item: Item): string {
  const parts = [item.authors, item.year].filter((part) => part.trim() !== '');
  return parts.length > 0 ? parts.join(' · ') : item.filename;
}

export interface ReferenceRowProps {
  item: Item;
  /** The snapshot's collections, in its order. */
  collections: readonly Collection[];
  selected: boolean;
  open: boolean;
  onToggle: (id: string, selected: boolean) => void;
  onOpen: (id: string) => void;
}

export const ReferenceRow = memo(function ReferenceRow({ item, collections, selected, open, onToggle, onOpen }: ReferenceRowProps) {
  const tags = collections.filter((collection) => item.collection_ids.includes(collection.id));
  return (
    <li className={classes.row} data-open={open || undefined}>
      <Checkbox className={classes.rowCheck} aria-label={`Select ${item.title}`} checked={selected} onChange={(event) => onToggle(item.id, event.currentTarget.checked)} />
      <UnstyledButton className={classes.rowButton} onClick={() => onOpen(item.id)} aria-current={open ? 'true' : undefined}>
        <Text fw={700} size="sm" lineClamp={2}>
          {item.title}
        </Text>
        <Text size="sm" c="dimmed" lineClamp={1}>
          {byline(item)}
        </Text>
        <div className={classes.kind}>
          <span>
            {kindLabel(item)}
            {item.filename !== '' ? ` · ${(item.size / MEGABYTE).toFixed(1)} MB` : ''}
          </span>
          {tags.map((collection) => (
            <Badge key={collection.id} size="xs" variant="light" title={collection.name} className={classes.tag}>
              {collection.name}
            </Badge>
          ))}
        </div>
      </UnstyledButton>
    </li>
  );
});
