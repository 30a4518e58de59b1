// The table of bibliographic records: pages of rows, long cells cut until a row is opened, and
// a pill for decision cells. The preview of uploaded records uses its compact form.
import { Pagination } from '@mantine/core';
import { Fragment, useEffect, useState, type ReactNode } from 'react';

import { StatusPill, type StatusTone } from '../../../shell/widgets/StatusPill';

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

export function RecordsTable({ rows, columns, pageSize = 10, expandable = true, summary, results = false, rowClassName }: RecordsTableProps) {
  const [page, setPage] = useState(1);
  const [openIndex, setOpenIndex] = useState<number | null>(null);
  useEffect(() => setOpenIndex(null), [rows]);
  const pages = Math.max(1, Math.ceil(rows.length / pageSize));
  const current = Math.min(page, pages);
  if (rows.length === 0) return null;
  const first = (current - 1) * pageSize;
  return (
    <div className={`records-table${results ? ' records-table--results' : ''}`}>
      {summary ? <div className="records-table__summary">{summary}</div> : null}
      <div className="records-table__card">
        <table className="data-table">
          <thead>
            <tr>
              {columns.map((c) => (
                <th key={c}>{c}</th>
              ))}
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
                  >
                    {columns.map((c) => (
                      <td key={c} className={`data-table__cell--${c.trim().toLowerCase().replace(/[^a-z0-9]+/g, '-')}`}>
                        <Cell column={c} value={row[c]} open={open} results={results} />
                      </td>
                    ))}
                  </tr>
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
