// The cases of a complete check in three queues, with search, filters, sort, downloads, retry,
// an overview with the country map, and the case view; queue and case live in the URL.
import { Button, Drawer, Loader, Tooltip } from '@mantine/core';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';

import { LoadFailed, reasonWithServiceText } from '../../../shell/kit/components/LoadFailed';
import { notifyError, notifySuccess } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { articleToPaper, papersIntro } from '../monitor-wording';
import { PvPaperList } from '../papers/PvPaperRow';
import { labelKey, labelTitles, QUEUES, retryFailedArticles, type PvCheck } from '../pv-model';
import type { CaseReview } from './case-model';
import { CaseTable } from './CaseTable';
import { PvCaseView } from './PvCaseView';
import { PvNilState } from './PvNilState';
import { PvProjectOverview } from './PvOverview';
import { QueueFilters } from './QueueFilters';
import { QueueHeader } from './QueueHeader';
import {
  checkOptions,
  countryOptions,
  currentQueue,
  filterChips,
  fullTextsWaiting,
  isNil,
  localToday,
  monitorPath,
  NO_FILTERS,
  noEventArticles,
  notReadNote,
  PAGE_SIZE,
  pageCount,
  SEARCH_PAUSE_MS,
  showInterest,
  specialOptions,
  unreadableCount,
  type Filters,
} from './queue-model';
import { useCaseList } from './use-case-list';
import { useQueueCounts } from './use-queue-counts';
import './cases.css';

export interface PvQueuesProps {
  check: PvCheck;
  title: string;
  pdfRestriction: string | null;
  onReload: () => void;
}

export function PvQueues({ check, title, pdfRestriction, onReload }: PvQueuesProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [params, setParams] = useSearchParams();
  const version = `${check.n_patients ?? 0}|${check.n_positive ?? 0}`;
  const { counts, countsError, summary, labels, loadCounts } = useQueueCounts(check.job_id, version);
  const navigate = useNavigate();
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const [filters, setFilters] = useState<Filters>(NO_FILTERS);
  const [sort, setSort] = useState<'due' | 'article'>('due');
  const [page, setPage] = useState<{ key: string; page: number }>({ key: '', page: 1 });
  const [local, setLocal] = useState<Map<string, CaseReview>>(new Map());
  const [busy, setBusy] = useState<{ csv: boolean; report: boolean; retry: boolean }>({ csv: false, report: false, retry: false });
  const [papersOpen, setPapersOpen] = useState(false);
  const readOnly = check.access === 'viewer' || check.access === 'commenter';
  const queue = currentQueue(params.get('queue'), counts);
  const patient = params.get('patient');
  const today = localToday();
  const key = JSON.stringify([check.job_id, version, queue, search, filters, sort]);

  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed.trim()), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  const { list, rows, retry: retryList } = useCaseList({ jobId: check.job_id, key, queue, search, filters, sort }, counts !== null, local);

  const changeParams = (change: (next: URLSearchParams) => void, push: boolean) => {
    const next = new URLSearchParams(params);
    change(next);
    setParams(next, { replace: !push });
  };
  const openPatient = (id: string, push: boolean) => changeParams((p) => p.set('patient', id), push);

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
  const clearAll = () => {
    setFilters(NO_FILTERS);
    setTyped('');
    setSearch('');
  };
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
    <QueueHeader
      check={check}
      title={title}
      counts={counts}
      token={() => tokenRef.current()}
      busy={busy}
      onBusy={(download, running) => setBusy((b) => ({ ...b, [download]: running }))}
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
      <QueueFilters
        typed={typed}
        onTyped={setTyped}
        filters={filters}
        setFilter={setFilter}
        sort={sort}
        onSort={setSort}
        countries={countries}
        specials={specials}
        checks={checks}
        interest={interest}
        chips={chips}
        onClearSearch={() => {
          setTyped('');
          setSearch('');
        }}
        onClearAll={clearAll}
      />
      {list && list.key === key && 'error' in list ? (
        <LoadFailed title="Could not load the cases." error={list.error} reason={reasonWithServiceText(list.error)} onRetry={retryList} />
      ) : !rows ? (
        <Loader size="sm" aria-label="Loading the cases" />
      ) : rows.length === 0 ? (
        <div className="pv-queues__empty">
          {filtered ? (
            <>
              <p>No cases match these filters.</p>
              <Button variant="outline" size="xs" onClick={clearAll}>
                Clear filters
              </Button>
            </>
          ) : (
            <p>Nothing is in {QUEUES.find((q) => q.key === queue)?.label}.</p>
          )}
        </div>
      ) : (
        <CaseTable
          rows={rows}
          shown={shown}
          queue={queue}
          today={today}
          interest={interest}
          openPatient={openPatient}
          currentPage={currentPage}
          pages={pages}
          onPage={(n) => setPage({ key, page: n })}
        />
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
