// One monitor's page: its state and next run with Run now, pause, edit, delete and reports; the
// exact search each source gets next; the papers to retrieve; the weekly log; retractions and the
// history. Reloads every few seconds only while a run is at work.
import { Button, Group, Loader, Modal, Text, Tooltip } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';

import { saveDownload } from '../../../../shell/kit/desktop/downloads';
import { LoadFailed, reasonWithServiceText } from '../../../../shell/kit/components/LoadFailed';
import { bus } from '../../../../shell/kit/events/event-dispatcher';
import { notifyError, notifySuccess } from '../../../../shell/kit/notices/notify';
import { useSession } from '../../../../shell/kit/session/SessionProvider';
import { StatusPill } from '../../../../shell/kit/components/StatusPill';
import type { Download } from '../../../../shell/kit/api/methods';
import { formatDay, monitorTitle, searchSummary, type PaperRecord } from '../../monitor-wording';
import { RetractionBanner, RetractionList } from '../../../../workspace';
import { deleteMonitor, downloadMonitorReport, downloadMonitorRunReport, getMonitor, runMonitor, updateMonitor } from '../../pv-model';
import { hasReport, type MonitorDetail, type MonitorRun } from '../monitor-records';
import { PapersToRetrieve, retrievalRefreshKey } from '../retrieval';
import { AddFileDialog } from '../run_log/AddFileDialog';
import { MonitorHistory } from '../run_log/MonitorHistory';
import { WeeklyLog } from '../run_log/WeeklyLog';
import { ICONS, MonitorCard } from '../card/MonitorCard';
import {
  activityLine,
  anyRunActive,
  CHANGE_FAILED,
  DELETE_FAILED,
  LOAD_FAILED,
  pageStatus,
  RELOAD_MS,
  REPORT_FAILED,
  retractionEntries,
  RUN_FAILED,
  searchRows,
  stateLine,
} from './page-model';
import { SearchRowsTable } from './SearchRowsTable';

export interface MonitorPageProps {
  monitorId: string;
  onBack: () => void;
  onEdit: () => void;
  onOpenRun: (jobId: string) => void;
  /** Tells the tab to refresh its list. */
  onChanged: () => void;
}

const RELOAD_EVENTS = ['job_complete', 'job_failed', 'monitor_run_finished'] as const;
const DELETE_SENTENCE = 'Its runs stay in your projects. It will not check again.';

