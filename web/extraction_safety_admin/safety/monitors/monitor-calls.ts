// The weekly monitors the dashboard lists.
import { apiGet } from '../../../shell/kit/api/client';
import type { MonitorRecord } from '../monitor-wording';

export async function listMonitors(token: string): Promise<MonitorRecord[]> {
  const answer = await apiGet<unknown>('pv/monitors', token);
  if (Array.isArray(answer)) return answer as MonitorRecord[];
  const monitors = (answer as { monitors?: unknown } | null)?.monitors;
  return Array.isArray(monitors) ? (monitors as MonitorRecord[]) : [];
}
