// The case view's pieces: the case as its page holds it, a titled card, the mark for a quote not
// found word for word, and the tones statuses and answers are shown in.
import { Tooltip } from '@mantine/core';
import type { ReactNode } from 'react';

import { StatusPill, type StatusTone } from '../../../shell/kit/components/StatusPill';
import { REVIEW_STATUSES, type PvCaseDetail } from '../pv-model';
import type { CaseRow, Obligation } from './case-model';

export type CaseDetail = PvCaseDetail &
  Partial<CaseRow> & { obligations?: Obligation[] | null; of_interest_reason?: string | null; retracted?: boolean | null; title?: string | null };

export const STATUS_TONES: Readonly<Record<string, StatusTone>> = { todo: 'neu', report: 'info', not_case: 'neu', follow_up: 'warn' };
export const definition = (status: string) => REVIEW_STATUSES.find((s) => s.key === status)?.definition ?? '';
export const answerTone = (answer: string, yes: StatusTone = 'info'): StatusTone => (answer === 'yes' ? yes : answer === 'review' ? 'warn' : 'neu');

export function NotVerbatim() {
  return (
    <Tooltip label="The quote was not found word for word in the paper." withArrow>
      <StatusPill tone="warn">Not verbatim</StatusPill>
    </Tooltip>
  );
}

export function Card({ title, corner, children }: { title?: string; corner?: ReactNode; children: ReactNode }) {
  return (
    <section className="pv-case__card">
      {(title || corner) && (
        <div className="pv-case__card-head">
          {title && <h3 className="pv-case__card-title">{title}</h3>}
          {corner}
        </div>
      )}
      {children}
    </section>
  );
}
