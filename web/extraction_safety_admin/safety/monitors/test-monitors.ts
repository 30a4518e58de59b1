// Monitor records for the monitor views' tests.
import type { Monitor, MonitorDetail, MonitorRun } from './monitor-records';

export const DRUG_ID = '7c1d2e3f-0000-4000-8000-0000000000a1';
export const WATCH_ID = '7c1d2e3f-0000-4000-8000-0000000000a2';

export const drugMonitor = (fields: Partial<Monitor> = {}): Monitor => ({
  id: DRUG_ID,
  name: 'Adalimumab literature',
  kind: 'drug',
  drug: 'Adalimumab',
  sources: ['pubmed', 'crossref'],
  searches: [{ id: 's1', terms: 'adalimumab AND rash', sources: null, per_source: {} }],
  trial_watch: { enabled: false },
  schedule: 'automatic',
  status: 'active',
  next_run_at: '2099-01-01T00:00:00Z',
  last_run_at: '2026-03-08T06:00:00Z',
  last_window_end: '2026-03-08',
  last_run_status: 'complete',
  last_run_cases: 2,
  last_run_to_review: 1,
  start_date: '2026-01-01',
  settings: { markets: ['EU'] },
  ...fields,
});

export const watchMonitor = (fields: Partial<Monitor> = {}): Monitor => ({
  id: WATCH_ID,
  name: 'Oncology trials watch',
  kind: 'competitor',
  drug: null,
  sources: ['clinicaltrials'],
  searches: [],
  trial_watch: { enabled: true, sponsor: 'Northwind', condition: 'Melanoma' },
  schedule: 'reminder',
  status: 'active',
  next_run_at: '2099-01-01T00:00:00Z',
  last_run_at: null,
  last_window_end: null,
  ...fields,
});

export const aRun = (fields: Partial<MonitorRun> = {}): MonitorRun => ({
  id: 'run-1',
  status: 'complete',
  window_start: '2026-03-01',
  window_end: '2026-03-08',
  started_at: '2026-03-08T06:00:00Z',
  counts: { found: 3 },
  outcomes: { no_adverse_event: 3 },
  ...fields,
});

export const detailOf = (monitor: Monitor, runs: MonitorRun[] = [], extra: Partial<MonitorDetail> = {}): MonitorDetail => ({
  monitor,
  runs,
  next_queries: { pubmed: 'adalimumab AND rash', crossref: 'adalimumab rash' },
  retractions: [],
  trial_changes: [],
  ...extra,
});
