import { Modal, Pagination, SegmentedControl, Stack, Text, TextInput } from '@mantine/core';
import { useMemo } from 'react';

import type { Collection } from '../../shell/kit/desktop/vault-commands';
import { pageCount, pageSlice, clampPage } from '../list/paging';
import { CollectionRow } from './CollectionRow';
import type { BrowserState } from './browser-state';
import { BROWSER_PAGE_SIZE, browserOrder, browserTitle, matchCollections, papersLabel, usedPrefix, type BrowserSort, type NameCompare } from './collection-order';

export interface CollectionsBrowserProps {
  opened: boolean;
  onClose: () => void;
  collections: readonly Collection[];
  counts: ReadonlyMap<string, number>;
  /** '' when "All papers" is selected. */
  selected: string;
  compare: NameCompare;
  state: BrowserState;
  onStateChange: (next: BrowserState) => void;
  /** A row was chosen; the browser closes itself after. */
  onSelect: (collection: Collection) => void;
  onPin: (collection: Collection) => void;
}

/** Every collection, a page of 12 at a time, with a search and two orders. */
export function CollectionsBrowser({ opened, onClose, collections, counts, selected, compare, state, onStateChange, onSelect, onPin }: CollectionsBrowserProps) {
  const matching = useMemo(() => browserOrder(matchCollections(collections, state.search), state.sort, compare), [collections, state.search, state.sort, compare]);
  const pages = pageCount(matching.length, BROWSER_PAGE_SIZE);
  const page = clampPage(state.page, matching.length, BROWSER_PAGE_SIZE);
  const shown = pageSlice(matching, page, BROWSER_PAGE_SIZE);

  return (
    <Modal opened={opened} onClose={onClose} size="xl" title={browserTitle(matching.length, collections.length, state.search)}>
      <Stack gap="sm">
        <TextInput
          aria-label="Search collections"
          placeholder="Search collections"
          data-autofocus
          value={state.search}
          onChange={(event) => onStateChange({ ...state, search: event.currentTarget.value, page: 1 })}
        />
        <SegmentedControl
          value={state.sort}
          onChange={(value) => onStateChange({ ...state, sort: value as BrowserSort, page: 1 })}
          data={[
            { value: 'name', label: 'Name' },
            { value: 'recent', label: 'Recently used' },
          ]}
        />
        {shown.length === 0 ? (
          <Text size="sm" c="dimmed">
            No collections match.
          </Text>
        ) : (
          <Stack gap={2} data-collections-page={page}>
            {shown.map((collection) => (
              <CollectionRow
                key={collection.id}
                collection={collection}
                selected={collection.id === selected}
                detail={`${usedPrefix(collection)}${papersLabel(counts.get(collection.id) ?? 0)}`}
                onSelect={(chosen) => {
                  onSelect(chosen);
                  onClose();
                }}
                onPin={onPin}
              />
            ))}
          </Stack>
        )}
        {pages > 1 && <Pagination total={pages} value={page} onChange={(next) => onStateChange({ ...state, page: next })} size="sm" aria-label="Collection pages" />}
      </Stack>
    </Modal>
  );
}
