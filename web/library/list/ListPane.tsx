import { Button, Checkbox, Group, Menu, NativeSelect, Pagination, Skeleton, Text, TextInput } from '@mantine/core';
import { useCallback, useMemo, useRef, type ReactNode } from 'react';

import type { Item, VaultSnapshot } from '../../shell/kit/desktop/vault-commands';
import { plural, reviewPool } from '../library-filter';
import { REFERENCE_FILTERS, isReferenceFilter, type ReferenceFilter } from '../../shell/kit/desktop/reference-filter';
import type { ReviewContent } from '../review-address';
import classes from './ListPane.module.css';
import { clampPage, pageCount, pageSlice, rangeLabel } from './paging';
import { ReferenceRow } from './ReferenceRow';

export interface ListPaneProps {
  desktop: boolean;
  busy: boolean;
  snapshot: VaultSnapshot | null;
  shown: readonly Item[];
  selectedCollection: string;
  filter: ReferenceFilter;
  onFilter: (filter: ReferenceFilter) => void;
  search: string;
  onSearch: (search: string) => void;
  page: number;
  onPage: (page: number) => void;
  selection: ReadonlySet<string>;
  onSelection: (selection: Set<string>) => void;
  openItem: string | null;
  onOpen: (id: string) => void;
  onStartReview: (ids: string[], content: ReviewContent) => void;
  onAdd: () => void;
  onRemove: () => void;
  onDelete: () => void;
  onPick: () => void;
  onCapture: () => void;
  /** The browser-extension prompt of the empty library. */
  extensionPrompt: ReactNode;
}

type ReviewMenuProps = Pick<ListPaneProps, 'shown' | 'selection' | 'busy' | 'onStartReview'>;

// Rendered only while the menu is open: the pool is three passes over the whole shown list.
function ReviewEntries({ shown, selection, onStartReview }: Omit<ReviewMenuProps, 'busy'>) {
  const pool = useMemo(() => reviewPool(shown, selection), [shown, selection]);
  const heading = pool.fromSelection ? `From ${selection.size} selected` : `From ${shown.length} shown`;
  const entries: Array<{ content: ReviewContent; label: string; items: Item[]; none: string }> = [
    { content: 'pdf', label: 'With PDFs', items: pool.withPdfs, none: 'None of these papers has a PDF' },
    { content: 'abstract', label: 'With abstracts', items: pool.withAbstracts, none: 'None of these papers has an abstract' },
  ];
  return (
    <>
      <Menu.Label>{heading}</Menu.Label>
      {entries.map(({ content, label, items, none }) => (
        <Menu.Item
          key={content}
          disabled={items.length === 0}
          onClick={() =>
            onStartReview(
              items.map((item) => item.id),
              content,
            )
          }
        >
          {`${label} (${items.length})`}
          {items.length === 0 ? (
            <Text size="xs" c="dimmed">
              {none}
            </Text>
          ) : null}
        </Menu.Item>
      ))}
    </>
  );
}

function ReviewMenu({ shown, selection, busy, onStartReview }: ReviewMenuProps) {
  return (
    <Menu position="bottom-end" disabled={busy || shown.length === 0}>
      <Menu.Target>
        <Button size="xs" disabled={busy || shown.length === 0}>
          Start a review
        </Button>
      </Menu.Target>
      <Menu.Dropdown>
        <ReviewEntries shown={shown} selection={selection} onStartReview={onStartReview} />
      </Menu.Dropdown>
    </Menu>
  );
}

function EmptyState(props: ListPaneProps) {
  const { search, filter, selectedCollection, snapshot, desktop, busy } = props;
  const narrowed = search !== '' || filter !== 'all';
  const [title, text] = narrowed
    ? ['No matching papers', 'Try a different search or filter.']
    : selectedCollection !== ''
      ? ['This collection is empty', 'Select papers in All papers, then Add to collection.']
      : ['Add your first papers', 'Drop PDFs here, or choose them.'];
  const firstPapers = desktop && !narrowed && selectedCollection === '' && snapshot?.items.length === 0;
  return (
    <div className={classes.empty}>
      <Text fw={700}>{title}</Text>
      <Text size="sm" c="dimmed">
        {text}
      </Text>
      {narrowed ? null : (
        <Button mt="sm" disabled={busy || !desktop} onClick={props.onPick}>
          Choose PDFs
        </Button>
      )}
      {firstPapers ? (
        <>
          {props.extensionPrompt}
          <Button variant="subtle" onClick={props.onCapture}>
            Or capture downloads automatically
          </Button>
        </>
      ) : null}
    </div>
  );
}