export function MonitorPage({ monitorId, onBack, onEdit, onOpenRun, onChanged }: MonitorPageProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [detail, setDetail] = useState<MonitorDetail | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [openRuns, setOpenRuns] = useState<Set<string> | null>(null);
  const [uploading, setUploading] = useState<PaperRecord | null>(null);
  const [checking, setChecking] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const seq = useRef(0);
  const alive = useRef(true);

  const load = useCallback(async () => {
    const mine = (seq.current += 1);
    try {
      const answer = await getMonitor(await tokenRef.current(), monitorId);
      if (!alive.current || seq.current !== mine) return;
      setDetail(answer);
      setError(null);
    } catch (e) {
      if (alive.current && seq.current === mine) setError(e ?? new Error('no answer'));
    }
  }, [monitorId]);

  useEffect(() => {
    alive.current = true;
    void load();
    const reload = () => void load();
    for (const name of RELOAD_EVENTS) bus().on(name, reload);
    return () => {
      alive.current = false;
      for (const name of RELOAD_EVENTS) bus().off(name, reload);
    };
  }, [load]);

  const runs = detail?.runs ?? [];
  const active = anyRunActive(runs);
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => void load(), RELOAD_MS);
    return () => clearInterval(timer);
  }, [active, load]);

  const act = async (key: string, work: (token: string) => Promise<unknown>, fallback: string) => {
    setBusy(key);
    try {
      await work(await tokenRef.current());
      await load();
      onChanged();
    } catch (e) {
      notifyError('Monitors', e, fallback);
    } finally {
      if (alive.current) setBusy(null);
    }
  };

  const report = async (key: string, fetchReport: (token: string) => Promise<Download>) => {
    setBusy(key);
    try {
      const { blob, filename } = await fetchReport(await tokenRef.current());
      await saveDownload(blob, filename || 'weekly-report.pdf');
      notifySuccess('Download started', 'Your report is downloading.');
    } catch (e) {
      notifyError('Report', e, REPORT_FAILED);
    } finally {
      if (alive.current) setBusy(null);
    }
  };

  const remove = async () => {
    setBusy('delete');
    try {
      await deleteMonitor(await tokenRef.current(), monitorId);
      setConfirming(false);
      onChanged();
      onBack();
    } catch (e) {
      notifyError('Monitors', e, DELETE_FAILED);
      if (alive.current) setBusy(null);
    }
  };

  const back = (
    <Button variant="subtle" className="mon-back" onClick={onBack} leftSection={<span aria-hidden="true">←</span>}>
      Monitors
    </Button>
  );

  if (!detail) {
    return (
      <div className="mon-page">
        {back}
        {error !== null ? (
          <LoadFailed title={LOAD_FAILED} error={error} reason={reasonWithServiceText(error)} onRetry={load} />
        ) : (
          <Loader size="sm" aria-label="Loading" className="mon-loading" />
        )}
      </div>
    );
  }

  const { monitor } = detail;
  const paused = monitor.status === 'paused';
  const status = pageStatus(monitor);
  const activity = activityLine(runs, busy === 'run', checking);
  const trialWatch = monitor.kind === 'competitor';
  const retractions = retractionEntries(detail.retractions);
  const runHint = paused ? 'Resume this monitor to run it.' : active ? 'A run is in progress.' : null;
  const rows = searchRows(monitor, runs, detail.next_queries);

  return (
    <div className="mon-page">
      <header className="mon-page__head">
        <div className="mon-page__titles">
          {back}
          <div className="mon-page__title-row">
            <h2 className="mon-heading">{monitor.name || monitorTitle(monitor)}</h2>
            <StatusPill tone={status.tone}>{status.label}</StatusPill>
          </div>
          <Text className="mon-dim">{stateLine(monitor, runs)}</Text>
          {activity ? (
            <div className="mon-activity" role="status" aria-live="polite">
              <Loader size={14} aria-hidden="true" />
              <span>{activity}</span>
            </div>
          ) : null}
          {error !== null ? <LoadFailed title={LOAD_FAILED} error={error} reason={reasonWithServiceText(error)} stale onRetry={load} /> : null}
        </div>
        <Group gap={8} className="mon-page__actions">
          <Tooltip label={runHint} disabled={runHint === null}>
            <span>
              <Button disabled={runHint !== null} loading={busy === 'run'} onClick={() => void act('run', (t) => runMonitor(t, monitorId), RUN_FAILED)}>
                Run now
              </Button>
            </span>
          </Tooltip>
          {runs.some(hasReport) ? (
            <Button variant="outline" loading={busy === 'latest'} onClick={() => void report('latest', (t) => downloadMonitorReport(t, monitorId))}>
              Latest report
            </Button>
          ) : null}
          <Button variant="outline" onClick={onEdit}>
            Edit
          </Button>
          <Button
            variant="outline"
            loading={busy === 'status'}
            onClick={() => void act('status', (t) => updateMonitor(t, monitorId, { status: paused ? 'active' : 'paused' }), CHANGE_FAILED)}
          >
            {paused ? 'Resume' : 'Pause'}
          </Button>
        </Group>
      </header>
      {runHint ? <span className="mon-sr">{runHint}</span> : null}

      {retractions.length > 0 ? (
        <RetractionBanner kinds={retractions.map((r) => r.kind)} noun="paper" hint="Cases from these papers are marked retracted." targetId="mon-retraction-list" />
      ) : null}

      <MonitorCard
        title="What we search"
        icon={[...ICONS.search]}
        description={trialWatch ? 'The trials this monitor watches.' : 'The exact search each source gets on the next run.'}
      >
        <p className="mon-search-line">
          {trialWatch ? `Watching trials: ${monitorTitle(monitor)}` : `Search: ${searchSummary(monitor)}${monitor.start_date ? ` · since ${formatDay(monitor.start_date)}` : ''}`}
        </p>
        <SearchRowsTable rows={rows} />
        <p className="mon-dim mon-note">The dates cover the next run: from the last search to the day it runs.</p>
      </MonitorCard>

      <PapersToRetrieve
        monitorId={monitorId}
        monitor={monitor}
        refreshKey={retrievalRefreshKey(runs)}
        onChecking={setChecking}
        onChanged={() => {
          void load();
          onChanged();
        }}
      />

      <WeeklyLog
        monitorId={monitorId}
        detail={detail}
        openRuns={openRuns}
        onOpenRunsChange={setOpenRuns}
        onOpenRun={onOpenRun}
        onReport={(run: MonitorRun) => void report(`report:${run.id}`, (t) => downloadMonitorRunReport(t, monitorId, run.id))}
        busy={busy}
        onUpload={setUploading}
      />

      <MonitorCard
        title="Retractions"
        foldId="mon-retractions"
        open={retractions.length > 0}
        count={retractions.length}
        description="Papers that were retracted, withdrawn or flagged."
      >
        {retractions.length === 0 ? <p className="mon-dim">No retractions.</p> : <RetractionList id="mon-retraction-list" entries={retractions} />}
      </MonitorCard>

      <MonitorHistory detail={detail} />

      <div className="mon-danger">
        <div>
          <h3>Delete this monitor</h3>
          <p>{DELETE_SENTENCE}</p>
        </div>
        <Button color="red" variant="outline" onClick={() => setConfirming(true)}>
          Delete monitor
        </Button>
      </div>

      <Modal opened={confirming} onClose={() => setConfirming(false)} title="Delete this monitor?" centered>
        <Text size="sm">{DELETE_SENTENCE}</Text>
        <Group justify="flex-end" mt="lg">
          <Button variant="outline" onClick={() => setConfirming(false)} disabled={busy === 'delete'}>
            Keep it
          </Button>
          <Button color="red" loading={busy === 'delete'} onClick={() => void remove()}>
            Delete
          </Button>
        </Group>
      </Modal>

      <AddFileDialog
        monitorId={monitorId}
        paper={uploading}
        onClose={() => setUploading(null)}
        onAdded={() => {
          setUploading(null);
          void load();
          onChanged();
        }}
      />
    </div>
  );
}
