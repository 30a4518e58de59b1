// What the article says about a case: the minimum case criteria, the events, special situations,
// the user's own checks and the facts; each finding with a quote shows it in the article.
import { Button, Table } from '@mantine/core';
import type { KeyboardEvent } from 'react';

import { StatusPill } from '../../../shell/kit/components/StatusPill';
import { answerLabel, type caseCard } from '../pv-model';
import { drugSuspected } from './case-model';
import { answerTone, Card, NotVerbatim, type CaseDetail } from './CaseCard';

export interface CaseFindingsProps {
  detail: CaseDetail;
  card: NonNullable<ReturnType<typeof caseCard>>;
  /** The finding whose quote is shown. */
  citeKey: string | null;
  onShow: (field: string) => void;
}

export function CaseFindings({ detail, card, citeKey, onShow: show }: CaseFindingsProps) {
  const suspected = drugSuspected(detail.events);
  const clickable = (field: string, name: string) => ({
    tabIndex: 0,
    role: 'button',
    'aria-label': `Show the quote for ${name}`,
    className: citeKey === field ? 'pv-case__cite pv-case__cite--active' : 'pv-case__cite',
    onClick: () => show(field),
    onKeyDown: (event: KeyboardEvent) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      show(field);
    },
  });
  return (
    <>
      <Card title="Minimum case criteria">
        {[...card.checks.map((c) => [c.label, c.decision] as const), ['Drug suspected', suspected] as const].map(([label, answer]) => (
          <div key={label} className="pv-case__row pv-case__row--spread">
            <span>{label}</span>
            <StatusPill tone={answer === 'yes' ? 'ok' : answer === 'no' ? 'bad' : answer === 'review' ? 'warn' : 'neu'}>{answerLabel(answer)}</StatusPill>
          </div>
        ))}
      </Card>

      {card.events.length > 0 && (
        <Card title="Events">
          <div className="pv-case__scroll">
            <Table className="pv-case__table">
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>Event</Table.Th>
                  <Table.Th>Serious</Table.Th>
                  <Table.Th>Drug suspected</Table.Th>
                  <Table.Th>Expected (vs label)</Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {card.events.map((e) => {
                  const source = detail.events?.find((ev) => ev.key === e.key);
                  const props = source?.quote ? clickable(e.key, e.term) : {};
                  return (
                    <Table.Tr key={e.key} {...props}>
                      <Table.Td>
                        <strong>{e.term}</strong>
                        {e.detail && <div className="pv-case__small">{e.detail}</div>}
                      </Table.Td>
                      <Table.Td>
                        {e.serious.length
                          ? e.serious.map((s) => (
                              <StatusPill key={s} tone="bad">
                                {s}
                              </StatusPill>
                            ))
                          : 'None'}
                      </Table.Td>
                      <Table.Td>
                        <StatusPill tone={answerTone(e.suspected)}>{answerLabel(e.suspected)}</StatusPill>
                      </Table.Td>
                      <Table.Td>
                        <div className="pv-case__small">US: {e.expectedUs === 'no_label' ? 'No label' : answerLabel(e.expectedUs)}</div>
                        <div className="pv-case__small">EU: {e.expectedEu === 'no_label' ? 'No label' : answerLabel(e.expectedEu)}</div>
                      </Table.Td>
                    </Table.Tr>
                  );
                })}
              </Table.Tbody>
            </Table>
          </div>
        </Card>
      )}

      {card.special.length > 0 && (
        <Card title="Special situations">
          <div className="pv-case__pills">
            {card.special.map((s) => (
              <StatusPill key={s} tone="info">
                {s}
              </StatusPill>
            ))}
          </div>
        </Card>
      )}

      {(detail.custom ?? []).length > 0 && (
        <Card title="Your checks">
          {(detail.custom ?? []).map((c) => {
            const props = c.kind === 'field' && c.quote ? clickable(`x:${c.check_id}`, c.name ?? '') : {};
            return (
              <div key={c.check_id} className="pv-case__row pv-case__row--spread" {...props}>
                <div>
                  <div>{c.name}</div>
                  {c.reason && <div className="pv-case__small">{c.reason}</div>}
                </div>
                {c.kind === 'field' ? (
                  <span>
                    {c.value || <span className="pv-case__dim">Not found</span>} {c.quote && c.stated !== true && <NotVerbatim />}
                  </span>
                ) : (
                  <StatusPill tone={answerTone(c.answer ?? 'unknown')}>{answerLabel(c.answer ?? 'unknown')}</StatusPill>
                )}
              </div>
            );
          })}
        </Card>
      )}

      <Card title="Facts from the article">
        <Table className="pv-case__table">
          <Table.Tbody>
            {(detail.fields ?? []).map((f) => {
              const field = f.key.startsWith('f:') ? f.key : `f:${f.key}`;
              const props = f.quote ? clickable(field, f.label ?? f.key) : {};
              return (
                <Table.Tr key={f.key} {...props}>
                  <Table.Td w="33%">
                    <strong>{f.label ?? f.key}</strong>
                  </Table.Td>
                  <Table.Td>
                    {f.value || <span className="pv-case__dim">Not reported</span>} {f.quote && f.stated === false && <NotVerbatim />}
                  </Table.Td>
                  <Table.Td w={70}>
                    {f.quote && (
                      <Button variant="outline" size="compact-xs" tabIndex={-1} onClick={(event) => (event.stopPropagation(), show(field))}>
                        Show
                      </Button>
                    )}
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      </Card>
    </>
  );
}
