// What a row of the monitor list says: the line under the name and the status pill.
import type { StatusTone } from '../../../../shell/kit/components/StatusPill/StatusPill';
import { isMonitorDue, monitorTitle, scheduleText, searchSummary, sourceListText, type MonitorRecord } from '../../monitor-wording';

export const LIST_LOAD_FAILED = 'We could not load your monitors.';

/** The dimmed line under a monitor's name. */
export function monitorLine(monitor: MonitorRecord): string {
  if (monitor.kind === 'competitor') return `Competitor: ${monitorTitle(monitor)}`;
  return [searchSummary(monitor), sourceListText(monitor.sources), scheduleText(monitor)].filter((part) => part !== '').join(' · ');
}

export function listStatus(monitor: MonitorRecord, now: number = Date.now()): { label: string; tone: StatusTone } {
  if (isMonitorDue(monitor, now)) return { label: 'Due', tone: 'warn' };
  return monitor.status === 'paused' ? { label: 'Paused', tone: 'neu' } : { label: 'Active', tone: 'ok' };
}

/** Which view the query asks for, in the order the tab decides it. */
export type TabView = { kind: 'new' } | { kind: 'edit'; id: string } | { kind: 'page'; id: string } | { kind: 'list' };

export function tabView(monitor: string | null, edit: string | null): TabView {
  if (monitor === 'new') return { kind: 'new' };
  if (edit && !monitor) return { kind: 'edit', id: edit };
  if (monitor) return { kind: 'page', id: monitor };
  return { kind: 'list' };
}
