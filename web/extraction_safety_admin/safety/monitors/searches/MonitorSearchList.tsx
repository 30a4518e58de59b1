// The "Searches" of a drug monitor: up to ten searches, each with its sources, an optional wording
// per source and the search help, then the test search.
import { Button, Chip, Group, Switch, Text, Textarea, Tooltip } from '@mantine/core';
import { useState } from 'react';

import { sourceLabel } from '../../monitor-wording';
import { QuickSearchHelp } from './QuickSearchHelp';
import { effectiveSources, emptyEntry, MAX_SEARCHES, searchProblem, withSources, wordingOf, type SearchEntry } from './search-model';

export interface TestState {
  busy: boolean;
  enabled: boolean;
  lines: string[] | null;
  total: string | null;
  error: string | null;
}

export interface MonitorSearchListProps {
  entries: SearchEntry[];
  onChange: (next: SearchEntry[]) => void;
  /** The chosen literature sources of the form, in its order. */
  chosen: readonly string[];
  drug: string;
  nextKey: () => string;
  test: TestState;
  onTest: () => void;
}

export function MonitorSearchList({ entries, onChange, chosen, drug, nextKey, test, onTest }: MonitorSearchListProps) {
  const [helping, setHelping] = useState<string | null>(null);
  const many = entries.length > 1;
  const put = (key: string, change: (entry: SearchEntry) => SearchEntry) => onChange(entries.map((e) => (e.key === key ? change(e) : e)));
  const full = entries.length >= MAX_SEARCHES;

  return (
    <div className="mon-searches">
      {entries.map((entry, index) => {
        const n = index + 1;
        const reached = effectiveSources(entry, chosen);
        const problem = searchProblem(entry, chosen);
        return (
          <div key={entry.key} className="mon-search" data-search={n}>
            <Textarea
              label={many ? `Search ${n}` : undefined}
              aria-label={`Search ${n}`}
              placeholder={'e.g. metformin AND ("lactic acidosis" OR hypoglycemia)'}
              autosize
              minRows={2}
              maxRows={8}
              value={entry.terms}
              error={problem}
              onChange={(e) => {
                const terms = e.currentTarget.value;
                put(entry.key, (x) => ({ ...x, terms }));
              }}
            />
            <div role="group" aria-label={`Sources for search ${n}`} className="mon-search__chips">
              <Chip.Group multiple value={reached} onChange={(selected) => put(entry.key, (x) => withSources(x, selected, chosen))}>
                <Group gap={6}>
                  {chosen.map((source) => (
                    <Chip key={source} value={source} size="xs">
                      {sourceLabel(source)}
                    </Chip>
                  ))}
                </Group>
              </Chip.Group>
            </div>
            <div className="mon-search__row">
              <Switch
                label="Different wording per source"
                checked={entry.custom}
                onChange={(e) => {
                  const custom = e.currentTarget.checked;
                  put(entry.key, (x) => ({ ...x, custom }));
                }}
              />
              <Button variant="outline" size="xs" onClick={() => setHelping((k) => (k === entry.key ? null : entry.key))} aria-expanded={helping === entry.key}>
                Help me write this
              </Button>
              {many ? (
                <Button variant="subtle" color="red" size="xs" onClick={() => onChange(entries.filter((e) => e.key !== entry.key))}>
                  Remove
                </Button>
              ) : null}
            </div>
            <QuickSearchHelp
              opened={helping === entry.key}
              entry={entry}
              chosen={chosen}
              drug={drug}
              onUse={(next) => put(entry.key, () => next)}
              onClose={() => setHelping(null)}
            />
            {entry.custom ? (
              <div className="mon-search__wordings">
                {reached.map((source) => (
                  <Textarea
                    key={source}
                    label={sourceLabel(source)}
                    autosize
                    minRows={2}
                    maxRows={8}
                    value={wordingOf(entry, source)}
                    onChange={(e) => {
                      const text = e.currentTarget.value;
                      put(entry.key, (x) => ({ ...x, perSource: { ...x.perSource, [source]: text } }));
                    }}
                  />
                ))}
              </div>
            ) : null}
          </div>
        );
      })}
      <div className="mon-searches__actions">
        <Tooltip label="Up to 10 searches." disabled={!full}>
          <span>
            <Button variant="subtle" disabled={full} onClick={() => onChange([...entries, emptyEntry(nextKey())])}>
              + Add another search
            </Button>
          </span>
        </Tooltip>
        <Button variant="outline" onClick={onTest} loading={test.busy} disabled={!test.enabled}>
          Test search
        </Button>
      </div>
      {test.error ? <Text className="mon-error">{test.error}</Text> : null}
      {test.lines ? (
        <div className="mon-test" aria-live="polite">
          {test.lines.map((line) => (
            <div key={line}>{line}</div>
          ))}
          {test.total ? <div className="mon-dim">{test.total}</div> : null}
        </div>
      ) : null}
    </div>
  );
}
