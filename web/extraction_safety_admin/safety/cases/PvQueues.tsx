// The cases of a complete check in three queues, with search, filters, sort, downloads, retry,
// an overview with the country map, and the case view; queue and case live in the URL.
import { Button, Drawer, Loader, Pagination, Select, TextInput, Tooltip } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';

import { LoadFailed, reasonWithServiceText } from '../../../shell/kit/components/LoadFailed';
import { LineIcon } from '../../../shell/kit/components/LineIcon';
import { notifyError, notifySuccess } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { fileSlug } from '../../../shell/kit/components/export-csv';
import { StatusPill } from '../../../shell/kit/components/StatusPill';
import { articleToPaper, formatDate, papersIntro } from '../monitor-wording';
import { ResultsHeader } from '../../../workspace';
import { PvPaperList } from '../papers/PvPaperRow';
import {
  downloadCasesCsv,
  downloadCheckReport,
  getLabelCounts,
  getQueueCounts,
  getRouteSummary,
  labelKey,
  labelTitles,
  listCases,
  QUEUES,
  retryFailedArticles,
  REVIEW_STATUSES,
  statusText,
  type PvCheck,
  type PvLabelCounts,
  type PvRouteSummary,
} from '../pv-model';
import { ageSexText, caseFromService, deadlineBadges, effectiveStatus, sourceLink, type CaseReview, type CaseRow } from './case-model';
import { STATUS_TONES } from './CaseCard';
import { PvCaseView } from './PvCaseView';
import { PvNilState } from './PvNilState';
import { PvProjectOverview } from './PvOverview';
import {
  checkOptions,
  countryOptions,
  currentQueue,
  filterChips,
  fullTextsWaiting,
  INTEREST_OPTIONS,
  isNil,
  localToday,
  monitorPath,
  NO_FILTERS,
  noEventArticles,
  notReadNote,
  PAGE_SIZE,
  pageCount,
  pagerText,
  SEARCH_PAUSE_MS,
  showInterest,
  specialOptions,
  unreadableCount,
  type Filters,
  type QueueCounts,
} from './queue-model';
import { runDownload } from './run-download';
import './cases.css';

type Counts = QueueCounts;

const SEARCH_ICON = ['M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14z', 'M20 20l-4-4'];

const INTEREST_PILLS: Readonly<Record<string, { text: string; tone: 'info' | 'neu' | 'warn' }>> = {
  yes: { text: 'Yes', tone: 'info' },
  no: { text: 'No', tone: 'neu' },
  unknown: { text: 'Unknown', tone: 'neu' },
  review: { text: 'Needs review', tone: 'warn' },
};

export interface PvQueuesProps {
  check: PvCheck;
  title: string;
  pdfRestriction: string | null;
  onReload: () => void;
}

const STATUS_OPTIONS = [
  { value: 'todo', label: 'Not reviewed' },
  { value: 'report', label: 'Reportable' },
  { value: 'not_case', label: 'Not a case' },
  { value: 'follow_up', label: 'Needs follow-up' },
];

