import { Button } from '@mantine/core';
import { useRef, type KeyboardEvent, type ReactNode } from 'react';

import { LineIcon } from '../shell/kit/components/LineIcon';
import { WorkspaceHelp } from '../shell/kit/components/WorkspaceHelp/WorkspaceHelp';
import { resultsTabLabel, type ResultsKind, type TabKey } from './url-state';

const TAB_ICONS: Record<string, string[]> = {
  dashboard: ['M9 6h11', 'M9 12h11', 'M9 18h11', 'M4 6l1 1 2-2', 'M4 12l1 1 2-2', 'M4 18l1 1 2-2'],
  discovery: ['M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z', 'M15.5 8.5l-2 5-5 2 2-5z'],
  'search-assist': ['M4 20L15 9', 'M13 7l4 4', 'M18 3v3M16.5 4.5h3', 'M20 9v2M19 10h2', 'M9 3v2M8 4h2'],
  monitors: ['M3 12h4l2-5 4 10 2-5h6'],
  results: ['M4 20V10', 'M10 20V4', 'M16 20v-7', 'M3 20h18'],
};

export interface TabRowProps {
  current: TabKey;
  job: string | null;
  kind: ResultsKind;
  onSelect: (tab: TabKey) => void;
  onNewTask: () => void;
}

/** The row of workspace tabs and the "New task" button, drawn under each pane's header. */
export function TabRow({ current, job, kind, onSelect, onNewTask }: TabRowProps) {
  const list = useRef<HTMLDivElement>(null);
  const tabs: Array<{ key: TabKey; label: string }> = [
    { key: 'dashboard', label: 'Projects' },
    { key: 'discovery', label: 'Discovery' },
    { key: 'search-assist', label: 'Search Assist' },
    { key: 'monitors', label: 'Monitors' },
    ...(job ? [{ key: 'results' as TabKey, label: resultsTabLabel(kind) }] : []),
  ];
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowRight' && event.key !== 'ArrowLeft') return;
    const buttons = [...(list.current?.querySelectorAll<HTMLButtonElement>('[role="tab"]') ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = buttons[(at + (event.key === 'ArrowRight' ? 1 : buttons.length - 1)) % buttons.length];
    next?.focus();
  };
  return (
    <div className="workspace-tabrow">
      <div className="workspace-tablist" role="tablist" aria-label="Workspace" ref={list} onKeyDown={onKeyDown}>
        {tabs.map((tab) => {
          const selected = tab.key === current;
          return (
            <button
              key={tab.key}
              type="button"
              role="tab"
              className={`workspace-tab${selected ? ' workspace-tab--active' : ''}`}
              aria-selected={selected}
              tabIndex={selected || (current === 'screening' && tab.key === 'dashboard') ? 0 : -1}
              onClick={() => onSelect(tab.key)}
            >
              <LineIcon size={17} d={TAB_ICONS[tab.key]} />
              {tab.label}
            </button>
          );
        })}
      </div>
      <Button className="workspace-new-task" leftSection={<LineIcon size={16} strokeWidth={2.2} d={['M12 5v14', 'M5 12h14']} />} onClick={onNewTask}>
        New task
      </Button>
    </div>
  );
}

export interface PaneHeaderProps {
  title: string;
  /** The guide topic of the help link beside the title. */
  helpTopic?: string;
  tabRow: ReactNode;
  children?: ReactNode;
}

/** A pane's title with its guide link beside it, then the tab row. */
export function PaneHeader({ title, helpTopic, tabRow, children }: PaneHeaderProps) {
  return (
    <>
      <header className="workspace-hello">
        <div className="workspace-hello__row">
          <h2 className="workspace-hello__title">{title}</h2>
          {helpTopic ? <WorkspaceHelp topic={helpTopic} /> : null}
        </div>
      </header>
      {tabRow}
      {children}
    </>
  );
}
