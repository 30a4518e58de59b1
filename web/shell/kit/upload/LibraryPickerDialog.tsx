// "Upload from library": picking references or PDFs of the desktop Library for a review.
import { Alert, Button, Checkbox, Group, Loader, Modal, Pagination, ScrollArea, Select, Stack, Text, TextInput } from '@mantine/core';
import { useEffect, useMemo, useState } from 'react';

import { errorMessage } from '../api/client';
import type { Collection } from '../desktop/vault-commands';
import { vaultList } from '../desktop/vault';
import { matchesReferenceFilter, type ReferenceFilter } from '../desktop/reference-filter';
import { PDF_MAX_BYTES, unusableReason, type LibraryItem, type PickerKind } from './library-pick';
import './library-picker.css';

const FILTERS: ReadonlyArray<{ value: ReferenceFilter; label: string }> = [
  { value: 'all', label: 'All references' },
  { value: 'pdf', label: 'Has PDF' },
  { value: 'abstract', label: 'Abstract only (no PDF)' },
  { value: 'reference', label: 'Reference only' },
  { value: 'issues', label: 'Needs fixing' },
];

const PAGE = 100;

export interface LibraryPickerDialogProps {
  /** What is picked (`pdf`). */
  kind?: PickerKind;
  /** Most items chosen at once (1,000). */
  maxItems?: number;
  /** Largest PDF accepted (26,214,400 bytes). */
  maxPdfBytes?: number;
  /** Library ids already added (none). */
  excludedIds?: readonly string[];
  /** Ids to preselect (none). */
  initialIds?: readonly string[];
  onClose: () => void;
  /** May throw; the message is shown in the dialog, which stays open. */
  onSelect: (items: LibraryItem[], skipped: LibraryItem[], collectionName: string) => void | Promise<void>;
}

