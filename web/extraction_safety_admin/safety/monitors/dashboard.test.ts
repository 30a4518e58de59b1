import { describe, expect, it, vi } from 'vitest';

import { dashboardMonitors } from './dashboard';
import { listMonitors } from './monitor-calls';
import type { MonitorRecord } from '../monitor-wording';

vi.mock('./monitor-calls', () => ({ listMonitors: vi.fn() }));

const NOW = Date.parse('2026-03-10T12:00:00Z');

describe('weekly monitors on the projects dashboard', () => {
  it.each<[string, MonitorRecord, { name: string; meta: RegExp; tone: string; label: string }]>([
    [
      'a paused monitor without a name is named by its drug and shows no next run',
      { id: 'a', name: '', kind: 'drug', drug: 'Metformin', status: 'paused' },
      { name: 'Metformin', meta: /^Metformin · No runs yet$/, tone: 'idle', label: 'Paused' },
    ],
    [
      'a failed last run outranks a due reminder',
      {
        id: 'b',
        name: 'Statins weekly',
        kind: 'drug',
        drug: 'Atorvastatin',
        status: 'active',
        schedule: 'reminder',
        due: true,
        next_run_at: '2026-03-09T00:00:00Z',
        last_run_at: '2026-03-03T10:00:00Z',
        last_run_status: 'failed',
      },
      { name: 'Statins weekly', meta: /^Atorvastatin · Due · Last .+ · Did not finish$/, tone: 'failed', label: 'Last run failed' },
    ],
    [
      'a running monitor reads "Running now" without "Last"',
      { id: 'c', kind: 'drug', drug: 'Insulin', status: 'active', last_run_at: '2026-03-10T11:00:00Z', last_run_status: 'running' },
      { name: 'Insulin', meta: /^Insulin · Not scheduled · Running now$/, tone: 'running', label: 'Running' },
    ],
  ])('%s', async (_, monitor, expected) => {
    vi.mocked(listMonitors).mockResolvedValueOnce([monitor]);
    const [row] = await dashboardMonitors.list('token-1');
    expect(listMonitors).toHaveBeenLastCalledWith('token-1');
    expect(row?.id).toBe(monitor.id);
    expect(row?.name).toBe(expected.name);
    expect(row?.meta(NOW)).toMatch(expected.meta);
    expect(row?.status(NOW)).toMatchObject({ tone: expected.tone, label: expected.label });
  });
});
