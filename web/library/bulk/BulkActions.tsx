// What the page does with the ticked references, or the open one: add them to a collection,
// take them out of the one shown, or delete them with their PDFs, and the two dialogs that ask.
import { useState } from 'react';

import { lazyDialog } from '../../shell/kit/components/lazy-part';
import { vaultCollectItems, vaultDeleteItems } from '../../shell/kit/desktop/vault';
import type { Collection, Item } from '../../shell/kit/desktop/vault-commands';
import { messageOf } from '../../shell/kit/format/error-text';
import type { LibraryPageApi } from '../page-api';

const DeleteDialog = lazyDialog(() => import('./DeleteDialog').then((m) => m.DeleteDialog));
const AddToCollectionDialog = lazyDialog(() => import('./AddToCollectionDialog').then((m) => m.AddToCollectionDialog));

/** How many of the references `ids` names have a PDF. */
function withPdfs(items: readonly Item[], ids: readonly string[]): number {
  const named = new Set(ids);
  return items.reduce((count, item) => count + (item.filename !== '' && named.has(item.id) ? 1 : 0), 0);
}

export type BulkDialog = 'delete' | 'add' | null;

type BulkDeps = Pick<LibraryPageApi, 'setBusy' | 'setError' | 'setSuccess' | 'reload' | 'withAgreement' | 'clearSelectionAndOpenItem'>;

/** `targets` are the references acted on: the ticked ones, else the open one. */
export function useBulkActions(targets: string[], { setBusy, setError, setSuccess, reload, withAgreement, clearSelectionAndOpenItem }: BulkDeps) {
  const [bulkDialog, setBulkDialog] = useState<BulkDialog>(null);

  const collect = async (collectionId: string, remove: boolean) => {
    setBusy(true);
    setError('');
    try {
      await withAgreement(() => vaultCollectItems(collectionId, targets, remove));
      await reload(true);
      setBulkDialog(null);
      setSuccess(remove ? 'Removed from this collection. References remain in All papers.' : 'Added to collection.');
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const deleteTargets = async () => {
    setBusy(true);
    setError('');
    try {
      const deleted = await withAgreement(() => vaultDeleteItems(targets));
      clearSelectionAndOpenItem();
      setBulkDialog(null);
      await reload(true);
      setSuccess(`Deleted ${deleted} reference${deleted === 1 ? '' : 's'} and their PDFs.`);
    } catch (failure) {
      // The confirmation closes so the message in the page's alert is seen.
      setBulkDialog(null);
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  return { bulkDialog, setBulkDialog, collect, deleteTargets };
}

export interface BulkDialogsProps {
  bulkDialog: BulkDialog;
  setBulkDialog: (dialog: BulkDialog) => void;
  targets: string[];
  items: readonly Item[];
  collections: Collection[];
  /** The collection shown, offered first. */
  preset: string;
  busy: boolean;
  /** Read when asked to close: a dialog stays while its command runs. */
  isBusy: () => boolean;
  error: string;
  collect: (collectionId: string, remove: boolean) => Promise<void>;
  deleteTargets: () => Promise<void>;
}

export function BulkDialogs({ bulkDialog, setBulkDialog, targets, items, collections, preset, busy, isBusy, error, collect, deleteTargets }: BulkDialogsProps) {
  return (
    <>
      <DeleteDialog
        opened={bulkDialog === 'delete'}
        count={targets.length}
        withPdfs={bulkDialog === 'delete' ? withPdfs(items, targets) : 0}
        busy={busy}
        onConfirm={() => void deleteTargets()}
        onClose={() => {
          if (!isBusy()) setBulkDialog(null);
        }}
      />
      <AddToCollectionDialog
        opened={bulkDialog === 'add'}
        count={targets.length}
        collections={collections}
        preset={preset}
        busy={busy}
        error={error}
        onAdd={(collectionId) => void collect(collectionId, false)}
        onClose={() => {
          if (!isBusy()) setBulkDialog(null);
        }}
      />
    </>
  );
}
