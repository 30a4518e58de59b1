// The rows of "What we search": each source, its searches and the exact text each one sends.
import { Button } from '@mantine/core';
import { useState } from 'react';

import type { SearchRow } from './page-model';

function CopyButton({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <Button
      size="compact-xs"
      variant="subtle"
      onClick={() => {
        void navigator.clipboard?.writeText(text).then(
          () => setCopied(true),
          () => undefined,
        );
      }}
    >
      {copied ? 'Copied' : 'Copy'}
    </Button>
  );
}

export function SearchRowsTable({ rows }: { rows: readonly SearchRow[] }) {
  return (
    <div className="mon-table-wrap mon-table-wrap--search">
      <table className="mon-table mon-table--search">
        <thead>
          <tr>
            <th>Source</th>
            <th>Search</th>
            <th>Exact search sent</th>
            <th>
              <span className="mon-sr">Copy</span>
            </th>
            <th>Found last time</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.key} data-source={row.source}>
              <td className="mon-strong">{row.name ?? ''}</td>
              <td>{row.search}</td>
              <td>{row.query ? <code className="mon-code mon-code--inline">{row.query}</code> : '—'}</td>
              <td>{row.query ? <CopyButton text={row.query} /> : null}</td>
              <td>{row.found}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
