// @vitest-environment node
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { setApiBaseForTests } from '../api/client';
import { EventDispatcher, type ToastRequest } from '../events/event-dispatcher';
import { startLiveConnection, ticketUrlProvider, wsUrl } from './live-connection';
import { WsRetryAfterError, type SocketLike } from './ws-client';

// The ticket endpoint: answers with `ticket` (a function, so each test sets its answer).
let server: Server;
let answer: () => [number, unknown, Record<string, string>?] = () => [200, { ticket: 't' }];
const seen: Array<{ url: string; authorization?: string }> = [];

beforeAll(async () => {
  server = createServer((req, res) => {
    seen.push({ url: req.url ?? '', authorization: req.headers.authorization });
    req.resume();
    req.on('end', () => {
      const [status, body, headers = {}] = answer();
      res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
      res.end(JSON.stringify(body));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
});

afterAll(async () => {
  setApiBaseForTests(null);
  await new Promise((resolve) => server.close(resolve));
});

beforeEach(() => {
  setApiBaseForTests(`http://127.0.0.1:${(server.address() as AddressInfo).port}`);
  seen.length = 0;
  answer = () => [200, { ticket: 't' }];
});

describe('wsUrl', () => {
  it.each([
    ['https://api.example.com', 'a+b/c=', 'wss://api.example.com/api/v1/ws?ticket=a%2Bb%2Fc%3D'],
    ['http://127.0.0.1:8000/', 'x', 'ws://127.0.0.1:8000/api/v1/ws?ticket=x'],
  ])('%s with ticket %s', (base, ticket, url) => {
    setApiBaseForTests(base);
    expect(wsUrl(ticket)).toBe(url);
  });
});

describe('the ticket URL provider', () => {
  it('asks for a ticket with the token and puts only the ticket into the address', async () => {
    answer = () => [200, { ticket: 'one use' }];
    const url = await ticketUrlProvider(async () => 'secret-token')();

    expect(seen).toEqual([{ url: '/api/v1/ws_ticket', authorization: 'Bearer secret-token' }]);
    expect(url).toMatch(/\/api\/v1\/ws\?ticket=one%20use$/);
    expect(url).not.toContain('secret-token');
  });

  type Reply = [number, unknown];
  const cases: Array<[string, () => Promise<string | null>, Reply]> = [
    ['no token', async () => null, [200, { ticket: 't' }]],
    ['a token source that throws', async () => Promise.reject(new Error('login_required')), [200, { ticket: 't' }]],
    ['no ticket in the answer', async () => 'tok', [200, {}]],
    ['a refused ticket', async () => 'tok', [503, { detail: 'down' }]],
  ];
  it.each(cases)('%s gives no URL', async (_name, tokenSource, reply) => {
    answer = () => reply;
    await expect(ticketUrlProvider(tokenSource)()).resolves.toBeNull();
  });

  it.each([
    ['45', 45_000],
    [undefined, 30_000],
  ])('a 429 with Retry-After %s waits %i ms', async (header, ms) => {
    const headers: Record<string, string> = header ? { 'Retry-After': header } : {};
    answer = () => [429, { detail: 'slow' }, headers];
    const error = await ticketUrlProvider(async () => 'tok')().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(WsRetryAfterError);
    expect((error as WsRetryAfterError).retryAfterMs).toBe(ms);
  });
});

describe('startLiveConnection', () => {
  class Socket implements SocketLike {
    readyState = 0;
    onopen: SocketLike['onopen'] = null;
    onmessage: SocketLike['onmessage'] = null;
    onclose: SocketLike['onclose'] = null;
    onerror: SocketLike['onerror'] = null;
    constructor(readonly url: string) {}
    send() {}
    close() {
      this.readyState = 3;
    }
  }

  let sockets: Socket[];
  let events: EventDispatcher;
  let notices: ToastRequest[];
  let reconnected: number;
  const listeners = { window: new Map<string, () => void>(), document: new Map<string, () => void>() };
  const target = (map: Map<string, () => void>) => ({
    addEventListener: (name: string, fn: () => void) => map.set(name, fn),
    removeEventListener: (name: string) => map.delete(name),
  });

  function start(tokenSource = async () => 'tok' as string | null) {
    return startLiveConnection(tokenSource, () => {}, {
      bus: events,
      window: target(listeners.window) as never,
      document: { ...target(listeners.document), visibilityState: 'visible' } as never,
      client: {
        createSocket: (url) => {
          const socket = new Socket(url);
          sockets.push(socket);
          return socket;
        },
        log: () => {},
      },
    });
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    sockets = [];
    events = new EventDispatcher();
    notices = [];
    reconnected = 0;
    events.on('notification', (n) => notices.push(n));
    events.on('ws_reconnected', () => (reconnected += 1));
    listeners.window.clear();
    listeners.document.clear();
  });
  afterEach(() => vi.useRealTimers());

  /** Lets the ticket request (a real local request) and the timers run. */
  async function until(condition: () => boolean, stepMs = 0) {
    for (let i = 0; i < 400 && !condition(); i += 1) {
      await vi.advanceTimersByTimeAsync(stepMs);
      await new Promise((resolve) => setImmediate(resolve));
    }
    expect(condition()).toBe(true);
  }

  it('stopped before its deferred start it creates no socket and asks for no ticket', async () => {
    const stop = start();
    stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sockets).toHaveLength(0);
    expect(seen).toHaveLength(0);
    expect(listeners.window.size + listeners.document.size).toBe(0);
  });

  it('the first open says "Connected"; a reopen raises "ws_reconnected" only, 2,000 ms later', async () => {
    const stop = start();
    await until(() => sockets.length === 1);
    sockets[0]!.readyState = 1;
    sockets[0]!.onopen?.({});
    expect(notices).toEqual([{ type: 'success', message: 'Connected — live updates are on.' }]);

    sockets[0]!.readyState = 3;
    sockets[0]!.onclose?.({ code: 1006 });
    await vi.advanceTimersByTimeAsync(1_000);
    await until(() => sockets.length === 2);
    sockets[1]!.readyState = 1;
    sockets[1]!.onopen?.({});
    await vi.advanceTimersByTimeAsync(1_999);
    expect(reconnected).toBe(0);
    await vi.advanceTimersByTimeAsync(1);

    expect(reconnected).toBe(1);
    expect(notices).toHaveLength(1);
    expect(seen).toHaveLength(2);
    expect(sockets.every((s) => !s.url.includes('tok'))).toBe(true);
    stop();
    expect(listeners.window.size + listeners.document.size).toBe(0);
  });

  it('three failed attempts before any open give one warning', async () => {
    answer = () => [401, { detail: 'no' }];
    const stop = start();
    // Time moves on in steps while each refused ticket request goes out and comes back.
    await until(() => seen.length === 6, 250);
    // and the last refusal is counted
    for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setImmediate(resolve));
    expect(notices).toEqual([{ type: 'warning', title: 'Live updates unavailable', message: "We couldn't authenticate the live connection. Some updates may be delayed." }]);
    stop();
  });

  it('"online" while waiting to reconnect connects at once', async () => {
    const stop = start();
    await until(() => sockets.length === 1);
    sockets[0]!.readyState = 1;
    sockets[0]!.onopen?.({});
    sockets[0]!.readyState = 3;
    sockets[0]!.onclose?.({ code: 1006 });

    listeners.window.get('online')!();
    await until(() => sockets.length === 2);
    stop();
  });
});
