import { describe, expect, it } from 'vitest';

import type { Monitor, MonitorRun } from '../monitor-records';
import { historyEntries, runFilters, runSourcesText, runSummary, trialChangeText } from './run-log-model';

const run = (fields: Partial<MonitorRun> = {}): MonitorRun => ({ id: 'r1', status: 'complete', window_start: '2026-03-01', window_end: '2026-03-08', ...fields });

describe('run filters', () => {
  it.each([
    ['only 3 without full text', { no_full_text: 3 }, ['All 3', 'Needs PDF 3']],
    ['needs PDF counts both kinds', { needs_pdf: 2, no_full_text: 1, cases_found: 4 }, ['All 7', 'Cases found 4', 'Needs PDF 3']],
    ['nothing', {}, ['All 0']],
  ])('%s', (_name, outcomes, offered) => {
    expect(runFilters(outcomes).map((f) => `${f.label} ${f.count}`)).toEqual(offered);
  });
});

describe('run summaries', () => {
  it.each([
    ['running', run({ status: 'running' }), 'Searching for new papers.'],
    ['failed', run({ status: 'failed' }), 'This run did not finish. It will try again tomorrow.'],
    ['reconciled', run({ reconciliation: { text: 'Read 12 new papers.', patients: 1 } }), 'Read 12 new papers. 1 patient found.'],
    ['counted', run({ status: 'nothing_new', counts: { found: 0 } }), '0 found'],
  ])('%s', (_name, r, text) => {
    expect(runSummary(r)).toBe(text);
  });
});

describe('trial changes', () => {
  it.each([
    ['a summary', { nct_id: 'N', summary: 'Enrolment raised.' }, 'Enrolment raised.'],
    ['before 3, no after', { nct_id: 'N', kind: 'results_posted', field: 'primary_outcome', before: 3 }, 'results posted: primary outcome (3 to none)'],
    ['nothing known', { nct_id: 'N' }, 'Changed'],
  ])('%s', (_name, change, text) => {
    expect(trialChangeText(change)).toBe(text);
  });
});

describe('search history', () => {
  const monitor = {
    id: 'm',
    drug: 'Adalimumab',
    search_history: [
      { changed_at: '2026-01-01T00:00:00Z', changed_by_name: 'Dana', query: 'first' },
      { changed_at: '2026-03-04T00:00:00Z', changed_by_name: 'Dana', query: 'second' },
    ],
  } as Monitor;

  it('puts runs and search changes in time order, never the first history element', () => {
    const entries = historyEntries(monitor, [
      run({ id: 'new', started_at: '2026-03-08T06:00:00Z', status: 'running' }),
      run({ id: 'old', started_at: '2026-03-01T06:00:00Z', counts: { found: 5 }, search: { query: ' ' } }),
    ]);
    expect(entries.map((e) => (e.kind === 'run' ? e.key : e.text))).toEqual(['new', 'Search changed on Mar 4, 2026 by Dana: second', 'old']);
    const [running, , old] = entries;
    expect(running).toMatchObject({ found: null, status: 'running' });
    expect(old).toMatchObject({ found: 5, query: '"Adalimumab"' });
    expect(historyEntries({ ...monitor, search_history: monitor.search_history?.slice(0, 1) }, [])).toEqual([]);
  });

  it('names each source with its count, trials by their changes', () => {
    expect(runSourcesText(run({ counts: { trial_changes: 2 }, search: { sources: ['pubmed', 'clinicaltrials', 'crossref'], by_source: { pubmed: 1200 } } }))).toBe(
      'PubMed 1,200, ClinicalTrials.gov 2 trial changes, Crossref',
    );
  });
});
