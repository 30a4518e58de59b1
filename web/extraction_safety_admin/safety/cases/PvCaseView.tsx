// One case of a check and the reviewer's decision on it: the case explained on the left, the
// source article with every cited quote on the right; J, K and Escape walk the queue.
import { Button, Kbd, Loader, Table, Textarea, Tooltip } from '@mantine/core';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { LoadFailed, reasonWithServiceText } from '../../../shell/kit/components/LoadFailed';
import { notifyError } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { fileSlug } from '../../../shell/kit/components/export-csv';
import { StatusPill, type StatusTone } from '../../../shell/kit/components/StatusPill';
import { EvidenceViewer, type CiteRequest, type ExtractionPaper } from '../../../shell/kit/evidence';
// The viewer's own look lives with the extraction report's styles.
import {
  answerLabel,
  articlePdfUrl,
  caseCard,
  downloadCiomsDraft,
  evidenceLabels,
  evidenceModel,
  getArticlePassages,
  getCaseDetail,
  REVIEW_STATUSES,
  saveCaseReview,
  statusText,
  type PvCaseDetail,
  type QueueKey,
  type ReviewStatus,
} from '../pv-model';
import { ResultsFold } from '../ResultsFold';
import {
  ageSexText,
  BLANK_REVIEW,
  caseFromService,
  caseKey,
  deadlineBadges,
  decisionReason,
  drugSuspected,
  effectiveStatus,
  nextDecision,
  obligationCheck,
  obligationDueLine,
  SaveChain,
  sourceLink,
  type CaseReview,
  type CaseRow,
  type Obligation,
} from './case-model';
import { runDownload } from './run-download';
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

type Detail = PvCaseDetail & Partial<CaseRow> & { obligations?: Obligation[] | null; of_interest_reason?: string | null; retracted?: boolean | null; title?: string | null };

const DECISIONS: ReadonlyArray<{ key: ReviewStatus; label: string }> = [
  { key: 'report', label: 'Reportable' },
  { key: 'not_case', label: 'Not a case' },
  { key: 'follow_up', label: 'Needs follow-up' },
];

export const STATUS_TONES: Readonly<Record<string, StatusTone>> = { todo: 'neu', report: 'info', not_case: 'neu', follow_up: 'warn' };
const INTEREST: Readonly<Record<string, { text: string; tone: StatusTone }>> = {
  yes: { text: 'Yes', tone: 'info' },
  no: { text: 'No', tone: 'neu' },
  unknown: { text: 'Unknown', tone: 'neu' },
  review: { text: 'Needs review', tone: 'warn' },
};
const definition = (status: string) => REVIEW_STATUSES.find((s) => s.key === status)?.definition ?? '';
const answerTone = (answer: string, yes: StatusTone = 'info'): StatusTone => (answer === 'yes' ? yes : answer === 'review' ? 'warn' : 'neu');

function NotVerbatim() {
  return (
    <Tooltip label="The quote was not found word for word in the paper." withArrow>
      <StatusPill tone="warn">Not verbatim</StatusPill>
    </Tooltip>
  );
}

