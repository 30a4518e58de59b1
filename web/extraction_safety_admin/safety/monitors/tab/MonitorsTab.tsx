// The Monitors pane: the user's weekly monitors, and by the page's query the form of a new or
// changed monitor or one monitor's page. Kept current by the live run and job events.
import { Button, Loader, Pagination, Text } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';

import { LoadFailed, reasonWithServiceText } from '../../../../shell/kit/components/LoadFailed';
import { bus } from '../../../../shell/kit/events/event-dispatcher';
import { useSession } from '../../../../shell/kit/session/SessionProvider';
import { StatusPill } from '../../../../shell/kit/components/StatusPill';
import { lastRunText, nextRunText } from '../../monitor-wording';
import type { MonitorsViewProps } from '../../../../workspace';
import { MonitorForm } from '../form/MonitorForm';
import type { Monitor } from '../monitor-records';
import { MonitorPage } from '../page/MonitorPage';
import * as pvModel from '../../pv-model';
import { LIST_LOAD_FAILED, listStatus, monitorLine, tabView } from './tab-model';
import '../monitors.css';

const REFRESH_EVENTS = ['job_complete', 'job_failed', 'monitor_run_finished'] as const;
// Thousands of monitors drawn as one table take seconds; a page of them is at once.
export const MONITORS_PER_PAGE = 50;

function ListFailed({ error, stale, onRetry }: { error: unknown; stale: boolean; onRetry: () => void }) {
  return <LoadFailed title={LIST_LOAD_FAILED} error={error} reason={reasonWithServiceText(error)} stale={stale} onRetry={onRetry} />;
}

function Waiting() {
  return (
    <div className="mon-loading">
      <Loader size="sm" aria-label="Loading" />
    </div>
  );
}

export function MonitorsTab({ active, monitor, edit, onViewChange, onOpenRun }: MonitorsViewProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [list, setList] = useState<Monitor[] | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [refresh, setRefresh] = useState(0);
  const [page, setPage] = useState(1);
  const bump = useCallback(() => setRefresh((n) => n + 1), []);

  const select = useCallback((id: string | null) => onViewChange({ monitor: id, edit: null }), [onViewChange]);
  const editMonitor = useCallback((id: string) => onViewChange({ monitor: null, edit: id }), [onViewChange]);

  useEffect(() => {
    if (!active) return;
    let live = true;
    (async () => {
      try {
        const answer = await pvModel.listPvMonitors(await tokenRef.current());
        if (!live) return;
        setList(Array.isArray(answer) ? (answer as Monitor[]) : []);
        setError(null);
      } catch (e) {
        if (live) setError(e ?? new Error('no answer'));
      }
    })();
    return () => {
      live = false;
    };
  }, [active, monitor, refresh]);

  useEffect(() => {
    for (const name of REFRESH_EVENTS) bus().on(name, bump);
    return () => {
      for (const name of REFRESH_EVENTS) bus().off(name, bump);
    };
  }, [bump]);

  const view = tabView(monitor, edit);
  const pages = Math.max(1, Math.ceil((list?.length ?? 0) / MONITORS_PER_PAGE));
  // A shorter list after a refresh keeps the pager on a page that exists.
  const current = Math.min(page, pages);
  const shown = list?.slice((current - 1) * MONITORS_PER_PAGE, current * MONITORS_PER_PAGE) ?? [];

  if (view.kind === 'new') {
    return (
      <MonitorForm
        key="new"
        onCancel={() => select(null)}
        onSaved={(saved) => {
          bump();
          select(saved.id);
        }}
      />
    );
  }

  if (view.kind === 'edit') {
    if (!list) return error !== null ? <ListFailed error={error} stale={false} onRetry={bump} /> : <Waiting />;
    const found = list.find((m) => m.id === view.id);
    if (!found) {
      return (
        <div className="mon-missing">
          <Text>This monitor is no longer in your list.</Text>
          <Button variant="outline" onClick={() => select(null)}>
            Back to monitors
          </Button>
        </div>
      );
    }
    return (
      <MonitorForm
        key={found.id}
        monitor={found}
        onCancel={() => select(found.id)}
        onSaved={() => {
          bump();
          select(found.id);
        }}
      />
    );
  }

  if (view.kind === 'page') {
    return <MonitorPage key={view.id} monitorId={view.id} onBack={() => select(null)} onEdit={() => editMonitor(view.id)} onOpenRun={onOpenRun} onChanged={bump} />;
  }

  return (
    <section className="mon-list" aria-label="Your monitors">
      <div className="mon-list__head">
        <Text className="mon-list__lead">Weekly checks for new papers and trial changes.</Text>
        <Button onClick={() => select('new')}>New monitor</Button>
      </div>
      {error !== null ? <ListFailed error={error} stale={list !== null} onRetry={bump} /> : null}
      {error !== null && !list ? null : !list ? (
        <Waiting />
      ) : list.length === 0 ? (
        <div className="mon-empty">No monitors yet.</div>
      ) : (
        <>
          <div className="mon-table-wrap mon-table-wrap--list">
            <table className="mon-table mon-table--hover">
              <thead>
                <tr>
                  <th>Monitor</th>
                  <th>Status</th>
                  <th>Last run</th>
                  <th>Next run</th>
                  <th>
                    <span className="mon-sr">Actions</span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {shown.map((m) => {
                  const status = listStatus(m);
                  return (
                    <tr key={m.id} data-monitor={m.id}>
                      <td className="mon-list__name">
                        <div className="mon-list__title">{m.name || 'Untitled monitor'}</div>
                        <div className="mon-list__line">{monitorLine(m)}</div>
                      </td>
                      <td>
                        <StatusPill tone={status.tone}>{status.label}</StatusPill>
                      </td>
                      <td data-cell="last-run">{lastRunText(m)}</td>
                      <td data-cell="next-run">{nextRunText(m)}</td>
                      <td className="mon-table__action">
                        <Button size="xs" variant="outline" onClick={() => select(m.id)} aria-label={`Open ${m.name || 'monitor'}`}>
                          Open
                        </Button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          {pages > 1 ? <Pagination className="mon-list__pager" total={pages} value={current} onChange={setPage} withEdges size="sm" aria-label="Monitor pages" /> : null}
        </>
      )}
    </section>
  );
}

export default MonitorsTab;
