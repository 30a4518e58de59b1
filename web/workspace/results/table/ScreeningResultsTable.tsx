// One page of screened papers: the export bar, the page's load error, and the selectable,
// expandable table (the view pages through the service, so the table shows every row it gets).
import type { ReactNode } from 'react';

import { RecordsTable } from '../../new_screening/records/RecordsTable';
import type { PinnedRun, ResultPaper, Totals } from '../model/view-model';
import { ABSTRACT, REASONING, SHOWN_COLUMNS, TITLE, tableRow } from './export-model';
import { FoundIdsPopover } from './FoundIdsPopover';
import { ResultsExportBar } from './ResultsExportBar';
import '../../new_screening/records/records.css';
import './table.css';

export interface ScreeningResultsTableProps {
  jobId: string;
  papers: readonly ResultPaper[];
  reviewTitle?: string | null;
  containsPhi?: boolean;
  totals: Totals;
  isPaperSelected: (id: string) => boolean;
  onTogglePaper: (id: string) => void;
  allSelected: boolean;
  excludedIds: readonly string[];
  onSelectAll: (checked: boolean) => void;
  selectedCount: number;
  selectedPapers: readonly ResultPaper[];
  loading?: boolean;
  rowActions?: (id: string) => ReactNode;
  pinned?: PinnedRun | null;
  error?: string | null;
}

export function ScreeningResultsTable(props: ScreeningResultsTableProps) {
  const { papers, isPaperSelected, onTogglePaper, allSelected, excludedIds, onSelectAll, selectedCount, loading = false, rowActions, error } = props;
  const byId = new Map(papers.map((p) => [String(p.id), p]));
  const rows = papers.map(tableRow);
  return (
    <div className="screening-table">
      <ResultsExportBar
        jobId={props.jobId}
        reviewTitle={props.reviewTitle}
        containsPhi={props.containsPhi}
        totals={props.totals}
        selectedPapers={props.selectedPapers}
        selectedCount={selectedCount}
        wholeReviewSelected={allSelected}
        excludedIds={excludedIds}
        pinned={props.pinned ?? null}
      />
      {error ? (
        <p className="screening-table__error" role="alert">
          {error}
        </p>
      ) : null}
      <RecordsTable
        rows={rows}
        columns={SHOWN_COLUMNS}
        pageSize={Math.max(1, rows.length)}
        results
        selectable
        rowKey={(row) => String(row.__id)}
        isRowSelected={isPaperSelected}
        onToggleRow={onTogglePaper}
        selectedCount={selectedCount}
        headerChecked={allSelected && excludedIds.length === 0}
        onHeaderToggle={onSelectAll}
        loading={loading}
        rowActions={rowActions ? (row) => rowActions(String(row.__id)) : undefined}
        cellAdornment={(row, column) => (column === TITLE ? <FoundIdsPopover found={byId.get(String(row.__id))?.found_ids} /> : null)}
        renderDetail={(row) => (
          <div className="screening-table__detail">
            {String(row[ABSTRACT] ?? '') !== '' ? (
              <section>
                <h4>Abstract</h4>
                <p>{String(row[ABSTRACT])}</p>
              </section>
            ) : null}
            <section>
              <h4>Reasoning</h4>
              <p>{String(row[REASONING] ?? '') || '—'}</p>
            </section>
          </div>
        )}
      />
    </div>
  );
}
