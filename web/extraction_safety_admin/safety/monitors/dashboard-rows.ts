// The weekly monitors as the projects dashboard lists them: name, the line under it and the status.
import type { DashboardMonitor, RowStatus } from '../../../workspace';
import { listMonitors } from './monitor-calls';
import { isMonitorDue, lastRunText, monitorTitle, nextRunText, NO_RUNS_YET, RUNNING_NOW, type MonitorRecord } from '../monitor-wording';

export async function dashboardMonitorRows(token: string): Promise<DashboardMonitor[]> {
  return (await listMonitors(token)).map((monitor) => ({
    id: monitor.id,
    name: monitor.name || monitorTitle(monitor),
    meta: (now) => monitorMeta(monitor, now),
    status: (now) => monitorStatus(monitor, now),
  }));
}

function monitorStatus(monitor: MonitorRecord, now: number): RowStatus {
  if (monitor.last_run_status === 'running') return { tone: 'running', label: 'Running', progress: null };
  if (monitor.last_run_status === 'failed') return { tone: 'failed', label: 'Last run failed', progress: null };
  if (isMonitorDue(monitor, now)) return { tone: 'needs', label: 'Due', progress: null };
  return { tone: 'idle', label: monitor.status === 'paused' ? 'Paused' : 'Active', progress: null };
}

export function monitorMeta(monitor: MonitorRecord, now: number = Date.now()): string {
  const last = lastRunText(monitor, now);
  return [monitorTitle(monitor), ...(monitor.status === 'paused' ? [] : [nextRunText(monitor, now)]), last === NO_RUNS_YET || last === RUNNING_NOW ? last : `Last ${last}`].join(
    ' · ',
  );
}
