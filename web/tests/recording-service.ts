// Loopback servers standing in for the service and for the storage it hands out slots on: they
// record every request, so a test of a feature's calls sees exactly what went over the wire.
// The test file needs `// @vitest-environment node`.
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';

import { ApiError, setApiBaseForTests } from '../shell/kit/api/client';
import { INVALID_ID_MESSAGE } from '../shell/kit/api/paths';

export interface Seen {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}
type Reply = (req: Seen, res: ServerResponse) => void;

/** The token every call of these tests sends. */
export const T = 'tok';
export const PREFIX = '/api/v1/';

/** A loopback server that records every request and answers with `reply`. */
export async function recordingServer() {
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

export type RecordingServer = Awaited<ReturnType<typeof recordingServer>>;

/**
 * The service and a storage host for this file's tests: the client points at the service, and
 * both forget what they saw and answer as at first after each test.
 */
export function recordingService(): { service: RecordingServer; storage: RecordingServer } {
  const servers = {} as { service: RecordingServer; storage: RecordingServer };
  beforeAll(async () => {
    servers.service = await recordingServer();
    servers.storage = await recordingServer();
    setApiBaseForTests(servers.service.origin);
  });
  afterAll(async () => {
    setApiBaseForTests(null);
    await Promise.all([servers.service.close(), servers.storage.close()]);
  });
  afterEach(() => {
    servers.service.seen.length = 0;
    servers.storage.seen.length = 0;
    servers.service.state.reply = (_req, res) => res.end('{}');
    servers.storage.state.reply = (_req, res) => res.end();
    setApiBaseForTests(servers.service.origin);
  });
  return servers;
}

/** [operation, call, method, path and query after /api/v1/, JSON body or null for none] */
export type SentCase = [string, () => Promise<unknown>, string, string, unknown];

/** Each call sends one request with the token to its endpoint, with its body. */
export function itSendsEach(servers: { service: RecordingServer }, cases: SentCase[]): void {
  it.each(cases)('%s', async (_name, call, method, endpoint, body) => {
    await call();

    const { service } = servers;
    expect(service.seen).toHaveLength(1);
    const [request] = service.seen;
    expect({ method: request!.method, url: request!.url }).toEqual({ method, url: `${PREFIX}${endpoint}` });
    expect(request!.headers.authorization).toBe(`Bearer ${T}`);
    if (body === null) expect(request!.body).toBe('');
    else expect(JSON.parse(request!.body)).toEqual(body);
  });
}

/** Each call, given "", "." or "..", is refused with the invalid-id message and sends nothing. */
export function itRefusesIdsNamingNoResource(servers: { service: RecordingServer }, calls: Array<[string, (id: string) => Promise<unknown>]>): void {
  const ids = ['', '.', '..'];
  it.each(calls.flatMap(([name, call]) => ids.map((id) => [name, JSON.stringify(id), call, id] as const)))(
    '%s with %s is refused and sends nothing',
    async (_name, _shown, call, id) => {
      const error = await call(id).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(ApiError);
      expect((error as ApiError).message).toBe(INVALID_ID_MESSAGE);
      expect(servers.service.seen).toHaveLength(0);
    },
  );
}
