// One page of a queue's cases: patient, events, deadlines, source, interest and the decision;
// a row opens its case, the pager below moves through the pages.
import { Pagination, Tooltip } from '@mantine/core';

import { StatusPill } from '../../../shell/kit/components/StatusPill';
import { REVIEW_STATUSES, statusText, type QueueKey } from '../pv-model';
import { ageSexText, deadlineBadges, effectiveStatus, sourceLink, type CaseRow } from './case-model';
import { STATUS_TONES } from './CaseCard';
import { pagerText } from './queue-model';

const INTEREST_PILLS: Readonly<Record<string, { text: string; tone: 'info' | 'neu' | 'warn' }>> = {
  yes: { text: 'Yes', tone: 'info' },
  no: { text: 'No', tone: 'neu' },
  unknown: { text: 'Unknown', tone: 'neu' },
  review: { text: 'Needs review', tone: 'warn' },
};

export interface CaseTableProps {
  rows: CaseRow[];
  /** The rows of the current page. */
  shown: CaseRow[];
  queue: QueueKey;
  today: string;
  interest: boolean;
  openPatient: (id: string, push: boolean) => void;
  currentPage: number;
  pages: number;
  onPage: (page: number) => void;
}

export function CaseTable({ rows, shown, queue, today, interest, openPatient, currentPage, pages, onPage }: CaseTableProps) {
  return (
    <>
      <div className="pv-queues__table-box">
        <table className="pv-queues__table">
          <thead>
            <tr>
              <th>Patient</th>
              <th>Event</th>
              <th>Deadline</th>
              <th>Source</th>
              {interest && <th>Of interest</th>}
              <th>Status</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((row) => {
              const badges = queue === 'not_reportable' ? null : deadlineBadges(row, today);
              const link = sourceLink(row.source);
              const events = row.events ?? [];
              const effective = row.effective_status ? { status: row.effective_status, decidedBy: row.decided_by ?? null } : effectiveStatus(queue, row.review);
              return (
                <tr
                  key={row.id}
                  tabIndex={0}
                  data-patient={row.id}
                  onClick={(event) => {
                    if ((event.target as Element).closest('a')) return;
                    openPatient(row.id, true);
                  }}
                  onKeyDown={(event) => {
                    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
                    event.preventDefault();
                    openPatient(row.id, true);
                  }}
                >
                  <td>
                    <strong>{row.label}</strong>
                    <div className="pv-case__small">{ageSexText(row.age, row.sex)}</div>
                    <div className="pv-case__pills">
                      {row.source?.retracted && <StatusPill tone="bad">Retracted</StatusPill>}
                      {(row.tags ?? []).map((t, i) => (
                        <StatusPill key={t.check_id ?? i} tone={t.action === 'review' ? 'warn' : 'info'}>
                          {t.name}
                        </StatusPill>
                      ))}
                    </div>
                  </td>
                  <td>
                    <span className="pv-case__clamp">{events[0]?.term || 'Not stated'}</span>
                    {events.length > 1 && <div className="pv-case__small">+{events.length - 1} more</div>}
                    {events.some((e) => e.serious === 'yes') && (
                      <div className="pv-case__pills">
                        <StatusPill tone="bad">Serious</StatusPill>
                      </div>
                    )}
                  </td>
                  <td>
                    {badges === null ? (
                      <span className="pv-case__dim">Not applicable</span>
                    ) : badges.length === 0 ? (
                      <span className="pv-case__dim">None</span>
                    ) : (
                      <div className="pv-queues__badges">
                        {badges.map((b, i) => (
                          <Tooltip key={i} label={b.hint} multiline w={280} withArrow>
                            <StatusPill tone={b.tone} className={b.overdue ? 'pv-overdue' : undefined} data-overdue={b.overdue || undefined}>
                              {b.text}
                            </StatusPill>
                          </Tooltip>
                        ))}
                      </div>
                    )}
                  </td>
                  <td>
                    <span className="pv-case__clamp">{row.source?.title || row.article_title || 'Untitled article'}</span>
                    {link && (
                      <div>
                        <a href={link.href} target="_blank" rel="noopener noreferrer" className="pv-case__small">
                          {link.text}
                        </a>
                      </div>
                    )}
                  </td>
                  {interest && (
                    <td>
                      {row.of_interest && INTEREST_PILLS[row.of_interest] ? (
                        <StatusPill tone={INTEREST_PILLS[row.of_interest]!.tone}>{INTEREST_PILLS[row.of_interest]!.text}</StatusPill>
                      ) : (
                        <span className="pv-case__dim">Not set</span>
                      )}
                    </td>
                  )}
                  <td>
                    <Tooltip
                      label={REVIEW_STATUSES.find((s) => s.key === effective.status)?.definition}
                      multiline
                      w={260}
                      withArrow
                      disabled={!REVIEW_STATUSES.some((s) => s.key === effective.status)}
                    >
                      <StatusPill tone={STATUS_TONES[effective.status] ?? 'neu'}>{statusText(effective.status, effective.decidedBy, row.review?.by_name)}</StatusPill>
                    </Tooltip>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <div className="pv-queues__pager">
        <span>{pagerText(currentPage, rows.length)}</span>
        {pages > 1 && <Pagination size="sm" total={pages} value={currentPage} onChange={onPage} aria-label="Case pages" />}
      </div>
    </>
  );
}
