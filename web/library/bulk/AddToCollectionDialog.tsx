import { Alert, Button, Group, Modal, Select, Text } from '@mantine/core';
import { useEffect, useMemo, useState } from 'react';

import type { Collection } from '../../shell/kit/desktop/vault-commands';
import { plural } from '../library-filter';

export interface AddToCollectionDialogProps {
  opened: boolean;
  count: number;
  collections: readonly Collection[];
  /** The collection chosen when the dialog opens ('' for none). */
  preset: string;
  busy: boolean;
  /** The page's error text, shown here too. */
  error: string;
  onAdd: (collectionId: string) => void;
  onClose: () => void;
}

export function AddToCollectionDialog({ opened, count, collections, preset, busy, error, onAdd, onClose }: AddToCollectionDialogProps) {
  const [chosen, setChosen] = useState<string | null>(preset || null);

  useEffect(() => {
    if (opened) setChosen(preset || null);
  }, [opened, preset]);

  const options = useMemo(
    () => [...collections].sort((a, b) => a.name.localeCompare(b.name, undefined, { sensitivity: 'base' })).map((collection) => ({ value: collection.id, label: collection.name })),
    [collections],
  );

  return (
    <Modal opened={opened} onClose={onClose} title="Add to collection" centered closeOnClickOutside={!busy} closeOnEscape={!busy} withCloseButton={!busy}>
      <Text size="sm" mb="sm">{`Add ${count} selected ${plural(count, 'reference')} to a collection.`}</Text>
      {options.length > 0 ? (
        <Select label="Collection" placeholder="Choose collection" searchable data={options} value={chosen} onChange={setChosen} />
      ) : (
        <Text size="sm" c="dimmed">
          Create a collection first.
        </Text>
      )}
      {error ? (
        <Alert color="red" mt="sm" style={{ whiteSpace: 'pre-line' }}>
          {error}
        </Alert>
      ) : null}
      <Group justify="flex-end" mt="lg">
        <Button variant="default" onClick={onClose} disabled={busy}>
          Cancel
        </Button>
        <Button disabled={!chosen} loading={busy} onClick={() => chosen && onAdd(chosen)}>
          Add selected references
        </Button>
      </Group>
    </Modal>
  );
}
