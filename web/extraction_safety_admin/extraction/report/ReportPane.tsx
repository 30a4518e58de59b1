// The service's report with every citation clickable, an evidence search above it and the audit
// of its citations.
import { CloseButton, Text, TextInput } from '@mantine/core';
import { useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';

import { fieldLabel, type ExtractionPaper } from '../../../shell/kit/evidence';
import { auditLine, evidenceRows, isUnverified, searchEvidence, unverifiedCiteCount, unverifiedPairs, type Audit } from './report-model';
import { sanitizeReportHtml } from './sanitize';

export interface ReportPaneProps {
  html: string | null | undefined;
  audit: Audit | null | undefined;
  papers: readonly ExtractionPaper[];
  fieldLabels?: Record<string, string> | null;
  onCite: (paperId: string, field: string, status: string) => void;
}

const UNVERIFIED_TIP = 'The quote supporting this value was not found verbatim in the paper.';
const cut = (s: string, n: number): string => (s.length > n ? `${s.slice(0, n)}…` : s);

export function ReportPane({ html, audit, papers, fieldLabels, onCite }: ReportPaneProps) {
  const [query, setQuery] = useState('');
  const body = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => evidenceRows(papers), [papers]);
  const results = useMemo(() => searchEvidence(rows, query, fieldLabels), [rows, query, fieldLabels]);
  const pairs = useMemo(() => unverifiedPairs(papers), [papers]);
  const clean = useMemo(() => sanitizeReportHtml(html ?? ''), [html]);
  const unverified = useMemo(() => unverifiedCiteCount(clean, pairs), [clean, pairs]);
  const line = auditLine(audit, unverified);

  useLayoutEffect(() => {
    const root = body.current;
    if (!root) return;
    root.querySelectorAll<HTMLElement>('span.cite').forEach((el) => {
      el.tabIndex = 0;
      el.setAttribute('role', 'button');
      if (isUnverified(pairs, el.dataset.paper ?? '', el.dataset.field ?? '')) {
        el.classList.add('cite-unverified-quote');
        el.title = UNVERIFIED_TIP;
      }
    });
    root.querySelectorAll('table').forEach((table) => {
      table.querySelectorAll('colgroup').forEach((c) => c.remove());
      if (!table.parentElement?.classList.contains('report-table-scroll')) {
        const wrap = document.createElement('div');
        wrap.className = 'report-table-scroll';
        table.replaceWith(wrap);
        wrap.appendChild(table);
      }
    });
  }, [clean, pairs]);

  const activate = (target: EventTarget | null): boolean => {
    const root = body.current;
    const el = target instanceof Element ? target.closest<HTMLElement>('span.cite') : null;
    if (!root || !el || !root.contains(el)) return false;
    root.querySelectorAll('span.cite.active').forEach((c) => c !== el && c.classList.remove('active'));
    el.classList.add('active');
    onCite(el.dataset.paper ?? '', el.dataset.field ?? '', el.dataset.status ?? '');
    return true;
  };

  const onClick = (e: MouseEvent) => {
    if (activate(e.target)) e.preventDefault();
  };
  const onKey = (e: KeyboardEvent) => {
    if ((e.key === 'Enter' || e.key === ' ') && activate(e.target)) e.preventDefault();
  };

  return (
    <div className="xr-report">
      <div className="xr-report__search">
        <TextInput
          size="sm"
          placeholder="Search the extracted evidence"
          aria-label="Search the extracted evidence"
          value={query}
          onChange={(e) => setQuery(e.currentTarget.value)}
          onKeyDown={(e) => e.key === 'Escape' && setQuery('')}
          rightSection={query ? <CloseButton size="sm" aria-label="Clear search" onClick={() => setQuery('')} /> : null}
        />
        {results && (
          <div className="xr-report__results" role="listbox" aria-label="Matching evidence">
            {results.length === 0 ? (
              <Text size="sm" c="dimmed" p="xs">
                No extracted field matches.
              </Text>
            ) : (
              results.map((r) => (
                <button
                  type="button"
                  role="option"
                  aria-selected={false}
                  key={`${r.paperId}\u0000${r.field}`}
                  className="xr-report__result"
                  onClick={() => {
                    onCite(r.paperId, r.field, '');
                    setQuery('');
                  }}
                >
                  <strong>{r.study}</strong> {fieldLabel(r.field, fieldLabels)} = {cut(r.value, 60)}
                  {r.quote && <em>{cut(r.quote, 110)}</em>}
                </button>
              ))
            )}
          </div>
        )}
      </div>
      {line && (
        <Text size="xs" c="dimmed" className="xr-report__audit" data-testid="report-audit">
          {line}
        </Text>
      )}
      {clean.trim() === '' ? (
        <Text size="sm" c="dimmed" mt="md">
          No report yet.
        </Text>
      ) : (
        <div
          ref={body}
          className="xr-report__body report-body"
          onClick={onClick}
          onKeyDown={onKey}
          // Sanitised above with a fixed vocabulary; never the service's HTML as it came.
          dangerouslySetInnerHTML={{ __html: clean }}
        />
      )}
    </div>
  );
}
