// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { itRefusesIdsNamingNoResource, itSendsEach, PREFIX, recordingService, T } from '../../tests/recording-service';
import * as api from './results-calls';

const servers = recordingService();

describe('the results calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    ['run records with only a decision', () => api.getRunRecords(T, 'j1', 'r2', { decision: 'include' }), 'GET', 'jobs/j1/run_history/r2/records?decision=include', null],
    ['run records with no options', () => api.getRunRecords(T, 'j1', 'r2'), 'GET', 'jobs/j1/run_history/r2/records', null],
    ['results with no options', () => api.getResults(T, 'j1'), 'GET', 'jobs/j1/results/', null],
    ['results with options', () => api.getResults(T, 'j1', { limit: 5, include_reasoning: true }), 'GET', 'jobs/j1/results/?limit=5&include_reasoning=true', null],
    ['export with both lists', () => api.exportResults(T, 'j1', { includeIds: [1, 2], excludeIds: [3] }), 'POST', 'jobs/j1/export.csv', { decision: 'all', include_ids: [1, 2] }],
    ['export with only an exclude list', () => api.exportResults(T, 'j1', { format: 'ris', excludeIds: [3] }), 'POST', 'jobs/j1/export.ris', { decision: 'all', exclude_ids: [3] }],
    ['export with no lists', () => api.exportResults(T, 'j1', { includeIds: [], excludeIds: [] }), 'GET', 'jobs/j1/export.csv?decision=all', null],
    ['full-text export ignores no exclude list', () => api.exportFullTextResults(T, 'j1', { decision: 'include' }), 'GET', 'jobs/j1/full_text_export.csv?decision=include', null],
    ['run export', () => api.exportRun(T, 'j1', 'r2'), 'GET', 'jobs/j1/run_history/r2/export.csv?decision=all', null],
    ['pin a run version', () => api.pinRunVersion(T, 'j1', 4), 'POST', 'jobs/j1/pin', { run_version: 4 }],
  ]);
});

describe('ids that name no resource', () => {
  itRefusesIdsNamingNoResource(servers, [
    ['run records (run id)', (id) => api.getRunRecords(T, 'j1', id)],
    ['export format', (id) => api.exportResults(T, 'j1', { format: id })],
  ]);
});

describe('recording an export never fails', () => {
  it.each([
    ['the token source throws', async () => Promise.reject(new Error('login_required')), 200, 0],
    ['there is no token', async () => null, 200, 0],
    ['the service answers 500', async () => 'tok', 500, 1],
  ])('when %s', async (_name, tokenSource, status, requests) => {
    servers.service.state.reply = (_req, res) => {
      res.statusCode = status;
      res.end('{"detail":"boom"}');
    };
    await expect(api.recordExport(tokenSource, 'j1', 'csv', 'results')).resolves.toBeUndefined();
    expect(servers.service.seen).toHaveLength(requests);
  });

  it('posts the format and kind', async () => {
    await api.recordExport(async () => 'tok', 'j/1', 'ris', 'results');
    expect(servers.service.seen[0]).toMatchObject({ method: 'POST', url: `${PREFIX}jobs/j%2F1/export-events` });
    expect(JSON.parse(servers.service.seen[0]!.body)).toEqual({ format: 'ris', kind: 'results' });
  });
});
