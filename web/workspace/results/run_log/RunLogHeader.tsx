// The run log's head: the toggle with its counts and new comments, Expand all and the downloads
// while open, and while folded a line with the latest comment.
import { Avatar, Button, Group, Menu, Text } from '@mantine/core';
import type { KeyboardEvent } from 'react';

import { fromNow } from '../../../shell/kit/events/relative-time';
import { ChevronDown } from './icons';
import { aboutRun, authorOf, initialsOf, type RunComment, type RunEntry } from './run-log-model';
import { NewBadge } from './RunSections';

export interface RunLogHeaderProps {
  expanded: boolean;
  onExpand: () => void;
  onCollapse: () => void;
  unseen: number;
  runs: readonly RunEntry[];
  loaded: boolean;
  total: number;
  pinned: number | null;
  allOpen: boolean;
  onToggleAll: () => void;
  onDownload: (format: 'md' | 'csv') => void;
  latest: RunComment | undefined;
}

export function RunLogHeader({ expanded, onExpand, onCollapse, unseen, runs, loaded, total, pinned, allOpen, onToggleAll, onDownload, latest }: RunLogHeaderProps) {
  const toggle = () => (expanded ? onCollapse() : onExpand());
  const onKeyToggle = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      toggle();
    }
  };
  return (
    <>
      <div className="run-log__header">
        <div role="button" tabIndex={0} aria-expanded={expanded} className="run-log__toggle" onClick={toggle} onKeyDown={onKeyToggle}>
          <span className={`run-log__chevron${expanded ? ' is-open' : ''}`} aria-hidden="true">
            <ChevronDown />
          </span>
          <div>
            <Group gap={8}>
              <Text fw={700}>Run log</Text>
              {!expanded && unseen > 0 ? <NewBadge count={unseen} /> : null}
            </Group>
            <Text size="xs" c="dimmed" data-run-log-subtitle="">
              {runs.length} run{runs.length === 1 ? '' : 's'}
              {loaded ? ` · ${total.toLocaleString()} comment${total === 1 ? '' : 's'}` : ''}
              {pinned !== null ? ` · run ${pinned} pinned` : ''}
            </Text>
          </div>
        </div>
        {expanded ? (
          <Group gap="xs">
            <Button size="xs" variant="subtle" onClick={onToggleAll}>
              {allOpen ? 'Collapse all' : 'Expand all'}
            </Button>
            <Menu width={220} position="bottom-end">
              <Menu.Target>
                <Button size="xs" variant="default">
                  Download
                </Button>
              </Menu.Target>
              <Menu.Dropdown>
                <Menu.Label>Keep it with the project</Menu.Label>
                <Menu.Item onClick={() => onDownload('md')}>Markdown (.md) — readable transcript</Menu.Item>
                <Menu.Item onClick={() => onDownload('csv')}>CSV (.csv) — one row per entry</Menu.Item>
              </Menu.Dropdown>
            </Menu>
          </Group>
        ) : null}
      </div>
      {!expanded && latest ? (
        <div role="button" tabIndex={0} aria-label="Open the run log" className="run-log__preview" onClick={onExpand} onKeyDown={onKeyToggle}>
          <Avatar size={22} radius="xl" color="indigo">
            {initialsOf(authorOf(latest))}
          </Avatar>
          <Text size="sm" truncate>
            {authorOf(latest)} · {fromNow(latest.created_at)}
            {aboutRun(latest) !== null ? ` · run ${aboutRun(latest)}` : ''} — {latest.body || `“${latest.quote_text ?? ''}”`}
          </Text>
        </div>
      ) : null}
    </>
  );
}
