// The table of bibliographic records: pages of rows, long cells cut until a row is opened, and
// a pill for decision cells. The preview of uploaded records uses its compact form.
import { Checkbox, LoadingOverlay, Pagination, VisuallyHidden } from '@mantine/core';
import { Fragment, useEffect, useState, type KeyboardEvent, type ReactNode } from 'react';

import { StatusPill, type StatusTone } from '../../../shell/kit/components/StatusPill';

export interface RecordsTableProps {
  rows: ReadonlyArray<Record<string, unknown>>;
  columns: readonly string[];
  /** Rows a page (10). */
  pageSize?: number;
  /** Rows open on click (true). */
  expandable?: boolean;
  /** A line or block above the table (none). */
  summary?: ReactNode;
  /** The results form instead of the compact preview (false). */
  results?: boolean;
  /** An extra class of a row by its absolute index. */
  rowClassName?: (row: Record<string, unknown>, index: number) => string | undefined;
  /** A tick-box column; selection is held by the caller (false). */
  selectable?: boolean;
  rowKey?: (row: Record<string, unknown>) => string;
  isRowSelected?: (key: string) => boolean;
  onToggleRow?: (key: string) => void;
  selectedCount?: number;
  headerChecked?: boolean;
  onHeaderToggle?: (checked: boolean) => void;
  /** A covering spinner over the table and summary (false). */
  loading?: boolean;
  /** A row's action controls, in a last column. */
  rowActions?: (row: Record<string, unknown>) => ReactNode;
  /** An open row's detail block (results form). */
  renderDetail?: (row: Record<string, unknown>) => ReactNode;
  /** Something after a cell's text (results form). */
  cellAdornment?: (row: Record<string, unknown>, column: string) => ReactNode;
}

const CUT = 280;

export function cellText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (Array.isArray(value)) return value.map((v) => cellText(v)).join(', ');
  return String(value);
}

function decisionTone(value: string): StatusTone | null {
  const v = value.trim().toLowerCase();
  if (v.startsWith('includ')) return 'ok';
  if (v.startsWith('exclud')) return 'bad';
  if (v.startsWith('uncertain') || v.startsWith('maybe')) return 'warn';
  return null;
}

const capitalise = (text: string) => text.replace(/\b\w/g, (c) => c.toUpperCase());

function Cell({ column, value, open, results }: { column: string; value: unknown; open: boolean; results: boolean }) {
  if (column.trim().toLowerCase() === 'decision' && typeof value === 'string') {
    const tone = decisionTone(value);
    if (tone) return <StatusPill tone={tone}>{capitalise(value)}</StatusPill>;
  }
  const text = cellText(value);
  if (results && text === '') return <>—</>;
  return <>{results && !open && text.length > CUT ? `${text.slice(0, CUT)}…` : text}</>;
}

export function RecordsTable({
  rows,
  columns,
  pageSize = 10,
  expandable = true,
  summary,
  results = false,
  rowClassName,
  selectable = false,
  rowKey = (row) => String(row.id ?? ''),
  isRowSelected = () => false,
  onToggleRow,
  selectedCount = 0,
  headerChecked,
  onHeaderToggle,
  loading = false,
  rowActions,
  renderDetail,
  cellAdornment,
}: RecordsTableProps) {
  const [page, setPage] = useState(1);
  const [openIndex, setOpenIndex] = useState<number | null>(null);
  useEffect(() => setOpenIndex(null), [rows]);
  const pages = Math.max(1, Math.ceil(rows.length / pageSize));
  const current = Math.min(page, pages);
  if (rows.length === 0 && !loading) return null;
  const first = (current - 1) * pageSize;
  const allSelected = rows.length > 0 && rows.every((row) => isRowSelected(rowKey(row)));
  const checked = headerChecked ?? allSelected;
  const toggleHeader = () => {
    const next = !checked;
    if (onHeaderToggle) onHeaderToggle(next);
    else for (const row of rows) if (isRowSelected(rowKey(row)) !== next) onToggleRow?.(rowKey(row));
  };
  const span = columns.length + (rowActions ? 1 : 0);
  // A row opens from the keyboard as by a click; keys meant for its tick box or actions stay theirs.
  const openByKey = (event: KeyboardEvent<HTMLTableRowElement>, index: number) => {
    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    setOpenIndex(openIndex === index ? null : index);
  };
  return (
    <div className={`records-table${results ? ' records-table--results' : ''}`} style={{ position: 'relative' }}>
      {loading ? <LoadingOverlay visible overlayProps={{ blur: 2, radius: 'sm' }} /> : null}
      {summary ? <div className="records-table__summary">{summary}</div> : null}
      <div className="records-table__card">
        <table className="data-table">
          <thead>
            <tr>
              {selectable ? (
                <th style={{ width: 40 }}>
                  <Checkbox aria-label="Select all rows" checked={checked} indeterminate={!checked && selectedCount > 0} onChange={toggleHeader} />
                </th>
              ) : null}
              {columns.map((c) => (
                <th key={c}>{c}</th>
              ))}
              {rowActions ? (
                <th style={{ width: 72 }}>
                  <VisuallyHidden>Actions</VisuallyHidden>
                </th>
              ) : null}
            </tr>
          </thead>
          <tbody>
            {rows.slice(first, first + pageSize).map((row, i) => {
              const index = first + i;
              const open = openIndex === index;
              const extra = rowClassName?.(row, index);
              return (
                <Fragment key={index}>
                  <tr
                    className={[open ? 'is-open' : '', extra ?? ''].filter(Boolean).join(' ') || undefined}
                    onClick={expandable ? () => setOpenIndex(open ? null : index) : undefined}
                    tabIndex={expandable ? 0 : undefined}
                    aria-expanded={expandable ? open : undefined}
                    onKeyDown={expandable ? (event) => openByKey(event, index) : undefined}
                  >
                    {selectable ? (
                      <td onClick={(e) => e.stopPropagation()}>
                        <Checkbox aria-label="Select row" checked={isRowSelected(rowKey(row))} onChange={() => onToggleRow?.(rowKey(row))} />
                      </td>
                    ) : null}
                    {columns.map((c) => (
                      <td
                        key={c}
                        className={`data-table__cell--${c
                          .trim()
                          .toLowerCase()
                          .replace(/[^a-z0-9]+/g, '-')}`}
                      >
                        <Cell column={c} value={row[c]} open={open} results={results} />
                        {results && cellAdornment ? <span className="records-table__adornment">{cellAdornment(row, c)}</span> : null}
                      </td>
                    ))}
                    {rowActions ? (
                      <td className="data-table__cell--actions" onClick={(e) => e.stopPropagation()}>
                        {rowActions(row)}
                      </td>
                    ) : null}
                  </tr>
                  {open && results && renderDetail ? (
                    <tr className="is-open data-table__detail">
                      {selectable ? <td /> : null}
                      <td colSpan={span}>{renderDetail(row)}</td>
                    </tr>
                  ) : null}
                </Fragment>
              );
            })}
          </tbody>
        </table>
      </div>
      {pages > 1 ? <Pagination className="records-table__pager" total={pages} value={current} onChange={setPage} withEdges size="sm" /> : null}
    </div>
  );
}
