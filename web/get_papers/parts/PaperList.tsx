// The list of candidate papers, 25 to a page, grouped where the source groups them.
import { Button, Group, Loader, Pagination, Skeleton, Switch, Text } from '@mantine/core';
import { Fragment } from 'react';

import type { RunItem, RunStatus } from '../data/progress';
import { pageWindow, PAGE_SIZE, type PaperRow } from '../data/rows';
import { PaperRowView } from './PaperRowView';

export interface PaperListProps {
  rows: PaperRow[];
  loaded: boolean;
  loadingText: string;
  selected: ReadonlySet<string>;
  page: number;
  onPage: (page: number) => void;
  locked: boolean;
  runItems: ReadonlyMap<string, RunItem>;
  run: RunStatus;
  onToggle: (key: string, on: boolean) => void;
  selectableCount: number;
  onSelectAll: () => void;
  onClear: () => void;
  /** Monitor only: back to the papers marked "get", and the skipped switch. */
  monitor?: { skipped: number; showSkipped: boolean; onShowSkipped: (on: boolean) => void; onMarked: () => void };
}

export function PaperList(props: PaperListProps) {
  const { rows, loaded, loadingText, selected, page, onPage, locked, runItems, run, onToggle } = props;
  if (!loaded) {
    return (
      <div className="get-papers__loading" aria-busy="true">
        <Group gap="xs">
          <Loader size="sm" />
          <Text size="sm">{loadingText}</Text>
        </Group>
        {Array.from({ length: 5 }, (_, i) => (
          <Skeleton key={i} height={44} radius="sm" />
        ))}
      </div>
    );
  }
  const window = pageWindow(rows.length, page);
  const shown = rows.slice((window.page - 1) * PAGE_SIZE, window.page * PAGE_SIZE);
  return (
    <div className="get-papers__list">
      <Group gap="xs" className="get-papers__list-tools">
        <Button size="xs" variant="default" disabled={locked || props.selectableCount === 0} onClick={props.onSelectAll}>
          {props.selectableCount > 25 ? `Select all ${props.selectableCount.toLocaleString()}` : 'Select all'}
        </Button>
        <Button size="xs" variant="default" disabled={locked || selected.size === 0} onClick={props.onClear}>
          Clear
        </Button>
        {props.monitor && (
          <Button size="xs" variant="default" disabled={locked} onClick={props.monitor.onMarked}>
            Marked Get
          </Button>
        )}
        {props.monitor && props.monitor.skipped > 0 && (
          <Switch size="sm" label="Show skipped" checked={props.monitor.showSkipped} onChange={(event) => props.monitor?.onShowSkipped(event.currentTarget.checked)} />
        )}
        <Text size="xs" c="dimmed" ml="auto">
          {selected.size.toLocaleString()} selected
        </Text>
      </Group>
      <ul className="get-papers__rows" aria-label="Papers">
        {shown.map((row, index) => {
          const previous = index > 0 ? shown[index - 1]?.group : undefined;
          return (
            <Fragment key={row.key}>
              {row.group !== null && row.group !== previous && <li className="get-papers__group">{row.group}</li>}
              <PaperRowView row={row} checked={selected.has(row.key)} locked={locked} item={runItems.get(row.key)} run={run} onToggle={onToggle} />
            </Fragment>
          );
        })}
      </ul>
      {rows.length > PAGE_SIZE && (
        <Group justify="space-between" className="get-papers__pager">
          <Text size="sm" c="dimmed">
            {window.text}
          </Text>
          <Pagination size="sm" total={window.pages} value={window.page} onChange={onPage} />
        </Group>
      )}
    </div>
  );
}