export function PvQueues({ check, title, pdfRestriction, onReload }: PvQueuesProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [params, setParams] = useSearchParams();
  const [counts, setCounts] = useState<Counts | null>(null);
  const [countsError, setCountsError] = useState<unknown>(null);
  const [summary, setSummary] = useState<PvRouteSummary | null>(null);
  const [labels, setLabels] = useState<PvLabelCounts | null>(null);
  const navigate = useNavigate();
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const [filters, setFilters] = useState<Filters>(NO_FILTERS);
  const [sort, setSort] = useState<'due' | 'article'>('due');
  const [list, setList] = useState<{ key: string; rows: CaseRow[] } | { key: string; error: unknown } | null>(null);
  // Moved on by "Try again" on a failed case list: the same request once more.
  const [listTry, setListTry] = useState(0);
  const [page, setPage] = useState<{ key: string; page: number }>({ key: '', page: 1 });
  const [local, setLocal] = useState<Map<string, CaseReview>>(new Map());
  const [busy, setBusy] = useState<{ csv: boolean; report: boolean; retry: boolean }>({ csv: false, report: false, retry: false });
  const [papersOpen, setPapersOpen] = useState(false);
  const readOnly = check.access === 'viewer' || check.access === 'commenter';
  const version = `${check.n_patients ?? 0}|${check.n_positive ?? 0}`;
  const queue = currentQueue(params.get('queue'), counts);
  const patient = params.get('patient');
  const today = localToday();
  const key = JSON.stringify([check.job_id, version, queue, search, filters, sort]);

  const loadCounts = useCallback(async () => {
    try {
      const value = (await getQueueCounts(await tokenRef.current(), check.job_id)) as Counts;
      setCounts(value);
      setCountsError(null);
    } catch (error) {
      setCountsError(error ?? new Error('no answer'));
    }
  }, [check.job_id]);

  useEffect(() => {
    void loadCounts();
    let on = true;
    void (async () => {
      const token = await tokenRef.current();
      // Either failing only leaves its filter without options.
      const [labelAnswer, summaryAnswer] = await Promise.allSettled([getLabelCounts(token, check.job_id), getRouteSummary(token, check.job_id, 'valid_case')]);
      if (!on) return;
      if (labelAnswer.status === 'fulfilled') setLabels(labelAnswer.value);
      if (summaryAnswer.status === 'fulfilled') setSummary(summaryAnswer.value);
    })();
    return () => {
      on = false;
    };
  }, [loadCounts, check.job_id, version]);

  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed.trim()), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  useEffect(() => {
    if (!counts) return;
    let on = true;
    void (async () => {
      try {
        const answer = await listCases(await tokenRef.current(), check.job_id, { queue, q: search, ...filters, sort });
        const rows = (Array.isArray(answer) ? answer : []).map((r) => caseFromService(r as CaseRow)).filter((r): r is CaseRow => r !== null);
        if (on) setList({ key, rows });
      } catch (error) {
        if (on) setList({ key, error: error ?? new Error('no answer') });
      }
    })();
    return () => {
      on = false;
    };
    // The key holds every input of the request.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, counts !== null, listTry]);

  const changeParams = (change: (next: URLSearchParams) => void, push: boolean) => {
    const next = new URLSearchParams(params);
    change(next);
    setParams(next, { replace: !push });
  };
  const openPatient = (id: string, push: boolean) => changeParams((p) => p.set('patient', id), push);

  const rows = useMemo(() => {
    if (!list || list.key !== key || !('rows' in list)) return null;
    return list.rows.map((row) => {
      const review = local.get(row.id);
      if (!review) return row;
      const effective = effectiveStatus(row.queue ?? queue, review);
      return { ...row, review, effective_status: effective.status, decided_by: effective.decidedBy };
    });
  }, [list, key, local, queue]);

  const pages = pageCount(rows?.length ?? 0);
  const currentPage = Math.min(pages, page.key === key ? page.page : 1);
  const articles = check.articles ?? [];
  const noEvent = noEventArticles(articles);
  const unreadable = unreadableCount(counts, articles);
  const waiting = fullTextsWaiting(counts, check.monitor_id);
  const interest = showInterest(check.settings, counts);
  const countries = useMemo(() => countryOptions(summary?.countries), [summary]);
  const specials = useMemo(() => specialOptions(labels, labelKey), [labels]);
  const checks = useMemo(() => checkOptions(check.settings), [check.settings]);
  const names = useMemo(() => ({ labels: labels ? labelTitles(labels) : new Map<string, string>(), checks: new Map(checks.map((c) => [c.value, c.label])) }), [labels, checks]);

  const setFilter = (name: keyof Filters, value: string | null) => setFilters((f) => ({ ...f, [name]: value }));
  const chips = filterChips(filters, search, names);
  const getFullTexts = () => {
    if (check.monitor_id) void navigate(monitorPath(check.monitor_id));
  };

  const retry = async () => {
    setBusy((b) => ({ ...b, retry: true }));
    try {
      await retryFailedArticles(await tokenRef.current(), check.job_id);
      notifySuccess('Trying again', 'The papers that could not be read are running again. This costs nothing.');
      onReload();
    } catch (error) {
      notifyError('Retry', error, 'We could not retry those papers.');
    } finally {
      setBusy((b) => ({ ...b, retry: false }));
    }
  };

  if (patient) {
    const index = rows ? rows.findIndex((r) => r.id === patient) : -1;
    const row = index >= 0 && rows ? rows[index]! : null;
    const previous = rows && index > 0 ? rows[index - 1]! : null;
    const next = rows && index >= 0 && index < rows.length - 1 ? rows[index + 1]! : null;
    return (
      <PvCaseView
        key={patient}
        patientId={patient}
        row={row}
        position={row && rows ? { index, total: rows.length } : null}
        pdfRestriction={pdfRestriction}
        readOnly={readOnly}
        containsPhi={check.contains_phi === true}
        today={today}
        onBack={() => changeParams((p) => p.delete('patient'), false)}
        onPrevious={previous ? () => openPatient(previous.id, false) : null}
        onNext={next ? () => openPatient(next.id, false) : null}
        onReviewed={(review, advance) => {
          setLocal((m) => new Map(m).set(patient, review));
          void loadCounts();
          if (advance && next) openPatient(next.id, false);
        }}
        onQueue={(q) => {
          if (q !== queue) changeParams((p) => p.set('queue', q), false);
        }}
      />
    );
  }

  const header = (
    <ResultsHeader
      showTop={false}
      title={title}
      question={`Drug: ${check.drug ?? ''}${counts?.reconciliation?.period ? ` · Papers published ${counts.reconciliation.period}` : check.created_at ? ` · Read ${formatDate(check.created_at)}` : ''}`}
      status={
        counts?.overdue ? (
          <StatusPill tone="bad" className="pv-overdue">
            {counts.overdue.toLocaleString()} overdue
          </StatusPill>
        ) : undefined
      }
      actions={
        <>
          <Button
            loading={busy.report}
            onClick={() =>
              void runDownload(
                async () => downloadCheckReport(await tokenRef.current(), check.job_id),
                `${fileSlug(title)}-report.pdf`,
                check.contains_phi === true,
                (v) => setBusy((b) => ({ ...b, report: v })),
              )
            }
          >
            Download report
          </Button>
          <Button
            variant="outline"
            loading={busy.csv}
            onClick={() =>
              void runDownload(
                async () => downloadCasesCsv(await tokenRef.current(), check.job_id),
                `${fileSlug(title)}-patients.csv`,
                check.contains_phi === true,
                (v) => setBusy((b) => ({ ...b, csv: v })),
              )
            }
          >
            Export CSV
          </Button>
        </>
      }
    />
  );

  if (!counts) {
    return (
      <div className="pv-queues">
        {header}
        {countsError !== null ? (
          <LoadFailed title="Could not load the queues." error={countsError} reason={reasonWithServiceText(countsError)} onRetry={loadCounts} />
        ) : (
          <Loader size="sm" aria-label="Loading the queues" />
        )}
        {countsError !== null && unreadable > 0 && <p className="pv-queues__note">{notReadNote(unreadable)}</p>}
      </div>
    );
  }

  const papersDrawer = (
    <Drawer opened={papersOpen} onClose={() => setPapersOpen(false)} position="right" size="lg" title="Papers with no adverse event">
      {noEvent.length === 0 ? (
        <p>None.</p>
      ) : (
        <>
          <p className="pv-case__dim">{papersIntro(check.drug)}</p>
          <PvPaperList papers={noEvent.map((a) => articleToPaper(a))} />
        </>
      )}
    </Drawer>
  );

  if (isNil(counts)) {
    return (
      <div className="pv-queues">
        {header}
        <PvNilState
          reconciliation={counts.reconciliation ?? {}}
          waiting={waiting}
          unreadable={unreadable}
          readOnly={readOnly}
          retrying={busy.retry}
          hasNoEventPapers={noEvent.length > 0}
          onGetFullTexts={getFullTexts}
          onRetry={() => void retry()}
          onShowPapers={() => setPapersOpen(true)}
        />
        {papersDrawer}
      </div>
    );
  }

  const shown = rows ? rows.slice((currentPage - 1) * PAGE_SIZE, currentPage * PAGE_SIZE) : [];
  const filtered = chips.length > 0;

  return (
    <div className="pv-queues">
      {header}
      <div className="pv-queues__tabs" role="tablist" aria-label="Case queues">
        {QUEUES.map((q) => {
          const n = Number(counts[q.key] ?? 0);
          const sub =
            q.key === 'needs_review'
              ? `${(counts.reviewed?.needs_review ?? 0).toLocaleString()} of ${n.toLocaleString()} checked by a reviewer`
              : `Marked by system · ${(counts.overridden?.[q.key] ?? 0).toLocaleString()} changed by reviewers`;
          return (
            <Tooltip key={q.key} label={q.definition} w={260} multiline openDelay={300} withArrow>
              <button
                type="button"
                role="tab"
                aria-selected={q.key === queue}
                className={`pv-queues__tab pv-queues__tab--${q.key}${q.key === queue ? ' pv-queues__tab--on' : ''}`}
                onClick={() => changeParams((p) => (p.set('queue', q.key), p.delete('patient')), false)}
              >
                <span className="pv-queues__tab-label">{q.label}</span>
                <span className="pv-queues__tab-count">{n.toLocaleString()}</span>
                <span className="pv-queues__tab-text">{q.description}</span>
                <span className="pv-queues__tab-sub">{sub}</span>
              </button>
            </Tooltip>
          );
        })}
      </div>
      <div className="pv-queues__subline">
        <span>{counts.reconciliation?.text || `${(check.n_articles ?? 0).toLocaleString()} articles read.`}</span>
        {noEvent.length > 0 && (
          <Button variant="outline" size="xs" onClick={() => setPapersOpen(true)}>
            No adverse event
          </Button>
        )}
        {waiting > 0 && (
          <Button variant="outline" size="xs" onClick={getFullTexts}>
            Get full texts
          </Button>
        )}
        {unreadable > 0 && !readOnly && (
          <Button variant="outline" size="xs" loading={busy.retry} onClick={() => void retry()}>
            Retry unreadable
          </Button>
        )}
      </div>
      <div className="pv-queues__tools" style={{ ['--pv-tools' as string]: 4 + (checks.length > 0 ? 1 : 0) + (interest ? 1 : 0) }}>
        <TextInput
          aria-label="Search cases"
          placeholder="Search patient, event or article"
          leftSection={<LineIcon size={16} d={SEARCH_ICON} />}
          value={typed}
          onChange={(e) => setTyped(e.currentTarget.value)}
        />
        <Select label="Country" placeholder="Any" searchable clearable data={countries} value={filters.country} onChange={(v) => setFilter('country', v)} />
        <Select label="Special situation" placeholder="Any" clearable data={specials} value={filters.label} onChange={(v) => setFilter('label', v)} />
        {checks.length > 0 && <Select label="Check" placeholder="Any" clearable data={checks} value={filters.check} onChange={(v) => setFilter('check', v)} />}
        {interest && <Select label="Of interest" placeholder="Any" clearable data={[...INTEREST_OPTIONS]} value={filters.interest} onChange={(v) => setFilter('interest', v)} />}
        <Select label="Reviewer decision" placeholder="Any" clearable data={STATUS_OPTIONS} value={filters.status} onChange={(v) => setFilter('status', v)} />
        <Select
          label="Sort by"
          allowDeselect={false}
          data={[
            { value: 'due', label: 'Due date' },
            { value: 'article', label: 'Article' },
          ]}
          value={sort}
          onChange={(v) => setSort(v === 'article' ? 'article' : 'due')}
        />
      </div>
      {filtered && (
        <div className="pv-queues__chips">
          {chips.map((chip) => (
            <span key={chip.key} className="pv-queues__chip">
              {chip.text}
              <button
                type="button"
                aria-label={`Clear ${chip.text}`}
                onClick={() => {
                  if (chip.key === 'search') {
                    setTyped('');
                    setSearch('');
                  } else setFilter(chip.key, null);
                }}
              >
                ×
              </button>
            </span>
          ))}
          <Button
            variant="subtle"
            size="xs"
            onClick={() => {
              setFilters(NO_FILTERS);
              setTyped('');
              setSearch('');
            }}
          >
            Clear all
          </Button>
        </div>
      )}
      {list && list.key === key && 'error' in list ? (
        <LoadFailed title="Could not load the cases." error={list.error} reason={reasonWithServiceText(list.error)} onRetry={() => setListTry((n) => n + 1)} />
      ) : !rows ? (
        <Loader size="sm" aria-label="Loading the cases" />
      ) : rows.length === 0 ? (
        <div className="pv-queues__empty">
          {filtered ? (
            <>
              <p>No cases match these filters.</p>
              <Button variant="outline" size="xs" onClick={() => (setFilters(NO_FILTERS), setTyped(''), setSearch(''))}>
                Clear filters
              </Button>
            </>
          ) : (
            <p>Nothing is in {QUEUES.find((q) => q.key === queue)?.label}.</p>
          )}
        </div>
      ) : (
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
            {pages > 1 && <Pagination size="sm" total={pages} value={currentPage} onChange={(n) => setPage({ key, page: n })} aria-label="Case pages" />}
          </div>
        </>
      )}
      <div className="pv-queues__overview">
        <PvProjectOverview
          jobId={check.job_id}
          version={version}
          labels={labels}
          special={filters.label}
          country={filters.country}
          onSpecial={(key) => setFilter('label', key)}
          onCountry={(country) => setFilter('country', country)}
        />
      </div>
      {papersDrawer}
    </div>
  );
}