export function LibraryPickerDialog({
  kind = 'pdf',
  maxItems = 1000,
  maxPdfBytes = PDF_MAX_BYTES,
  excludedIds = [],
  initialIds = [],
  onClose,
  onSelect,
}: LibraryPickerDialogProps) {
  const [snapshot, setSnapshot] = useState<{ items: LibraryItem[]; collections: Collection[] } | null>(null);
  const [error, setError] = useState('');
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<ReferenceFilter>('all');
  const [collection, setCollection] = useState<string | null>(null);
  const [selected, setSelected] = useState<Set<string>>(() => new Set(initialIds.slice(0, maxItems)));
  const [busy, setBusy] = useState(false);
  const [page, setPage] = useState(1);

  useEffect(() => {
    let live = true;
    vaultList().then(
      (s) => live && setSnapshot({ items: s.items, collections: s.collections }),
      (e: unknown) => live && setError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  const excluded = useMemo(() => new Set(excludedIds), [excludedIds]);
  const reasonOf = (item: LibraryItem) => unusableReason(item, kind, excluded, maxPdfBytes);
  const listed = useMemo(() => {
    if (!snapshot) return [];
    const needle = search.trim().toLowerCase();
    return snapshot.items.filter(
      (item) =>
        (!collection || item.collection_ids.includes(collection)) &&
        matchesReferenceFilter(item, filter) &&
        [item.title, item.authors, item.year, item.doi].join(' ').toLowerCase().includes(needle),
    );
  }, [snapshot, search, collection, filter]);
  const eligible = listed.filter((item) => reasonOf(item) === '');
  const skipped = kind === 'abstract' && collection ? listed.filter((item) => !excluded.has(item.id) && reasonOf(item) !== '') : [];
  const pages = Math.max(1, Math.ceil(listed.length / PAGE));
  const current = Math.min(page, pages);
  const shown = listed.slice((current - 1) * PAGE, current * PAGE);
  const count = selected.size;
  const collectionName = snapshot?.collections.find((c) => c.id === collection)?.name ?? '';

  const toggle = (id: string) =>
    setSelected((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const confirm = async () => {
    if (!snapshot) return;
    setBusy(true);
    setError('');
    try {
      const chosen = snapshot.items.filter((item) => selected.has(item.id) && reasonOf(item) === '').slice(0, maxItems);
      await onSelect(chosen, skipped, collectionName);
      onClose();
    } catch (e) {
      setError(typeof e === 'string' ? e : errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const confirmLabel = kind === 'pdf' ? `Upload ${count} PDF${count === 1 ? '' : 's'}` : `Use ${count} reference${count === 1 ? '' : 's'}`;
  const selectAll = Math.min(eligible.length, maxItems);
  return (
    <Modal
      opened
      onClose={onClose}
      title="Upload from library"
      size="lg"
      centered
      closeOnClickOutside={!busy}
      closeOnEscape={!busy}
      withCloseButton={!busy}
      classNames={{ content: 'library-picker__content', body: 'library-picker__body' }}
    >
      <Stack gap="sm" className="library-picker__stack">
        <Select
          label="Show papers"
          data={FILTERS as Array<{ value: string; label: string }>}
          value={filter}
          allowDeselect={false}
          onChange={(v) => {
            setFilter((v as ReferenceFilter) ?? 'all');
            setSelected(new Set());
            setPage(1);
          }}
        />
        <Text size="sm">{kind === 'pdf' ? 'Choose PDFs to upload to this review.' : 'Choose references with abstracts to screen.'}</Text>
        <TextInput label="Search library" placeholder="Title, author or DOI" value={search} onChange={(e) => (setSearch(e.currentTarget.value), setPage(1))} />
        <Select
          label="Collection"
          placeholder="All collections"
          clearable
          data={(snapshot?.collections ?? []).map((c) => ({ value: c.id, label: c.name }))}
          value={collection}
          onChange={(v) => (setCollection(v), setPage(1))}
        />
        {!snapshot && !error ? <Loader size="sm" aria-label="Loading library" /> : null}
        <Group justify="space-between">
          <Text size="sm">
            {count} selected · up to {maxItems.toLocaleString('en-GB')} can be added
          </Text>
          <Group gap="xs">
            <Button
              size="xs"
              variant="subtle"
              disabled={busy || eligible.length === 0 || maxItems < 1}
              onClick={() => setSelected(new Set(eligible.slice(0, maxItems).map((i) => i.id)))}
            >
              Select all{eligible.length > 0 ? ` (${selectAll})` : ''}
            </Button>
            <Button size="xs" variant="subtle" onClick={() => setSelected(new Set())}>
              Clear
            </Button>
          </Group>
        </Group>
        {snapshot ? (
          <ScrollArea.Autosize mah={350} className="library-picker__list">
            {listed.length === 0 ? <Text size="sm">No matching references.</Text> : null}
            <Stack gap={6}>
              {shown.map((item) => {
                const reason = reasonOf(item);
                const on = selected.has(item.id);
                return (
                  <Checkbox
                    key={item.id}
                    checked={on}
                    disabled={busy || reason !== '' || (!on && count >= maxItems)}
                    onChange={() => toggle(item.id)}
                    label={
                      <span>
                        <strong>{item.title || 'Untitled'}</strong>
                        <Text size="xs" c="dimmed" component="span" display="block">
                          {[item.authors, item.year, reason].filter(Boolean).join(' · ')}
                        </Text>
                      </span>
                    }
                  />
                );
              })}
            </Stack>
          </ScrollArea.Autosize>
        ) : null}
        {pages > 1 ? (
          <Group justify="space-between">
            <Text size="xs">
              {((current - 1) * PAGE + 1).toLocaleString()}–{Math.min(current * PAGE, listed.length).toLocaleString()} of {listed.length.toLocaleString()}
            </Text>
            <Pagination size="xs" total={pages} value={current} onChange={setPage} />
          </Group>
        ) : null}
        {skipped.length > 0 ? (
          <Text size="sm">
            {skipped.length} in this collection {skipped.length === 1 ? 'has' : 'have'} no title or abstract and will be recorded as skipped.
          </Text>
        ) : null}
        {error ? (
          <Alert color="red" role="alert">
            {error}
          </Alert>
        ) : null}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button onClick={() => void confirm()} loading={busy} disabled={count < 1 || count > maxItems}>
            {confirmLabel}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
