// One week of papers to retrieve and its rows: select, open in the review dialog, get or skip,
// and the outside links with a citation to copy.
import { Anchor, Menu } from '@mantine/core';
import { useState } from 'react';

import { notifyError, notifySuccess } from '../../../../shell/kit/notices/notify';
import { citationText, itemLinks, itemTitle, metaLine, plural, toggledDecision, whyText, type Decision, type RetrievalItem, type WeekGroup } from '../retrieval-model';

export interface RetrievalGroupProps {
  group: WeekGroup;
  open: boolean;
  selection: ReadonlySet<string>;
  onToggle: () => void;
  onSelect: (ids: readonly string[], on: boolean) => void;
  onOpen: (itemId: string) => void;
  onDecide: (itemId: string, decision: Decision | null) => void;
}

export function RetrievalGroup({ group, open, selection, onToggle, onSelect, onOpen, onDecide }: RetrievalGroupProps) {
  const n = group.items.length;
  return (
    <div className="ptr-group" data-open={open || undefined}>
      <div className="ptr-group__head">
        <button type="button" className="ptr-group__toggle" aria-expanded={open} onClick={onToggle}>
          <span className="ptr-group__chevron" aria-hidden="true">
            ›
          </span>
          <strong>{group.label}</strong>
          <span className="ptr-group__count">{` · ${n.toLocaleString()} ${plural(n, 'paper')}`}</span>
        </button>
        {open && (
          <Anchor
            component="button"
            type="button"
            size="sm"
            className="ptr-reveal"
            onClick={() =>
              onSelect(
                group.items.map((i) => i.item_id),
                true,
              )
            }
          >
            Select all in this window
          </Anchor>
        )}
      </div>
      {open && (
        <ul className="ptr-group__rows">
          {group.items.map((item) => (
            <RetrievalRow
              key={item.item_id}
              item={item}
              selected={selection.has(item.item_id)}
              onSelect={(on) => onSelect([item.item_id], on)}
              onOpen={() => onOpen(item.item_id)}
              onDecide={(pressed) => onDecide(item.item_id, toggledDecision(item, pressed))}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

interface RowProps {
  item: RetrievalItem;
  selected: boolean;
  onSelect: (on: boolean) => void;
  onOpen: () => void;
  onDecide: (pressed: Decision) => void;
}

async function copyCitation(item: RetrievalItem) {
  try {
    await navigator.clipboard.writeText(citationText(item));
    notifySuccess('Monitors', 'Citation copied.');
  } catch (e) {
    notifyError('Monitors', e, 'We could not copy the citation.');
  }
}

const MoreIcon = () => (
  <svg width={16} height={16} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
    <circle cx="5" cy="12" r="1.8" />
    <circle cx="12" cy="12" r="1.8" />
    <circle cx="19" cy="12" r="1.8" />
  </svg>
);

// Rows are plain elements and the menu is made on first use: a week can hold hundreds of papers.
function RowMore({ item }: { item: RetrievalItem }) {
  const [made, setMade] = useState(false);
  const label = `More for ${item.title.trim() || 'this paper'}`;
  const button = (
    <button type="button" className="ptr-row__more" aria-label={label} onClick={made ? undefined : () => setMade(true)}>
      <MoreIcon />
    </button>
  );
  if (!made) return button;
  return (
    <Menu position="bottom-end" withinPortal defaultOpened>
      <Menu.Target>{button}</Menu.Target>
      <Menu.Dropdown>
        {itemLinks(item).map((l) => (
          <Menu.Item key={l.label} component="a" href={l.href} target="_blank" rel="noopener noreferrer">
            {l.label}
          </Menu.Item>
        ))}
        <Menu.Item onClick={() => void copyCitation(item)}>Copy citation</Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}

function RetrievalRow({ item, selected, onSelect, onOpen, onDecide }: RowProps) {
  const title = itemTitle(item);
  const meta = metaLine(item);
  const pressed = (d: Decision) => item.decided_by === 'reviewer' && item.decision === d;
  return (
    <li className="ptr-row" data-picked={selected || undefined}>
      <input
        type="checkbox"
        className="ptr-reveal ptr-row__check"
        aria-label={`Select ${item.title.trim() || 'paper'}`}
        checked={selected}
        onChange={(e) => onSelect(e.currentTarget.checked)}
      />
      <button type="button" className="ptr-row__main" onClick={onOpen}>
        <span className="ptr-row__title">{title}</span>
        {meta && <span className="ptr-row__meta">{meta}</span>}
      </button>
      <div className="ptr-row__side">
        <span className="ptr-row__why">{whyText(item)}</span>
        {(['get', 'skip'] as const).map((d) => (
          <button key={d} type="button" className={`ptr-choice ptr-choice--${d}`} aria-pressed={pressed(d)} onClick={() => onDecide(d)}>
            {d === 'get' ? 'Get' : 'Skip'}
          </button>
        ))}
        <RowMore item={item} />
      </div>
    </li>
  );
}
