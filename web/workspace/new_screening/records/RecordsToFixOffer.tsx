// Proposes to keep records without abstract in a Library collection, so the user can complete
// them there; once a collection was chosen, later files go to it without asking.
import { Button, Group, Modal, Stack, Text, TextInput } from '@mantine/core';
import { useCallback, useRef, useState, type ReactNode } from 'react';

import { errorMessage } from '../../../shell/kit/api/client';
import { isDesktop } from '../../../shell/kit/desktop/bridge';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { vaultList, vaultSaveCollection, vaultSaveReferences } from '../../../shell/kit/desktop/vault';
import { countNoun } from '../../../shell/kit/format/counts';
import { uniqueName } from './library-source';
import type { AbstractUploadState, SkippedRecord } from './record-set';
import { fixableRecords, fixCollectionName, fixOffer, toLibraryReferences, type FixOffer } from './records-to-fix';

const notify = (type: 'success' | 'info' | 'error', message: string) => bus().emit('notification', { type, title: 'Library', message });

export interface RecordsToFix {
  offer: (skipped: readonly SkippedRecord[], next: AbstractUploadState) => Promise<void>;
  dialog: ReactNode;
  busy: boolean;
}

export function useRecordsToFix(setState: (change: (state: AbstractUploadState) => AbstractUploadState) => void): RecordsToFix {
  const [open, setOpen] = useState<FixOffer | null>(null);
  const [name, setName] = useState('');
  const [taken, setTaken] = useState<Set<string>>(new Set());
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const opened = useRef(0);

  const openFor = useCallback((state: AbstractUploadState) => {
    const found = fixOffer(state.skippedRecords);
    if (found.savable.length === 0) return;
    const suggested = fixCollectionName(found.savable[0]!);
    const mine = ++opened.current;
    setOpen(found);
    setName(suggested);
    setError('');
    setTaken(new Set());
    vaultList().then(
      (snapshot) => {
        if (opened.current !== mine) return;
        const names = snapshot.collections.map((c) => c.name);
        setTaken(new Set(names.map((n) => n.trim().toLowerCase())));
        setName((field) => (field === suggested ? uniqueName(suggested, names, 200) : field));
      },
      () => {},
    );
  }, []);

  const offer = useCallback(
    async (skipped: readonly SkippedRecord[], next: AbstractUploadState) => {
      if (!isDesktop()) return;
      const savable = fixableRecords(skipped);
      if (savable.length === 0) return;
      if (next.errorCollectionId) {
        try {
          const summary = await vaultSaveReferences(toLibraryReferences(savable), [next.errorCollectionId], true);
          notify('info', `Added ${countNoun(summary.added, 'record')} to ${next.errorCollectionName ?? ''}.`);
          return;
        } catch {
          // fall through to asking, as the collection may be gone
        }
      }
      openFor(next);
    },
    [openFor],
  );

  const trimmed = name.trim().slice(0, 200);
  const exists = taken.has(trimmed.toLowerCase());
  const save = async () => {
    if (!open || trimmed === '' || exists) return;
    setSaving(true);
    setError('');
    try {
      const id = await vaultSaveCollection(trimmed);
      const summary = await vaultSaveReferences(toLibraryReferences(open.savable), [id], true);
      setState((state) => ({ ...state, errorCollectionId: id, errorCollectionName: trimmed }));
      notify('success', `Saved ${countNoun(summary.added, 'record')} to ${trimmed}.`);
      setOpen(null);
    } catch (e) {
      setError(typeof e === 'string' ? e : errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const dialog = open ? (
    <Modal opened onClose={() => !saving && setOpen(null)} title="Save records that need fixing?" centered closeOnEscape={!saving} closeOnClickOutside={!saving}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <Stack gap="sm">
          <Text size="sm">{countNoun(open.savable.length, 'record')} had no abstract. Save them to a library collection to fix later.</Text>
          {open.others > 0 ? (
            <Text size="sm" c="dimmed">
              {countNoun(open.others, 'other record')} cannot be saved: no title, or unreadable.
            </Text>
          ) : null}
          <TextInput
            label="Collection name"
            required
            data-autofocus
            maxLength={200}
            value={name}
            onChange={(e) => setName(e.currentTarget.value)}
            error={exists ? 'A collection with this name already exists.' : undefined}
          />
          {error ? (
            <Text size="sm" c="red" role="alert">
              {error}
            </Text>
          ) : null}
          <Group justify="flex-end">
            <Button variant="default" onClick={() => setOpen(null)} disabled={saving}>
              Not now
            </Button>
            <Button type="submit" loading={saving} disabled={trimmed === '' || exists}>
              Save to library
            </Button>
          </Group>
        </Stack>
      </form>
    </Modal>
  ) : null;

  return { offer, dialog, busy: open !== null };
}
