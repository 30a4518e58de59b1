import { Alert, Button, Group, Modal, Stack, Text, TextInput } from '@mantine/core';
import { useState, type FormEvent } from 'react';

import { messageOf } from '../../shell/kit/format/error-text';
import type { Collection } from '../../shell/kit/desktop/vault-commands';
import { vaultDeleteCollection, vaultSaveCollection } from '../../shell/kit/desktop/vault';
import { useLibraryPage } from '../page-api';
import { deleteCounts, deleteSuccess, deleteWarningText, deleteWarningTitle, deleteWithReferencesLabel } from './collection-order';

/** The longest collection name, in characters. */
export const COLLECTION_NAME_LIMIT = 200;

export interface CollectionDialogProps {
  /** The collection to rename or delete; null makes a new one. */
  collection: Collection | null;
  onClose: () => void;
}

/** Creates a collection, or renames or deletes one. Shown while mounted. */
export function CollectionDialog({ collection, onClose }: CollectionDialogProps) {
  const page = useLibraryPage();
  const [name, setName] = useState(collection?.name ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [confirming, setConfirming] = useState(false);

  const close = () => {
    if (!saving) onClose();
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() === '' || saving) return;
    setSaving(true);
    setError('');
    try {
      const id = await page.withAgreement(() => vaultSaveCollection(name, collection?.id ?? null));
      await page.reload(true).catch(() => {});
      page.selectCollection(id);
      onClose();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (deleteItems: boolean) => {
    if (!collection || saving) return;
    setSaving(true);
    setError('');
    try {
      const summary = await page.withAgreement(() => vaultDeleteCollection(collection.id, deleteItems));
      await page.reload(true).catch(() => {});
      page.selectCollection('');
      page.setSuccess(deleteSuccess(collection.name, deleteItems, summary));
      onClose();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setSaving(false);
    }
  };

  const counts = collection ? deleteCounts(page.snapshot?.items ?? [], collection.id) : null;

  return (
    <Modal opened onClose={close} title={collection ? 'Edit collection' : 'New collection'} closeOnClickOutside={!saving} closeOnEscape={!saving} withCloseButton={!saving}>
      <form onSubmit={(event) => void save(event)}>
        <Stack gap="sm">
          <TextInput
            label="Collection name"
            required
            data-autofocus
            maxLength={COLLECTION_NAME_LIMIT}
            value={name}
            disabled={saving}
            onChange={(event) => setName(event.currentTarget.value)}
          />
          <Text size="sm" c="dimmed">
            A reference can be in several collections.
          </Text>
          {error && (
            <Text c="red" size="sm" role="alert">
              {error}
            </Text>
          )}
          <Group justify="flex-end" gap="sm">
            <Button variant="default" onClick={close} disabled={saving}>
              Cancel
            </Button>
            <Button type="submit" disabled={name.trim() === ''} loading={saving}>
              {collection ? 'Save name' : 'Create collection'}
            </Button>
          </Group>
        </Stack>
      </form>
      {collection && counts && (
        <Stack gap="sm" mt="lg">
          {confirming ? (
            <Alert color="red" title={deleteWarningTitle(collection.name)}>
              <Stack gap="sm">
                <Text size="sm">{deleteWarningText(counts)}</Text>
                <Group gap="sm">
                  <Button variant="default" color="red" disabled={saving} onClick={() => void remove(false)}>
                    Delete collection only
                  </Button>
                  <Button color="red" disabled={saving || counts.deletable === 0} onClick={() => void remove(true)}>
                    {deleteWithReferencesLabel(counts)}
                  </Button>
                </Group>
              </Stack>
            </Alert>
          ) : (
            <Group>
              <Button variant="subtle" color="red" disabled={saving} onClick={() => setConfirming(true)}>
                Delete collection…
              </Button>
            </Group>
          )}
        </Stack>
      )}
    </Modal>
  );
}
