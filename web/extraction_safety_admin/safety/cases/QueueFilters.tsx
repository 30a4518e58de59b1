// The case queues' search, filters and sort, and the chips that clear them one at a time or all.
import { Button, Select, TextInput } from '@mantine/core';

import { LineIcon } from '../../../shell/kit/components/LineIcon';
import { INTEREST_OPTIONS, type checkOptions, type countryOptions, type filterChips, type Filters, type specialOptions } from './queue-model';

const SEARCH_ICON = ['M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14z', 'M20 20l-4-4'];

const STATUS_OPTIONS = [
  { value: 'todo', label: 'Not reviewed' },
  { value: 'report', label: 'Reportable' },
  { value: 'not_case', label: 'Not a case' },
  { value: 'follow_up', label: 'Needs follow-up' },
];

export interface QueueFiltersProps {
  typed: string;
  onTyped: (typed: string) => void;
  filters: Filters;
  setFilter: (name: keyof Filters, value: string | null) => void;
  sort: 'due' | 'article';
  onSort: (sort: 'due' | 'article') => void;
  countries: ReturnType<typeof countryOptions>;
  specials: ReturnType<typeof specialOptions>;
  checks: ReturnType<typeof checkOptions>;
  interest: boolean;
  chips: ReturnType<typeof filterChips>;
  onClearSearch: () => void;
  onClearAll: () => void;
}

export function QueueFilters(props: QueueFiltersProps) {
  const { typed, onTyped, filters, setFilter, sort, onSort, countries, specials, checks, interest, chips, onClearSearch, onClearAll } = props;
  const filtered = chips.length > 0;
  return (
    <>
      <div className="pv-queues__tools" style={{ ['--pv-tools' as string]: 4 + (checks.length > 0 ? 1 : 0) + (interest ? 1 : 0) }}>
        <TextInput
          aria-label="Search cases"
          placeholder="Search patient, event or article"
          leftSection={<LineIcon size={16} d={SEARCH_ICON} />}
          value={typed}
          onChange={(e) => onTyped(e.currentTarget.value)}
        />
        <Select label="Country" placeholder="Any" searchable clearable data={countries} value={filters.country} onChange={(v) => setFilter('country', v)} />
        <Select label="Special situation" placeholder="Any" clearable data={specials} value={filters.label} onChange={(v) => setFilter('label', v)} />
        {checks.length > 0 && <Select label="Check" placeholder="Any" clearable data={checks} value={filters.check} onChange={(v) => setFilter('check', v)} />}
        {interest && <Select label="Of interest" placeholder="Any" clearable data={[...INTEREST_OPTIONS]} value={filters.interest} onChange={(v) => setFilter('interest', v)} />}
        <Select label="Reviewer decision" placeholder="Any" clearable data={STATUS_OPTIONS} value={filters.status} onChange={(v) => setFilter('status', v)} />
        <Select
          label="Sort by"
          allowDeselect={false}
          data={[
            { value: 'due', label: 'Due date' },
            { value: 'article', label: 'Article' },
          ]}
          value={sort}
          onChange={(v) => onSort(v === 'article' ? 'article' : 'due')}
        />
      </div>
      {filtered && (
        <div className="pv-queues__chips">
          {chips.map((chip) => (
            <span key={chip.key} className="pv-queues__chip">
              {chip.text}
              <button
                type="button"
                aria-label={`Clear ${chip.text}`}
                onClick={() => {
                  if (chip.key === 'search') onClearSearch();
                  else setFilter(chip.key, null);
                }}
              >
                ×
              </button>
            </span>
          ))}
          <Button variant="subtle" size="xs" onClick={onClearAll}>
            Clear all
          </Button>
        </div>
      )}
    </>
  );
}