function Card({ title, corner, children }: { title?: string; corner?: ReactNode; children: ReactNode }) {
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

export function PvCaseView(props: PvCaseViewProps) {
  const { patientId, row, position, pdfRestriction, readOnly, containsPhi, today, onBack, onPrevious, onNext } = props;
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const live = useRef(props);
  live.current = props;
  const [detail, setDetail] = useState<Detail | null>(null);
  const [loadError, setLoadError] = useState<unknown>(null);
  // Moved on by "Try again": the same case once more.
  const [attempt, setAttempt] = useState(0);
  const [cite, setCite] = useState<CiteRequest | null>(null);
  const [saved, setSaved] = useState<CaseReview | null>(null);
  const [typed, setTyped] = useState<string | null>(null);
  const [saveState, setSaveState] = useState<'idle' | 'saving' | 'saved'>('idle');
  const [changing, setChanging] = useState(false);
  const [ciomsBusy, setCiomsBusy] = useState(false);
  const chain = useRef(new SaveChain());

  useEffect(() => {
    let on = true;
    void (async () => {
      try {
        const value = (caseFromService(await getCaseDetail(await tokenRef.current(), patientId)) ?? { id: patientId }) as Detail;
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
  const suspected = drugSuspected(detail.events);
  const citeKey = cite?.field ?? null;
  const show = (field: string) => setCite({ paperId: detail.id, field, status: '', seq: Date.now() });
  const clickable = (field: string, name: string) => ({
    tabIndex: 0,
    role: 'button',
    'aria-label': `Show the quote for ${name}`,
    className: citeKey === field ? 'pv-case__cite pv-case__cite--active' : 'pv-case__cite',
    onClick: () => show(field),
    onKeyDown: (event: React.KeyboardEvent) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      show(field);
    },
  });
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

          {bySystem && !changing ? (
            <Card title="Decision">
              <p className="pv-case__line">{statusText(effective.status, 'system')}</p>
              {!readOnly && (
                <Button variant="outline" size="xs" onClick={() => setChanging(true)}>
                  Change decision
                </Button>
              )}
            </Card>
          ) : (
            <Card
              title="Your decision"
              corner={saveState === 'saving' ? <span className="pv-case__dim">Saving…</span> : saveState === 'saved' ? <span className="pv-case__saved">✓ Saved</span> : null}
            >
              {systemStatus !== 'todo' && <p className="pv-case__small">The system marked this {REVIEW_STATUSES.find((s) => s.key === systemStatus)?.label}.</p>}
              <div className="pv-case__decisions" role="group" aria-label="Decision">
                {DECISIONS.map((d) => (
                  <Tooltip key={d.key} label={definition(d.key)} openDelay={400} withArrow multiline w={260}>
                    <Button
                      size="xs"
                      variant={review.status === d.key ? 'filled' : 'outline'}
                      aria-pressed={review.status === d.key}
                      disabled={readOnly}
                      onClick={() => save(nextDecision(review.status, d.key), noteShown, true)}
                    >
                      {d.label}
                    </Button>
                  </Tooltip>
                ))}
              </div>
              <Textarea
                aria-label="Note"
                placeholder="Add a note"
                autosize
                minRows={2}
                maxRows={6}
                maxLength={2000}
                disabled={readOnly}
                value={noteShown}
                onChange={(event) => setTyped(event.currentTarget.value)}
                onBlur={() => {
                  if (typed !== null && typed !== (review.note ?? '')) save(review.status, typed, false);
                }}
              />
              {review.by_name && review.status !== 'todo' && (
                <p className="pv-case__small">
                  {review.by_name}
                  {review.at ? ` · ${new Date(review.at).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' })}` : ''}
                </p>
              )}
            </Card>
          )}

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
            <section className="pv-case__card">
              <ResultsFold title="Reporting" count={obligations.length}>
                {obligations.length === 0 ? (
                  <p className="pv-case__dim">Nothing is due for this case in your markets.</p>
                ) : (
                  obligations.map((o, i) => {
                    const verified = obligationCheck(o);
                    return (
                      <div key={i} className="pv-case__obligation">
                        <div className="pv-case__row">
                          <strong>{o.label}</strong>
                          {verified && (
                            <Tooltip label={verified.hint} withArrow multiline w={260}>
                              <StatusPill tone="warn">{verified.pill}</StatusPill>
                            </Tooltip>
                          )}
                        </div>
                        <div>{obligationDueLine(o)}</div>
                        {o.basis && <div className="pv-case__small">{o.basis}</div>}
                      </div>
                    );
                  })
                )}
                <Button
                  variant="outline"
                  size="xs"
                  loading={ciomsBusy}
                  onClick={() =>
                    void runDownload(
                      async () => downloadCiomsDraft(await tokenRef.current(), patientId),
                      `cioms-draft-${fileSlug(detail.patient_key)}.pdf`,
                      containsPhi,
                      setCiomsBusy,
                    )
                  }
                >
                  Download CIOMS draft
                </Button>
                <p className="pv-case__small">Prepared from the article. Check it before you submit.</p>
              </ResultsFold>
            </section>
          )}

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
        </div>

        <aside className="pv-case__right" aria-label="Source article">
          <PvSourceArticle detail={detail} cite={cite} pdfRestriction={pdfRestriction} />
        </aside>
      </div>
    </div>
  );
}

function activePassage(detail: Detail, field: string | null): string | null {
  if (!field) return null;
  if (field.startsWith('loc:')) return field.slice(4);
  if (field.startsWith('x:')) return detail.custom?.find((c) => `x:${c.check_id}` === field)?.passage_id ?? null;
  const fact = detail.fields?.find((f) => (f.key.startsWith('f:') ? f.key : `f:${f.key}`) === field);
  if (fact) return fact.passage_id ?? null;
  return detail.events?.find((e) => e.key === field)?.passage_id ?? null;
}

function PvSourceArticle({ detail, cite, pdfRestriction }: { detail: Detail; cite: CiteRequest | null; pdfRestriction: string | null }) {
  const paper = useMemo(() => evidenceModel(detail, detail.source?.title ?? detail.title ?? null) as unknown as ExtractionPaper, [detail]);
  const labels = useMemo(() => evidenceLabels(detail), [detail]);
  if (detail.pdf_available && !pdfRestriction && detail.article_id) {
    const articleId = detail.article_id;
    return (
      <EvidenceViewer
        key={detail.id}
        papers={[paper]}
        paperId={paper.paper_id}
        fieldLabels={labels}
        cite={cite}
        fetchDocument={async () => ({ fields: paper.fields ?? undefined, highlights: paper.highlights ?? undefined })}
        pdfUrl={() => articlePdfUrl(articleId)}
        pdfRestriction=""
        hidePaperSelect
      />
    );
  }
  return (
    <div className="pv-case__text-pane">
      <p className="pv-case__small">{pdfRestriction || 'The original PDF is not available, so the cited passages are shown as text.'}</p>
      {detail.article_id && <PvPassages articleId={detail.article_id} detail={detail} active={activePassage(detail, cite?.field ?? null)} />}
    </div>
  );
}

function PvPassages({ articleId, detail, active }: { articleId: string; detail: Detail; active: string | null }) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [state, setState] = useState<{ passages: Array<{ id: string; section?: string | null; page?: number | null; text: string }> } | { error: unknown } | null>(null);
  // Moved on by "Try again": the same passages once more.
  const [attempt, setAttempt] = useState(0);
  const activeRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let on = true;
    setState(null);
    void (async () => {
      try {
        const passages = await getArticlePassages(await tokenRef.current(), articleId);
        if (on) setState({ passages: Array.isArray(passages) ? passages : [] });
      } catch (error) {
        if (on) setState({ error: error ?? new Error('no answer') });
      }
    })();
    return () => {
      on = false;
    };
  }, [articleId, attempt]);

  const wanted = useMemo(() => new Set((detail.locations ?? []).map((l) => l.passage_id)), [detail]);
  const shown = state && 'passages' in state ? state.passages.filter((p) => wanted.has(p.id)) : [];
  useEffect(() => {
    activeRef.current?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' });
  }, [active, shown.length]);

  if (!state) return <Loader size="sm" aria-label="Loading the passages" />;
  if ('error' in state) {
    return <LoadFailed title="Could not load the article text." error={state.error} reason={reasonWithServiceText(state.error)} onRetry={() => setAttempt((n) => n + 1)} />;
  }
  if (shown.length === 0) return <p className="pv-case__dim">No passages were recorded for this patient.</p>;
  return (
    <div className="pv-case__passages">
      {shown.map((p) => (
        <div key={p.id} ref={p.id === active ? activeRef : undefined} className={p.id === active ? 'pv-case__passage pv-case__passage--active' : 'pv-case__passage'}>
          <div className="pv-case__small">
            {p.id}
            {p.section ? ` · ${p.section}` : ''}
            {p.page ? ` · p.${p.page}` : ''}
          </div>
          <div>{p.text}</div>
        </div>
      ))}
    </div>
  );
}
