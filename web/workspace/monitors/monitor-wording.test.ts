import { describe, expect, it } from 'vitest';

import { formatDay, isMonitorDue, lastRunText, monitorTitle, nextRunText, parseServerTime, type MonitorRecord } from './monitor-wording';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const monitor = (fields: Partial<MonitorRecord>): MonitorRecord => ({ id: 'm', status: 'active', schedule: 'automatic', ...fields });

describe('times', () => {
  it('reads a time without a zone, and a bare date, as UTC', () => {
    expect(parseServerTime('2026-03-05T10:00:00')).toBe(Date.parse('2026-03-05T10:00:00Z'));
    expect(parseServerTime('2026-03-05T10:00:00+0200')).toBe(Date.parse('2026-03-05T08:00:00Z'));
    expect(formatDay('2026-03-05', NOW)).toBe('Mar 5');
    expect(formatDay('2025-12-31T23:30:00-02:00', NOW)).toBe('Jan 1');
    expect(formatDay('2025-03-05', NOW)).toBe('Mar 5, 2025');
    expect(formatDay(null, NOW)).toBe('Not yet');
  });
});

describe('monitor lines', () => {
  it.each<[string, Partial<MonitorRecord>, boolean, string]>([
    ['a paused monitor past its time', { status: 'paused', schedule: 'reminder', next_run_at: '2026-03-01T00:00:00' }, false, 'Paused'],
    ['a reminder with due false', { schedule: 'reminder', due: false, next_run_at: '2026-03-01T00:00:00' }, false, 'Due'],
    ['a reminder past its time', { schedule: 'reminder', next_run_at: '2026-03-10T11:00:00' }, true, 'Due'],
    ['a reminder marked due early', { schedule: 'reminder', due: true, next_run_at: '2026-03-12T00:00:00Z' }, true, 'Reminder Mar 12'],
    ['an automatic monitor past its time', { next_run_at: '2026-03-10T11:00:00Z' }, false, 'Due now'],
    ['an automatic monitor ahead', { next_run_at: '2026-03-17T06:00:00Z' }, false, 'Next run Mar 17'],
    ['no time', {}, false, 'Not scheduled'],
  ])('%s', (_name, fields, due, next) => {
    expect(isMonitorDue(monitor(fields), NOW)).toBe(due);
    expect(nextRunText(monitor(fields), NOW)).toBe(next);
  });

  it.each<[Partial<MonitorRecord>, string]>([
    [{}, 'No runs yet'],
    [{ last_window_end: '2026-03-03', last_run_status: 'running' }, 'Running now'],
    [{ last_run_at: '2026-03-03T09:00:00Z', last_run_status: 'failed' }, 'Mar 3 · Did not finish'],
    [{ last_run_at: '2026-03-03T09:00:00Z' }, 'Mar 3'],
    [{ last_run_at: '2026-03-03T09:00:00Z', last_run_cases: 1 }, 'Mar 3 · 1 case'],
    [{ last_run_at: '2026-03-03T09:00:00Z', last_run_cases: 0 }, 'Mar 3 · 0 cases'],
    [{ last_run_at: '2026-03-03T09:00:00Z', last_run_cases: 1234, last_run_to_review: 5 }, 'Mar 3 · 1,234 cases, 5 to review'],
  ])('last run of %j reads %j', (fields, text) => {
    expect(lastRunText(monitor(fields), NOW)).toBe(text);
  });

  it.each<[Partial<MonitorRecord>, string]>([
    [{ kind: 'drug', drug: 'Adalimumab' }, 'Adalimumab'],
    [{ kind: 'drug', drug: '' }, 'Drug'],
    [{ kind: 'competitor', trial_watch: { sponsor: 'Acme', condition: ' ', intervention: 'CAR-T', other_terms: null } }, 'Acme · CAR-T'],
    [{ kind: 'competitor', trial_watch: null }, 'Trials'],
  ])('title of %j is %j', (fields, title) => {
    expect(monitorTitle(monitor(fields))).toBe(title);
  });
});
