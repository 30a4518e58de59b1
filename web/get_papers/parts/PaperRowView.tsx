// One candidate paper: its box, its title and line, and how the run is doing with it.
import { Button, Checkbox, Text } from '@mantine/core';
import { memo, useState } from 'react';

import { openExternal } from '../../shell/kit/desktop/external';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { detailLines, DETAIL_STATES, explanation, itemPill, OPEN_STATES, type RunItem, type RunStatus } from '../data/progress';
import type { PaperRow } from '../data/rows';

export interface PaperRowViewProps {
  row: PaperRow;
  checked: boolean;
  /** Ticking is off while a run is going. */
  locked: boolean;
  item: RunItem | undefined;
  run: RunStatus;
  onToggle: (key: string, on: boolean) => void;
}

export const PaperRowView = memo(function PaperRowView({ row, checked, locked, item, run, onToggle }: PaperRowViewProps) {
  const [open, setOpen] = useState(false);
  const pill = item ? itemPill(item, run) : null;
  const line = [row.meta, row.blocked].filter(Boolean).join(' · ');
  const why = item ? explanation(item) : '';
  return (
    <li className="get-papers__row" data-blocked={row.blocked ? 'true' : undefined} data-key={row.key}>
      <Checkbox
        className="get-papers__check"
        aria-label={`Get ${row.title}`}
        checked={checked}
        disabled={locked || Boolean(row.blocked)}
        onChange={(event) => onToggle(row.key, event.currentTarget.checked)}
      />
      <div className="get-papers__row-body">
        <Text fw={600} size="sm" lineClamp={2} className="get-papers__row-title">
          {row.title}
        </Text>
        {line && (
          <Text size="xs" c="dimmed" lineClamp={1}>
            {line}
          </Text>
        )}
        {why && (
          <Text size="xs" className="get-papers__why">
            {why}
          </Text>
        )}
        {item && DETAIL_STATES.has(item.state) && open && (
          <dl className="get-papers__details">
            {detailLines(item).map((d) => (
              <div key={d.label}>
                <dt>{d.label}</dt>
                <dd>{d.value}</dd>
              </div>
            ))}
          </dl>
        )}
      </div>
      <div className="get-papers__row-side">
        {pill && (
          <StatusPill tone={pill.tone} dot className="get-papers__pill">
            {pill.text}
          </StatusPill>
        )}
        {item && OPEN_STATES.has(item.state) && item.url && (
          <Button size="compact-xs" variant="light" onClick={() => void openExternal(item.url)}>
            Open
          </Button>
        )}
        {item && DETAIL_STATES.has(item.state) && (
          <Button size="compact-xs" variant="subtle" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
            {open ? 'Hide details' : 'Details'}
          </Button>
        )}
      </div>
    </li>
  );
});
