// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { WsClient, WsRetryAfterError, type SocketLike, type WsClientOptions } from './ws-client';

/** A socket the test drives: it opens, speaks and closes when told. */
class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onclose: SocketLike['onclose'] = null;
  onerror: SocketLike['onerror'] = null;
  readonly sent: string[] = [];
  closedByClient = false;
  constructor(readonly url: string) {}
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.closedByClient = true;
    this.readyState = 3;
    // Browsers tell of the close later, as an event.
    queueMicrotask(() => this.onclose?.({ code: 1005 }));
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  message(data: unknown) {
    this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) });
  }
  serverClose(code: number) {
    this.readyState = 3;
    this.onclose?.({ code });
  }
}

let sockets: FakeSocket[];
const log = vi.fn();

function client(provider: () => Promise<string | null | undefined> = async () => 'ws://service/ws?ticket=t', options: WsClientOptions = {}) {
  return new WsClient(provider, {
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    log,
    ...options,
  });
}

const last = () => sockets[sockets.length - 1]!;
const flush = () => vi.advanceTimersByTimeAsync(0);
const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

/** Opens a client's first socket. */
async function opened(c: WsClient) {
  c.connect();
  await flush();
  last().open();
  return last();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
  sockets = [];
  log.mockReset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('reporting that live updates cannot start', () => {
  it('three failures before any open give one report, however many follow', async () => {
    const onFirstFailure = vi.fn();
    const c = client(async () => null, { onFirstFailure });

    c.connect();
    await flush();
    for (let i = 0; i < 8; i += 1) await advance(30_000);

    expect(onFirstFailure).toHaveBeenCalledTimes(1);
    expect(sockets).toHaveLength(0);
    c.disconnect();
  });

  it('the report comes at the third failure, not before', async () => {
    const onFirstFailure = vi.fn();
    const c = client(async () => null, { onFirstFailure, random: () => 0 });
    c.connect();
    await flush(); // first failure; next in 500 ms
    await advance(500); // second; next in 1,000 ms
    expect(onFirstFailure).not.toHaveBeenCalled();
    await advance(1_000);
    expect(onFirstFailure).toHaveBeenCalledTimes(1);
    c.disconnect();
  });

  it('failures after a successful open are never reported', async () => {
    const onFirstFailure = vi.fn();
    let give = true;
    const c = client(async () => (give ? 'ws://service/ws?ticket=t' : null), { onFirstFailure });
    (await opened(c)).serverClose(1006);
    give = false;
    for (let i = 0; i < 8; i += 1) await advance(30_000);

    expect(onFirstFailure).not.toHaveBeenCalled();
    c.disconnect();
  });
});

describe('closes', () => {
  it.each([1000, 1006, 4000])('code %i reconnects after 500 to 1,000 ms once it had been open', async (code) => {
    const c = client();
    (await opened(c)).serverClose(code);

    await advance(499);
    expect(sockets).toHaveLength(1);
    await advance(501);
    expect(sockets).toHaveLength(2);
    c.disconnect();
  });

  it('4401 stops for good: no timer, no reconnect, and reconnectNow does nothing', async () => {
    const onFirstFailure = vi.fn();
    const c = client(undefined, { onFirstFailure });
    (await opened(c)).serverClose(4401);

    await advance(120_000);
    c.reconnectNow();
    await advance(120_000);

    expect(sockets).toHaveLength(1);
    expect(c.pendingTimers()).toEqual({ reconnect: 0, ping: 0, probe: 0 });
    expect(onFirstFailure).not.toHaveBeenCalled();
  });

  it('back-off doubles to its ceiling and an open resets it', async () => {
    const delays: number[] = [];
    const timers = {
      setTimeout: (fn: () => void, ms: number) => {
        delays.push(ms);
        return setTimeout(fn, ms);
      },
      clearTimeout: (id: unknown) => clearTimeout(id as ReturnType<typeof setTimeout>),
      setInterval: (fn: () => void, ms: number) => setInterval(fn, ms),
      clearInterval: (id: unknown) => clearInterval(id as ReturnType<typeof setInterval>),
    };
    let give = false;
    const c = client(async () => (give ? 'ws://service/ws?ticket=t' : null), { timers, random: () => 0.5 });
    c.connect();
    await flush();
    await advance(750 + 1_500 + 3_000 + 6_000 + 12_000 + 22_500);
    give = true;
    await advance(22_500);
    last().open();
    last().serverClose(1006);

    expect(delays).toEqual([750, 1_500, 3_000, 6_000, 12_000, 22_500, 22_500, 750]);
    c.disconnect();
  });
});

describe('a rate-limited ticket', () => {
  it('holds the next attempt, and reconnectNow, at least Retry-After', async () => {
    let calls = 0;
    const c = client(async () => {
      calls += 1;
      if (calls === 1) throw new WsRetryAfterError(45_000);
      return 'ws://service/ws?ticket=t';
    });
    c.connect();
    await flush();

    await advance(10_000);
    c.reconnectNow();
    await advance(34_999);
    c.reconnectNow();
    await flush();
    expect(calls).toBe(1);
    expect(sockets).toHaveLength(0);

    await advance(1);
    expect(calls).toBe(2);
    expect(sockets).toHaveLength(1);
    c.disconnect();
  });
});

describe('keep-alive', () => {
  it('pings every 30 s and drops a socket silent 120 s after an unanswered ping at the next tick', async () => {
    const c = client();
    const socket = await opened(c);

    await advance(30_000);
    expect(socket.sent).toEqual(['{"type":"ping"}']);
    await advance(149_999); // ticks up to 150 s after the ping: exactly 120 s is not "more than"
    expect(socket.closedByClient).toBe(false);
    await advance(1); // the tick at 150 s after the ping
    expect(socket.closedByClient).toBe(true);
    await advance(1_000);
    expect(sockets).toHaveLength(2);
    c.disconnect();
  });

  it('any message counts as a sign of life', async () => {
    const c = client();
    const socket = await opened(c);
    for (let i = 0; i < 10; i += 1) {
      await advance(30_000);
      socket.message({ type: 'pong' });
    }
    expect(socket.closedByClient).toBe(false);
    c.disconnect();
  });

  it('a 61 s gap between ticks (the machine slept) drops nothing', async () => {
    const c = client();
    const socket = await opened(c);
    await advance(90_000); // ping at 30 s, unanswered, ticks at 60 s and 90 s

    vi.setSystemTime(Date.now() + 31_000); // asleep: the clock moves, no timer fires
    await advance(30_000); // next tick 61 s after the last, 121 s after the ping

    expect(socket.closedByClient).toBe(false);
    expect(socket.sent.length).toBeGreaterThanOrEqual(4);
    c.disconnect();
  });
});

describe('recovery when the network or the page comes back', () => {
  it('an open socket gets one probe ping, and is dropped when nothing answers within 20 s', async () => {
    const c = client();
    const socket = await opened(c);
    await advance(1_000);

    c.reconnectNow();
    c.reconnectNow();
    expect(socket.sent).toEqual(['{"type":"ping"}']);
    await advance(20_000);
    expect(socket.closedByClient).toBe(true);
    c.disconnect();
  });

  it('an answered probe keeps the socket', async () => {
    const c = client();
    const socket = await opened(c);
    c.probe();
    await advance(5_000);
    socket.message({ type: 'pong' });
    await advance(20_000);
    expect(socket.closedByClient).toBe(false);
    c.disconnect();
  });

  it('while waiting to reconnect it connects at once, but not twice within 2 s', async () => {
    const c = client(undefined, { random: () => 0.999 });
    (await opened(c)).serverClose(1006);
    last().readyState = 3;

    c.reconnectNow();
    await flush();
    expect(sockets).toHaveLength(2);
    last().serverClose(1006);
    c.reconnectNow();
    await flush();
    expect(sockets).toHaveLength(2);
    await advance(2_000);
    c.reconnectNow();
    await flush();
    expect(sockets).toHaveLength(3);
    c.disconnect();
  });
});

describe('stopping', () => {
  it('a URL asked for before disconnect and a new connect opens no socket of its own', async () => {
    const pending: Array<(url: string) => void> = [];
    const c = client(() => new Promise((r) => pending.push(r)));
    c.connect();
    c.disconnect();
    c.connect();
    pending[0]!('ws://service/ws?ticket=stale');
    await flush();
    expect(sockets).toHaveLength(0);
    pending[1]!('ws://service/ws?ticket=fresh');
    await flush();
    expect(sockets.map((s) => s.url)).toEqual(['ws://service/ws?ticket=fresh']);
    c.disconnect();
  });

  it('a URL that arrives after disconnect opens no socket', async () => {
    let resolve!: (url: string) => void;
    const c = client(() => new Promise((r) => (resolve = r)));
    c.connect();
    c.disconnect();
    resolve('ws://service/ws?ticket=late');
    await advance(60_000);
    expect(sockets).toHaveLength(0);
    expect(c.pendingTimers()).toEqual({ reconnect: 0, ping: 0, probe: 0 });
  });

  it('after 1,000 close-and-reopen cycles at most one timer of each kind is pending', async () => {
    const c = client();
    c.connect();
    for (let i = 0; i < 1_000; i += 1) {
      await flush();
      last().open();
      c.probe();
      if (i % 3 === 0) await advance(30_000);
      last().serverClose(i % 2 === 0 ? 1006 : 1000);
      c.reconnectNow();
      c.connect();
      const pending = c.pendingTimers();
      expect(Math.max(pending.reconnect, pending.ping, pending.probe)).toBeLessThanOrEqual(1);
      expect(vi.getTimerCount()).toBeLessThanOrEqual(3);
      await advance(1_000);
    }
    c.disconnect();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('messages', () => {
  it('go to every handler of their type in order; off removes every registration', async () => {
    const c = client();
    const socket = await opened(c);
    const seen: string[] = [];
    const a = (data: unknown) => seen.push(`a:${JSON.stringify(data)}`);
    c.on('job_complete', a);
    c.on('job_complete', (data) => seen.push(`b:${JSON.stringify(data)}`));
    c.on('job_complete', a);

    socket.message({ type: 'job_complete', data: { id: 1 } });
    c.off('job_complete', a);
    socket.message({ type: 'job_complete', data: { id: 2 } });
    socket.message({ type: 'other', data: {} });

    expect(seen).toEqual(['a:{"id":1}', 'b:{"id":1}', 'a:{"id":1}', 'b:{"id":2}']);
    c.disconnect();
  });

  it('a frame that does not parse or a handler that throws is logged and the connection stays', async () => {
    const c = client();
    const socket = await opened(c);
    const after = vi.fn();
    c.on('x', () => {
      throw new Error('boom');
    });
    c.on('x', after);

    socket.message('not json');
    socket.message({ type: 'x', data: 1 });

    expect(log.mock.calls.map(([message]) => message)).toEqual(['Failed to parse WebSocket message', 'Failed to parse WebSocket message']);
    expect(after).not.toHaveBeenCalled();
    expect(socket.closedByClient).toBe(false);
    expect(c.isOpen()).toBe(true);
    c.disconnect();
  });

  it('send goes out only on an open socket, as {type, data}', async () => {
    const c = client();
    c.send('hello', { a: 1 });
    const socket = await opened(c);
    c.send('hello', { a: 1 });
    expect(socket.sent).toEqual(['{"type":"hello","data":{"a":1}}']);
    c.disconnect();
  });
});
