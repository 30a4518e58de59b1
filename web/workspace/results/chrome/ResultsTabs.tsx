// The tab strip of a results page and its panels. Every panel stays mounted (hidden when not
// chosen) so the run log keeps its state and its unread tracking while another tab shows.
import { useEffect, useId, useRef, type ReactNode } from 'react';

export type ResultsTab = 'breakdown' | 'papers' | 'criteria' | 'runlog' | 'sharing';

export interface ResultsTabsProps {
  value: ResultsTab;
  onChange: (tab: ResultsTab) => void;
  papersLabel: string;
  papersCount: number;
  papers: ReactNode;
  breakdown?: ReactNode;
  criteria: { inclusion: readonly string[]; exclusion: readonly string[] };
  runLog: ReactNode;
  unseenComments?: number;
  sharing: ReactNode;
}

function CriteriaList({ title, items }: { title: string; items: readonly string[] }) {
  return (
    <section className="results-criteria__list" aria-label={title}>
      <h3>{title}</h3>
      {items.length === 0 ? (
        <p className="results-criteria__none">None recorded.</p>
      ) : (
        <ul>
          {items.map((item, index) => (
            <li key={index}>{item}</li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function ResultsTabs({ value, onChange, papersLabel, papersCount, papers, breakdown, criteria, runLog, unseenComments = 0, sharing }: ResultsTabsProps) {
  const base = useId();
  const strip = useRef<HTMLDivElement>(null);
  const tabs: { key: ResultsTab; label: ReactNode; panel: ReactNode }[] = [];
  if (breakdown !== undefined && breakdown !== null) tabs.push({ key: 'breakdown', label: 'Breakdown', panel: breakdown });
  tabs.push({
    key: 'papers',
    label: (
      <>
        {papersLabel} <span className="results-tabs__pill">{papersCount.toLocaleString('en-US')}</span>
      </>
    ),
    panel: papers,
  });
  tabs.push({
    key: 'criteria',
    label: 'Criteria',
    panel: (
      <div className="results-criteria">
        <CriteriaList title="Inclusion criteria" items={criteria.inclusion} />
        <CriteriaList title="Exclusion criteria" items={criteria.exclusion} />
      </div>
    ),
  });
  tabs.push({
    key: 'runlog',
    label: (
      <>
        Run log
        {unseenComments > 0 ? (
          <span className="results-tabs__pill results-tabs__pill--new" aria-label={`${unseenComments} new comments`}>
            {unseenComments} new
          </span>
        ) : null}
      </>
    ),
    panel: runLog,
  });
  tabs.push({ key: 'sharing', label: 'Sharing', panel: sharing });

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const active = strip.current?.querySelector<HTMLElement>('[aria-selected="true"]');
      active?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    });
    return () => cancelAnimationFrame(frame);
  }, [value]);

  return (
    <div className="results-tabs">
      <div className="results-tabs__strip" role="tablist" aria-label="Results views" ref={strip}>
        {tabs.map((tab) => (
          <button
            key={tab.key}
            type="button"
            role="tab"
            id={`${base}-tab-${tab.key}`}
            aria-controls={`${base}-panel-${tab.key}`}
            aria-selected={tab.key === value}
            data-tab={tab.key}
            className={tab.key === value ? 'results-tabs__tab is-active' : 'results-tabs__tab'}
            onClick={() => onChange(tab.key)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      {tabs.map((tab) => (
        <div
          key={tab.key}
          role="tabpanel"
          id={`${base}-panel-${tab.key}`}
          aria-labelledby={`${base}-tab-${tab.key}`}
          hidden={tab.key !== value}
          className="results-tabs__panel"
          data-panel={tab.key}
        >
          {tab.panel}
        </div>
      ))}
    </div>
  );
}

/** The criteria texts as lists: one per line, trimmed, empty lines dropped. */
export function criteriaLines(text: string | null | undefined): string[] {
  return (text ?? '')
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}
