import { describe, expect, it } from 'vitest';

import type { Monitor, MonitorRun } from '../monitor-records';
import { activityLine, anyRunActive, retractionEntries, searchRows, stateLine } from './page-model';

const run = (fields: Partial<MonitorRun> = {}): MonitorRun => ({ id: 'r1', status: 'complete', window_start: '2026-03-01', window_end: '2026-03-08', ...fields });
const NOW = Date.parse('2026-03-10T12:00:00Z');

describe('the activity line', () => {
  it.each([
    ['a queued run', [run({ status: 'running', progress: { stage: 'queued', total: 0, done: 0 } })], false, 'Running now · getting ready'],
    ['fetching', [run({ status: 'running', progress: { stage: 'fetching', total: 50, done: 0 } })], false, 'Running now · getting the full texts'],
    ['more done than total', [run({ status: 'running', progress: { stage: 'extracting', total: 100, done: 120 } })], false, 'Running now · reading 100 of 100 papers'],
    ['no progress but a job', [run({ status: 'running', job_id: 'j' })], false, 'Running now · reading the papers'],
    ['no progress, no job', [run({ status: 'running' })], false, 'Running now · searching for new papers'],
    ['a run being started', [run()], true, 'Starting a run'],
    ['one added paper', [run({ outcomes: { processing: 1 } })], false, 'Reading 1 paper you added'],
    ['nothing at work', [run()], false, null],
  ])('%s', (_name, runs, starting, line) => {
    expect(activityLine(runs, starting, false)).toBe(line);
  });

  it('a run reading added papers counts as active', () => {
    expect(anyRunActive([run({ outcomes: { processing: 2 } })])).toBe(true);
    expect(anyRunActive([run({ outcomes: { processing: 0 } })])).toBe(false);
  });
});

describe('the state line', () => {
  const monitor = { id: 'm', status: 'active', schedule: 'automatic', next_run_at: '2026-03-14T06:00:00' } as Monitor;
  it.each([
    ['paused with a reason', { ...monitor, status: 'paused', pause_reason: 'Out of credits.', next_run_at: '2026-03-01' }, [run()], 'Out of credits. · Runs every week'],
    ['paused without one', { ...monitor, status: 'paused' }, [], 'It will not check until you resume it. · Runs every week'],
    ['next run to come', monitor, [run()], 'Last search: Mar 1 – Mar 8 · next Mar 14 · Runs every week'],
    ['due now, no search', { ...monitor, next_run_at: '2026-03-09', schedule: 'reminder' }, [], 'No search yet · due now · Reminds you weekly'],
  ])('%s', (_name, m, runs, line) => {
    expect(stateLine(m as Monitor, runs, NOW)).toBe(line);
  });
});

describe('what we search', () => {
  it('two searches sending different PubMed text give two PubMed rows, the name on the first only', () => {
    const monitor = {
      id: 'm',
      sources: ['pubmed', 'crossref', 'clinicaltrials'],
      searches: [
        { id: 'a', terms: 'x' },
        { id: 'b', terms: 'y' },
      ],
    } as Monitor;
    const runs = [run({ counts: { trial_changes: 1 }, search: { by_source: { pubmed: 7, crossref: 3 }, by_search: { b: 4 } } })];
    const rows = searchRows(monitor, runs, {
      pubmed: [
        { search_id: 'a', query: 'x pm' },
        { search_id: 'b', query: 'y pm' },
      ],
      crossref: '',
      clinicaltrials: 'spons=Acme',
    });
    expect(rows.map((r) => [r.name, r.search, r.query, r.found])).toEqual([
      ['PubMed', 'Search 1', 'x pm', '7'],
      [null, 'Search 2', 'y pm', '4'],
      ['Crossref', '', null, '3'],
      ['ClinicalTrials.gov', '', 'spons=Acme', '1 trial change'],
    ]);
  });
});

describe('retraction entries', () => {
  it('take the title, kind and notice from the fallbacks, never guessed', () => {
    const [e] = retractionEntries([{ id: 'x', pmid: '123', retraction: { type: 'withdrawal', doi: '10.1/n' } }]);
    expect(e).toMatchObject({ title: 'PMID 123', kind: 'withdrawal', noticeDoi: '10.1/n', identifier: { type: 'pmid', value: '123' }, guessed: false });
  });
});