/** The middle pane: what to show, selection and bulk actions, the rows and the pager. */
export function ListPane(props: ListPaneProps) {
  const { desktop, busy, snapshot, shown, selection, onSelection, openItem, onOpen } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const total = shown.length;
  const page = clampPage(props.page, total);
  const rows = pageSlice(shown, page);
  const pages = pageCount(total);
  const chosen = selection.size;
  const shownChosen = useMemo(() => (selection.size === 0 ? 0 : shown.reduce((count, item) => count + (selection.has(item.id) ? 1 : 0), 0)), [shown, selection]);
  const allChosen = total > 0 && shownChosen === total;

  const toggle = useCallback(
    (id: string, on: boolean) => {
      const next = new Set(selection);
      if (on) next.add(id);
      else next.delete(id);
      onSelection(next);
    },
    [selection, onSelection],
  );

  const changePage = (next: number) => {
    props.onPage(next);
    if (scroller.current) scroller.current.scrollTop = 0;
  };

  return (
    <section className={classes.pane} aria-label="Papers">
      <div className={classes.controls}>
        <div className={classes.query}>
          <NativeSelect
            label="Show papers"
            size="xs"
            className={classes.filter}
            value={props.filter}
            data={REFERENCE_FILTERS.map(({ value, label }) => ({ value, label }))}
            onChange={(event) => {
              const value = event.currentTarget.value;
              if (isReferenceFilter(value)) props.onFilter(value);
            }}
          />
          <TextInput
            label="Search your library"
            placeholder="Search title, author, DOI or abstract"
            size="xs"
            className={classes.search}
            value={props.search}
            onChange={(event) => props.onSearch(event.currentTarget.value)}
          />
        </div>
        <Group justify="space-between" gap="xs" wrap="nowrap">
          <Checkbox
            size="xs"
            label={chosen > 0 ? `${chosen} of ${total} selected` : `Select all ${total} ${plural(total, 'paper')}`}
            checked={allChosen}
            indeterminate={!allChosen && shownChosen > 0}
            disabled={total === 0 || busy}
            onChange={(event) => onSelection(event.currentTarget.checked ? new Set(shown.map((item) => item.id)) : new Set())}
          />
          <ReviewMenu shown={shown} selection={selection} busy={busy} onStartReview={props.onStartReview} />
        </Group>
        <div className={classes.bulkSlot}>
          {chosen > 0 ? (
            <div className={classes.bulk} role="toolbar" aria-label="Selected references">
              <Text size="sm" fw={600}>{`${chosen} selected`}</Text>
              <Button size="compact-xs" variant="light" disabled={busy} onClick={props.onAdd}>
                Add to collection
              </Button>
              {props.selectedCollection !== '' ? (
                <Button size="compact-xs" variant="light" disabled={busy} onClick={props.onRemove}>
                  Remove from collection
                </Button>
              ) : null}
              <Button size="compact-xs" variant="light" color="red" disabled={busy} onClick={props.onDelete}>
                Delete
              </Button>
              <Button size="compact-xs" variant="subtle" onClick={() => onSelection(new Set())}>
                Clear
              </Button>
            </div>
          ) : null}
        </div>
      </div>
      <div className={classes.scroller} ref={scroller}>
        {snapshot === null ? (
          desktop ? (
            <div role="status" aria-busy="true" aria-label="Loading your library" className={classes.placeholders}>
              {Array.from({ length: 6 }, (_, at) => (
                <Skeleton key={at} height={58} radius="sm" />
              ))}
            </div>
          ) : null
        ) : total === 0 ? (
          <EmptyState {...props} />
        ) : (
          <ul className={classes.rows} aria-label="References">
            {rows.map((item) => (
              <ReferenceRow
                key={item.id}
                item={item}
                collections={snapshot.collections}
                selected={selection.has(item.id)}
                open={item.id === openItem}
                onToggle={toggle}
                onOpen={onOpen}
              />
            ))}
          </ul>
        )}
      </div>
      {pages > 1 ? (
        <div className={classes.pager}>
          <Text size="xs" c="dimmed">
            {rangeLabel(page, total)}
          </Text>
          <Pagination size="sm" total={pages} value={page} onChange={changePage} />
        </div>
      ) : null}
    </section>
  );
}
