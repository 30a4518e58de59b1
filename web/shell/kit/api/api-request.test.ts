// @vitest-environment node
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import * as api from './api-request';
import { ApiError, fetchWithAuth, setApiBaseForTests } from './client';

interface Seen {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}
type Reply = (req: Seen, res: ServerResponse) => void;

/** A loopback server that records every request and answers with `reply`. */
async function recordingServer() {
  const seen: Seen[] = [];
  const state = { reply: ((_req, res) => res.end('{}')) as Reply };
  const server: Server = createServer((req, res) => {
    let body = '';
    req.setEncoding('latin1');
    req.on('data', (chunk: string) => (body += chunk));
    req.on('end', () => {
      const entry = { method: req.method ?? '', url: req.url ?? '', headers: req.headers, body };
      seen.push(entry);
      state.reply(entry, res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = (server.address() as AddressInfo).port;
  return {
    seen,
    state,
    port,
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

let service: Awaited<ReturnType<typeof recordingServer>>;
let storage: Awaited<ReturnType<typeof recordingServer>>;
const PREFIX = '/api/v1/';

beforeAll(async () => {
  service = await recordingServer();
  storage = await recordingServer();
  setApiBaseForTests(service.origin);
});

afterAll(async () => {
  setApiBaseForTests(null);
  await Promise.all([service.close(), storage.close()]);
});

afterEach(() => {
  service.seen.length = 0;
  storage.seen.length = 0;
  service.state.reply = (_req, res) => res.end('{}');
  storage.state.reply = (_req, res) => res.end();
  setApiBaseForTests(service.origin);
});

const T = 'tok';

describe('the catalogue sends each operation to its endpoint', () => {
  // [operation, call, method, path and query after /api/v1/, JSON body or null for none]
  const cases: Array<[string, () => Promise<unknown>, string, string, unknown]> = [
    ['run records with only a decision', () => api.getRunRecords(T, 'j1', 'r2', { decision: 'include' }), 'GET', 'jobs/j1/run_history/r2/records?decision=include', null],
    ['run records with no options', () => api.getRunRecords(T, 'j1', 'r2'), 'GET', 'jobs/j1/run_history/r2/records', null],
    ['results with no options', () => api.getResults(T, 'j1'), 'GET', 'jobs/j1/results/', null],
    ['results with options', () => api.getResults(T, 'j1', { limit: 5, include_reasoning: true }), 'GET', 'jobs/j1/results/?limit=5&include_reasoning=true', null],
    ['export with both lists', () => api.exportResults(T, 'j1', { includeIds: [1, 2], excludeIds: [3] }), 'POST', 'jobs/j1/export.csv', { decision: 'all', include_ids: [1, 2] }],
    ['export with only an exclude list', () => api.exportResults(T, 'j1', { format: 'ris', excludeIds: [3] }), 'POST', 'jobs/j1/export.ris', { decision: 'all', exclude_ids: [3] }],
    ['export with no lists', () => api.exportResults(T, 'j1', { includeIds: [], excludeIds: [] }), 'GET', 'jobs/j1/export.csv?decision=all', null],
    ['full-text export ignores no exclude list', () => api.exportFullTextResults(T, 'j1', { decision: 'include' }), 'GET', 'jobs/j1/full_text_export.csv?decision=include', null],
    ['run export', () => api.exportRun(T, 'j1', 'r2'), 'GET', 'jobs/j1/run_history/r2/export.csv?decision=all', null],
    ['patent id with a slash and a blank', () => api.getPatent(T, 'US/123 A'), 'GET', 'discovery/patent/US%2F123%20A', null],
    ['patent with a source', () => api.getPatent(T, 'EP1', { source_db: 'a&b' }), 'GET', 'discovery/patent/EP1?source_db=a%26b', null],
    ['job id that would change the endpoint', () => api.getJobSetup(T, 'a/b?c#d'), 'GET', 'jobs/a%2Fb%3Fc%23d/setup', null],
    ['discovery export records', () => api.getDiscoveryExportRecords(T, 'x1'), 'GET', 'discovery/export/x1/records?offset=0&limit=10', null],
    ['remove a shared person by e-mail', () => api.removeSharedPerson(T, 'j1', 'a+b@x.org'), 'DELETE', 'sharing/j1/a%2Bb%40x.org', null],
    ['comments of a run version', () => api.getComments(T, 'j1', { about_run_version: 3 }), 'GET', 'comments/j1?about_run_version=3', null],
    ['pin a run version', () => api.pinRunVersion(T, 'j1', 4), 'POST', 'jobs/j1/pin', { run_version: 4 }],
    ['abstract screening without a body', () => api.submitAbstractScreening(T), 'POST', 'process_abstracts', null],
    [
      'upload slots with the health flag',
      () => api.requestUploadSlots(T, [{ filename: 'a.pdf', size_bytes: 3 }], true),
      'POST',
      'full_text/uploads',
      { files: [{ filename: 'a.pdf', size_bytes: 3 }], contains_phi: true },
    ],
    ['confirm uploads with no page counts', () => api.confirmUploads(T, ['d1']), 'POST', 'full_text/uploads/confirm', { document_ids: ['d1'], page_counts: {} }],
    ['discard a de-duplication', () => api.discardDeduplication(T, 'x'), 'DELETE', 'deduplicate/x', null],
  ];

  it.each(cases)('%s', async (_name, call, method, endpoint, body) => {
    await call();

    expect(service.seen).toHaveLength(1);
    const [request] = service.seen;
    expect({ method: request!.method, url: request!.url }).toEqual({ method, url: `${PREFIX}${endpoint}` });
    expect(request!.headers.authorization).toBe(`Bearer ${T}`);
    if (body === null) expect(request!.body).toBe('');
    else expect(JSON.parse(request!.body)).toEqual(body);
  });
});

describe('ids that name no resource', () => {
  const calls: Array<[string, (id: string) => Promise<unknown>]> = [
    ['job set-up', (id) => api.getJobSetup(T, id)],
    ['delete a job', (id) => api.deleteJob(T, id)],
    ['run records (run id)', (id) => api.getRunRecords(T, 'j1', id)],
    ['patent', (id) => api.getPatent(T, id)],
    ['comment edit', (id) => api.editComment(T, 'j1', id, 'x')],
    ['export format', (id) => api.exportResults(T, 'j1', { format: id })],
  ];
  const ids = ['', '.', '..'];

  it.each(calls.flatMap(([name, call]) => ids.map((id) => [name, JSON.stringify(id), call, id] as const)))(
    '%s with %s is refused and sends nothing',
    async (_name, _shown, call, id) => {
      const error = await call(id).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(ApiError);
      expect((error as ApiError).message).toBe(api.INVALID_ID_MESSAGE);
      expect(service.seen).toHaveLength(0);
    },
  );
});

describe('the bearer token goes only to the API origin', () => {
  it.each([
    ['another host', () => 'https://other.example/x', () => service.origin],
    ['the API host on another port', () => `${storage.origin}/x`, () => service.origin],
    ['plain http for an https base', () => `http://127.0.0.1:${storage.port}/x`, () => `https://127.0.0.1:${storage.port}`],
    ['a relative address', () => '/api/v1/user/credits', () => service.origin],
  ])('%s is refused before anything is sent', async (_name, url, base) => {
    setApiBaseForTests(base());
    const error = await fetchWithAuth(url(), {}, 'secret').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(storage.seen).toHaveLength(0);
    expect(service.seen).toHaveLength(0);
  });

  it('the API origin itself is reached with the token', async () => {
    await fetchWithAuth(`${service.origin}${PREFIX}x`, {}, 'secret');
    expect(service.seen[0]!.headers.authorization).toBe('Bearer secret');
  });
});

describe('the upload hand-shake', () => {
  const slotHeaders = { 'Content-Type': 'application/pdf', 'X-Amz-Meta-Doc': 'd1' };

  function serviceGivesSlots(count: number, confirm: (ids: string[]) => number = () => 200) {
    service.state.reply = (req, res) => {
      if (req.url.endsWith('full_text/uploads')) {
        const uploads = Array.from({ length: count }, (_, i) => ({
          document_id: `d${i + 1}`,
          upload_url: `${storage.origin}/bucket/d${i + 1}?sig=abc`,
          headers: slotHeaders,
        }));
        res.end(JSON.stringify({ uploads }));
        return;
      }
      const { document_ids } = JSON.parse(req.body) as { document_ids: string[] };
      res.statusCode = confirm(document_ids);
      res.end(res.statusCode === 200 ? '{}' : '{"detail":"Confirm one at a time"}');
    };
  }

  it('puts each file with exactly the slot headers and no token or cookie, then confirms the batch', async () => {
    serviceGivesSlots(2);
    const sentByDesktop: string[] = [];

    const ids = await api.uploadDocuments(T, [
      { filename: 'a.pdf', size: 4, file: new Blob(['%PDF']), pageCount: 3 },
      { filename: 'b.pdf', size: 9, send: async (url) => void sentByDesktop.push(url) },
    ]);

    expect(ids).toEqual(['d1', 'd2']);
    expect(storage.seen).toHaveLength(1);
    const [put] = storage.seen;
    expect(put).toMatchObject({ method: 'PUT', url: '/bucket/d1?sig=abc', body: '%PDF' });
    expect(put!.headers['content-type']).toBe('application/pdf');
    expect(put!.headers['x-amz-meta-doc']).toBe('d1');
    expect(put!.headers.authorization).toBeUndefined();
    expect(put!.headers.cookie).toBeUndefined();
    expect(sentByDesktop).toEqual([`${storage.origin}/bucket/d2?sig=abc`]);
    const confirms = service.seen.filter((r) => r.url.endsWith('/confirm')).map((r) => JSON.parse(r.body));
    expect(confirms).toEqual([{ document_ids: ['d1', 'd2'], page_counts: { d1: 3 } }]);
  });

  it('a storage refusal is an ApiError with its status and the upload message, and nothing is confirmed', async () => {
    serviceGivesSlots(1);
    storage.state.reply = (_req, res) => {
      res.statusCode = 403;
      res.end('<Error>AccessDenied</Error>');
    };

    const error = (await api.uploadDocuments(T, [{ filename: 'a.pdf', size: 1, file: new Blob(['x']) }]).catch((e: unknown) => e)) as ApiError;

    expect(error).toBeInstanceOf(ApiError);
    expect({ status: error.status, message: error.message }).toEqual({ status: 403, message: 'The upload failed. Please try again.' });
    expect(service.seen.filter((r) => r.url.endsWith('/confirm'))).toHaveLength(0);
  });

  it('a refused batch confirm falls back to one confirm per document', async () => {
    serviceGivesSlots(3, (ids) => (ids.length > 1 ? 409 : 200));
    const file = () => new Blob(['%PDF']);

    await api.uploadDocuments(T, [
      { filename: 'a.pdf', size: 4, file: file() },
      { filename: 'b.pdf', size: 4, file: file(), pageCount: 7 },
      { filename: 'c.pdf', size: 4, file: file() },
    ]);

    const confirms = service.seen.filter((r) => r.url.endsWith('/confirm')).map((r) => JSON.parse(r.body));
    expect(confirms).toEqual([
      { document_ids: ['d1', 'd2', 'd3'], page_counts: { d2: 7 } },
      { document_ids: ['d1'], page_counts: {} },
      { document_ids: ['d2'], page_counts: { d2: 7 } },
      { document_ids: ['d3'], page_counts: {} },
    ]);
  });
});

describe('recording an export never fails', () => {
  it.each([
    ['the token source throws', async () => Promise.reject(new Error('login_required')), 200, 0],
    ['there is no token', async () => null, 200, 0],
    ['the service answers 500', async () => 'tok', 500, 1],
  ])('when %s', async (_name, tokenSource, status, requests) => {
    service.state.reply = (_req, res) => {
      res.statusCode = status;
      res.end('{"detail":"boom"}');
    };
    await expect(api.recordExport(tokenSource, 'j1', 'csv', 'results')).resolves.toBeUndefined();
    expect(service.seen).toHaveLength(requests);
  });

  it('posts the format and kind', async () => {
    await api.recordExport(async () => 'tok', 'j/1', 'ris', 'results');
    expect(service.seen[0]).toMatchObject({ method: 'POST', url: `${PREFIX}jobs/j%2F1/export-events` });
    expect(JSON.parse(service.seen[0]!.body)).toEqual({ format: 'ris', kind: 'results' });
  });
});
