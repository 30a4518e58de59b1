// Two dot charts, the groups and the reasons, with one style control; and the sectioned form.
import { Group, Loader, SegmentedControl, Text } from '@mantine/core';
import { useState, type ReactNode } from 'react';

import { DotChart, type ChartMode } from '../dot_chart/DotChart';
import type { ChartGroup } from '../dot_chart/geometry';
import { DECISION_TARGET, PAPERS, readStyle, REASONS_TARGET, unitCaption, unitFor, writeStyle, type Noun } from './breakdown-model';
import './breakdown.css';

function useChartStyle(): [ChartMode, (mode: ChartMode) => void] {
  const [mode, setMode] = useState<ChartMode>(() => readStyle());
  return [
    mode,
    (next) => {
      setMode(next);
      writeStyle(next);
    },
  ];
}

function StyleControl({ mode, onChange }: { mode: ChartMode; onChange: (mode: ChartMode) => void }) {
  return (
    <SegmentedControl
      size="xs"
      aria-label="Chart style"
      value={mode}
      onChange={(v) => onChange(v as ChartMode)}
      data={[
        { value: 'clusters', label: 'Clusters' },
        { value: 'bars', label: 'Bars' },
      ]}
    />
  );
}

export interface DotChartGroupsProps {
  groups: readonly ChartGroup[];
  total: number;
  reasons: readonly ChartGroup[];
  reasonsTotal: number;
  titles: { groups: string; reasons: string; reasonsHint: string };
  noun?: Noun;
  emptyText: string;
  noReasonsText: string;
  reasonsPending?: boolean;
  /** The failed load of the reasons, shown in their place: a text in red, or a notice. */
  reasonsError?: ReactNode;
  showViewToggle?: boolean;
}

export function DotChartGroups({
  groups,
  total,
  reasons,
  reasonsTotal,
  titles,
  noun = PAPERS,
  emptyText,
  noReasonsText,
  reasonsPending = false,
  reasonsError = null,
  showViewToggle = true,
}: DotChartGroupsProps) {
  const [chosen, setChosen] = useStyleState();
  const mode: ChartMode = showViewToggle ? chosen : 'bars';
  if (total === 0) return <Text c="dimmed">{emptyText}</Text>;
  const unit = unitFor(total, DECISION_TARGET);
  const reasonsUnit = unitFor(reasonsTotal, REASONS_TARGET);
  return (
    <div className="breakdown">
      {showViewToggle ? (
        <Group justify="flex-end">
          <StyleControl mode={chosen} onChange={setChosen} />
        </Group>
      ) : null}
      <section className="breakdown__chart" aria-label={titles.groups}>
        <div className="breakdown__head">
          <h3>{titles.groups}</h3>
          <span className="breakdown__unit">{unitCaption(unit, noun)}</span>
        </div>
        <DotChart groups={groups} unit={unit} total={total} mode={mode} />
      </section>
      {reasonsTotal > 0 ? (
        <section className="breakdown__chart" aria-label={titles.reasons}>
          <div className="breakdown__head">
            <h3>{titles.reasons}</h3>
            <span className="breakdown__unit">{unitCaption(reasonsUnit, noun)}</span>
          </div>
          <Text size="sm" c="dimmed" mb="sm">
            {titles.reasonsHint}
          </Text>
          {typeof reasonsError === 'string' ? (
            <Text c="red" size="sm">
              {reasonsError}
            </Text>
          ) : reasonsError ? (
            reasonsError
          ) : reasonsPending ? (
            <div className="breakdown__pending">
              <Loader size="xs" />
              <span>Grouping the reasons…</span>
            </div>
          ) : (
            <DotChart groups={reasons} unit={reasonsUnit} total={reasonsTotal} mode={mode} />
          )}
        </section>
      ) : (
        <Text c="dimmed">{noReasonsText}</Text>
      )}
    </div>
  );
}

// One hook name for both panels, so the remembered style reads the same everywhere.
const useStyleState = useChartStyle;

export interface DotChartSection {
  key: string;
  title: string;
  description?: string;
  groups: readonly ChartGroup[];
}

export interface DotChartSectionsProps {
  sections: readonly DotChartSection[];
  total: number;
  noun?: Noun;
  emptyText: string;
  onSelect?: (key: string) => void;
  activeKey?: string | null;
  showViewToggle?: boolean;
}

export function DotChartSections({ sections, total, noun = PAPERS, emptyText, onSelect, activeKey = null, showViewToggle = true }: DotChartSectionsProps) {
  const [chosen, setChosen] = useStyleState();
  const mode: ChartMode = showViewToggle ? chosen : 'bars';
  if (total === 0) return <Text c="dimmed">{emptyText}</Text>;
  const unit = unitFor(total, DECISION_TARGET);
  return (
    <div className="breakdown">
      <div className="breakdown__head">
        <span className="breakdown__unit">{unitCaption(unit, noun)}</span>
        {showViewToggle ? <StyleControl mode={chosen} onChange={setChosen} /> : null}
      </div>
      {sections.map((section) => (
        <section key={section.key} className="breakdown__chart" aria-label={section.title}>
          <h3>{section.title}</h3>
          {section.description ? (
            <Text size="sm" c="dimmed" mb="sm">
              {section.description}
            </Text>
          ) : null}
          <DotChart groups={section.groups} unit={unit} total={total} mode={mode} onSelect={onSelect} activeKey={activeKey} />
        </section>
      ))}
    </div>
  );
}
