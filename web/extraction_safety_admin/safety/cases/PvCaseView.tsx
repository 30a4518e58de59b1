// One case of a check and the reviewer's decision on it: the case explained on the left, the
// source article with every cited quote on the right; J, K and Escape walk the queue.
import { Button, Kbd, Loader, Tooltip } from '@mantine/core';
import { useEffect, useMemo, useRef, useState } from 'react';

import { LoadFailed, reasonWithServiceText } from '../../../shell/kit/components/LoadFailed';
import { notifyError } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { StatusPill, type StatusTone } from '../../../shell/kit/components/StatusPill';
import type { CiteRequest } from '../../../shell/kit/evidence';
import { caseCard, getCaseDetail, saveCaseReview, statusText, type QueueKey } from '../pv-model';
import {
  ageSexText,
  BLANK_REVIEW,
  caseFromService,
  caseKey,
  deadlineBadges,
  decisionReason,
  effectiveStatus,
  SaveChain,
  sourceLink,
  type CaseReview,
  type CaseRow,
} from './case-model';
import { Card, definition, STATUS_TONES, type CaseDetail } from './CaseCard';
import { CaseDecision } from './CaseDecision';
import { CaseFindings } from './CaseFindings';
import { CaseReporting } from './CaseReporting';
import { PvSourceArticle } from './PvSourceArticle';
import './cases.css';

export interface PvCaseViewProps {
  patientId: string;
  row: CaseRow | null;
  position: { index: number; total: number } | null;
  pdfRestriction: string | null;
  readOnly: boolean;
  containsPhi: boolean;
  today: string;
  onBack: () => void;
  onPrevious: (() => void) | null;
  onNext: (() => void) | null;
  onReviewed: (review: CaseReview, advance: boolean) => void;
  onQueue: (queue: QueueKey) => void;
}

const INTEREST: Readonly<Record<string, { text: string; tone: StatusTone }>> = {
  yes: { text: 'Yes', tone: 'info' },
  no: { text: 'No', tone: 'neu' },
  unknown: { text: 'Unknown', tone: 'neu' },
  review: { text: 'Needs review', tone: 'warn' },
};

export function PvCaseView(props: PvCaseViewProps) {
  const { patientId, row, position, pdfRestriction, readOnly, containsPhi, today, onBack, onPrevious, onNext } = props;
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const live = useRef(props);
  live.current = props;
  const [detail, setDetail] = useState<CaseDetail | null>(null);
  const [loadError, setLoadError] = useState<unknown>(null);
  // Moved on by "Try again": the same case once more.
  const [attempt, setAttempt] = useState(0);
  const [cite, setCite] = useState<CiteRequest | null>(null);
  const [saved, setSaved] = useState<CaseReview | null>(null);
  const [typed, setTyped] = useState<string | null>(null);
  const [saveState, setSaveState] = useState<'idle' | 'saving' | 'saved'>('idle');
  const [changing, setChanging] = useState(false);
  const chain = useRef(new SaveChain());

  useEffect(() => {
    let on = true;
    void (async () => {
      try {
        const value = (caseFromService(await getCaseDetail(await tokenRef.current(), patientId)) ?? { id: patientId }) as CaseDetail;
        if (!on) return;
        setDetail(value);
        setLoadError(null);
        const locations = value.locations ?? [];
        const first = locations.find((l) => l.highlight) ?? locations[0];
        if (first) setCite({ paperId: value.id, field: `loc:${first.passage_id}`, status: '' });
        if (value.queue) live.current.onQueue(value.queue);
      } catch (error) {
        if (on) setLoadError(error ?? new Error('no answer'));
      }
    })();
    return () => {
      on = false;
    };
  }, [patientId, attempt]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = caseKey(event);
      if (!action) return;
      const p = live.current;
      if (action === 'back') p.onBack();
      else if (action === 'next') p.onNext?.();
      else p.onPrevious?.();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const queue: QueueKey | null = detail?.queue ?? row?.queue ?? null;
  const review: CaseReview = saved ?? detail?.review ?? row?.review ?? BLANK_REVIEW;
  const noteShown = typed ?? review.note ?? '';
  const effective = queue
    ? saved
      ? effectiveStatus(queue, saved)
      : detail?.effective_status
        ? { status: detail.effective_status, decidedBy: detail.decided_by ?? null }
        : effectiveStatus(queue, review)
    : { status: review.status, decidedBy: review.status === 'todo' ? null : ('reviewer' as const) };
  const bySystem = effective.decidedBy === 'system';
  const card = useMemo(() => (detail ? caseCard(detail, 'valid_case') : null), [detail]);
  const badges = queue === 'not_reportable' ? [] : deadlineBadges({ deadlines: detail?.deadlines ?? row?.deadlines, periodic: detail?.periodic ?? row?.periodic, review }, today);

  const save = (status: string, note: string, fromDecision: boolean) => {
    setSaveState('saving');
    void chain.current
      .run(async () => saveCaseReview(await tokenRef.current(), patientId, { status, note }))
      .then(
        (record) => {
          const next: CaseReview = { status: record.status, note: record.note, by_name: record.by_name ?? null, at: record.at ?? null };
          setSaved(next);
          setTyped(null);
          if (next.status === 'todo') setChanging(false);
          setSaveState('saved');
          live.current.onReviewed(next, fromDecision && next.status !== 'todo');
        },
        (error) => {
          notifyError('Review', error, 'We could not save that.');
          setSaveState('idle');
        },
      );
  };

  const bar = (
    <div className="pv-case__bar">
      <Button variant="subtle" onClick={onBack}>
        ← Back to queue
      </Button>
      {position && (
        <strong>
          Case {position.index + 1} of {position.total}
        </strong>
      )}
      <span className="pv-case__bar-gap" />
      <Button
        variant="outline"
        size="xs"
        disabled={!onPrevious}
        onClick={() => onPrevious?.()}
        title="K"
        rightSection={
          <Kbd size="xs" aria-hidden="true">
            K
          </Kbd>
        }
      >
        ‹ Prev
      </Button>
      <Button
        variant="outline"
        size="xs"
        disabled={!onNext}
        onClick={() => onNext?.()}
        title="J"
        rightSection={
          <Kbd size="xs" aria-hidden="true">
            J
          </Kbd>
        }
      >
        Next ›
      </Button>
    </div>
  );

  if (loadError !== null)
    return (
      <div className="pv-case">
        {bar}
        <LoadFailed title="Could not load this case." error={loadError} reason={reasonWithServiceText(loadError)} onRetry={() => setAttempt((n) => n + 1)} />
      </div>
    );
  if (!detail || !card)
    return (
      <div className="pv-case">
        {bar}
        <Loader size="sm" aria-label="Loading the case" />
      </div>
    );

  const who = [ageSexText(detail.age ?? row?.age, detail.sex ?? row?.sex), detail.country ?? row?.country ?? ''].filter(Boolean).join(' · ');
  const link = sourceLink(detail.source ?? row?.source);
  const sourceTitle = detail.source?.title ?? detail.title ?? row?.article_title ?? '';
  const citeKey = cite?.field ?? null;
  const show = (field: string) => setCite({ paperId: detail.id, field, status: '', seq: Date.now() });
  const systemStatus = queue === 'to_report' ? 'report' : queue === 'not_reportable' ? 'not_case' : 'todo';
  const obligations = detail.obligations ?? [];

  return (
    <div className="pv-case" data-testid="pv-case">
      {bar}
      <div className="pv-case__columns">
        <div className="pv-case__left">
          <Card>
            <h2 className="pv-case__label">{detail.label ?? row?.label ?? 'Case'}</h2>
            <div className="pv-case__pills">
              {queue && (
                <Tooltip label={definition(effective.status)} withArrow multiline w={260}>
                  <StatusPill tone={STATUS_TONES[effective.status] ?? 'neu'}>{statusText(effective.status, effective.decidedBy, review.by_name)}</StatusPill>
                </Tooltip>
              )}
              {detail.retracted && <StatusPill tone="bad">Retracted</StatusPill>}
            </div>
            {who && <div className="pv-case__dim">{who}</div>}
            <div className="pv-case__source">
              <span className="pv-case__clamp">{sourceTitle}</span>
              {link && (
                <>
                  {' · '}
                  <a href={link.href} target="_blank" rel="noopener noreferrer">
                    {link.text}
                  </a>
                </>
              )}
            </div>
          </Card>

          <CaseDecision
            bySystem={bySystem && !changing}
            status={effective.status}
            systemStatus={systemStatus}
            review={review}
            readOnly={readOnly}
            saveState={saveState}
            noteShown={noteShown}
            typed={typed}
            onTyped={setTyped}
            onChange={() => setChanging(true)}
            save={save}
          />

          {queue && (
            <Card title={queue === 'needs_review' ? 'Why it needs your review' : 'Why the system decided this'}>
              <p className="pv-case__line">{decisionReason(queue, card.reasonLabel)}</p>
              {badges.length > 0 && (
                <div className="pv-case__pills">
                  {badges.map((badge, i) => (
                    <Tooltip key={i} label={badge.hint} withArrow multiline w={280}>
                      <StatusPill tone={badge.tone} className={badge.overdue ? 'pv-overdue' : undefined}>
                        {badge.overdue ? `Overdue · ${badge.text}` : badge.text}
                      </StatusPill>
                    </Tooltip>
                  ))}
                </div>
              )}
            </Card>
          )}

          {detail.of_interest && (
            <Card title="Your standard">
              <div className="pv-case__row">
                Meets your standard: <StatusPill tone={INTEREST[detail.of_interest]?.tone ?? 'neu'}>{INTEREST[detail.of_interest]?.text ?? detail.of_interest}</StatusPill>
              </div>
              {detail.of_interest_reason && <p className="pv-case__dim">{detail.of_interest_reason}</p>}
            </Card>
          )}

          {queue && queue !== 'not_reportable' && (
            <CaseReporting patientId={patientId} patientKey={detail.patient_key} obligations={obligations} containsPhi={containsPhi} token={() => tokenRef.current()} />
          )}

          <CaseFindings detail={detail} card={card} citeKey={citeKey} onShow={show} />
        </div>

        <aside className="pv-case__right" aria-label="Source article">
          <PvSourceArticle detail={detail} cite={cite} pdfRestriction={pdfRestriction} />
        </aside>
      </div>
    </div>
  );
}
