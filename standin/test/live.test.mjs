import assert from 'node:assert/strict';
import { once } from 'node:events';
import { beforeEach, describe, test } from 'node:test';

import WebSocket from 'ws';

import { APP_ORIGIN, api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

async function ticket(bearer = token) {
  const res = await api(s(), 'ws_ticket', { token: bearer, method: 'POST', body: {} });
  assert.equal(res.status, 200);
  return res.body.ticket;
}

function wsUrl(t) {
  return `${s().api.base.replace('http', 'ws')}api/v1/ws?ticket=${encodeURIComponent(t)}`;
}

/** Opens a socket and gathers its frames; `next()` waits for the next one. */
async function connect(t, headers = { Origin: APP_ORIGIN }) {
  const ws = new WebSocket(wsUrl(t), { headers });
  const frames = [];
  const waiters = [];
  ws.on('message', (data) => {
    const text = data.toString('utf8');
    const waiter = waiters.shift();
    if (waiter) waiter(text);
    else frames.push(text);
  });
  const closed = once(ws, 'close').then(([code, reason]) => ({ code, reason: reason.toString() }));
  await Promise.race([once(ws, 'open'), closed]);
  const next = () => (frames.length > 0 ? Promise.resolve(frames.shift()) : new Promise((resolve) => waiters.push(resolve)));
  return { ws, next, closed };
}

describe('the live connection', () => {
  test('a ticket opens a socket that answers pings and carries pushed frames', async () => {
    const { ws, next } = await connect(await ticket());
    ws.send(JSON.stringify({ type: 'ping' }));
    assert.deepEqual(JSON.parse(await next()), { type: 'pong', data: null });

    const pushed = await control(s(), 'ws/push', { type: 'job_complete', data: { review_title: 'Trial', included_count: 3, total_papers: 9 } });
    assert.equal(pushed.delivered, 1);
    assert.deepEqual(JSON.parse(await next()), { type: 'job_complete', data: { review_title: 'Trial', included_count: 3, total_papers: 9 } });

    await control(s(), 'ws/push', { raw: 'not json' });
    assert.equal(await next(), 'not json');
    ws.close();
  });

  test('a ticket is good for one connection; a missing or used one is refused with 401 before the upgrade', async () => {
    const t = await ticket();
    const first = await connect(t);
    for (const bad of [t, '', 'made-up']) {
      const refused = new WebSocket(wsUrl(bad), { headers: { Origin: APP_ORIGIN } });
      const [, res] = await once(refused, 'unexpected-response');
      assert.equal(res.statusCode, 401, JSON.stringify(bad));
    }
    const { counts } = await control(s(), 'ws');
    assert.deepEqual([counts.tickets, counts.upgrades, counts.refusedUpgrades], [1, 1, 3]);
    first.ws.close();
  });

  test('a ticket expires 60 s after it was issued', async (t) => {
    const issued = await ticket();
    t.mock.timers.enable({ apis: ['Date'], now: Date.now() + 60_001 });
    const refused = new WebSocket(wsUrl(issued), { headers: { Origin: APP_ORIGIN } });
    const [, res] = await once(refused, 'unexpected-response');
    t.mock.timers.reset();
    assert.equal(res.statusCode, 401);
  });

  test('revoking a user closes their sockets with 4401', async () => {
    const a = await connect(await ticket());
    await control(s(), 'revoke', { sub: s().user.sub });
    assert.equal((await a.closed).code, 4401);
  });

  test('ticket failures can be injected, a 429 with its Retry-After', async () => {
    await control(s(), 'ws/fail-tickets', { times: 2, status: 429, retryAfter: 45 });
    for (let i = 0; i < 2; i += 1) {
      const res = await api(s(), 'ws_ticket', { token, method: 'POST', body: {} });
      assert.equal(res.status, 429);
      assert.equal(res.headers.get('retry-after'), '45');
    }
    assert.equal((await api(s(), 'ws_ticket', { token, method: 'POST', body: {} })).status, 200);
  });

  test('frames both ways are counted, and sockets list their address', async () => {
    const t = await ticket();
    const { ws, next } = await connect(t);
    ws.send(JSON.stringify({ type: 'ping' }));
    await next();
    await control(s(), 'ws/push', { type: 'x' });
    await next();
    const { counts, connections } = await control(s(), 'ws');
    assert.deepEqual([counts.framesIn, counts.framesOut, counts.pings], [1, 2, 1]);
    assert.deepEqual(connections.map((c) => c.url), [`/api/v1/ws?ticket=${encodeURIComponent(t)}`]);
    ws.close();
  });

  test('the ticket endpoint needs a valid bearer token', async () => {
    assert.equal((await api(s(), 'ws_ticket', { method: 'POST', body: {} })).status, 401);
  });

  test("an extraction document's PDF is served behind the bearer token", async () => {
    const url = `${s().api.base}api/v1/extraction/e1/documents/d%201/pdf`;
    assert.equal((await fetch(url)).status, 401);
    const res = await fetch(url, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'application/pdf');
    const text = Buffer.from(await res.arrayBuffer()).toString('latin1');
    assert.match(text, /^%PDF-1\.4/);
    assert.match(text, /\(Extraction e1 document d 1\) Tj/);
    assert.match(text, /\/Count 2/);
  });

  test('the controls close sockets with a code, or drop them', async () => {
    const a = await connect(await ticket());
    await control(s(), 'ws/close', { code: 4401, reason: 'signed out' });
    assert.deepEqual(await a.closed, { code: 4401, reason: 'signed out' });

    const b = await connect(await ticket());
    await control(s(), 'ws/close', { terminate: true });
    assert.equal((await b.closed).code, 1006);

    const bad = await fetch(`${s().control}/ws/close`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ code: 1006 }) });
    assert.equal(bad.status, 400);
  });

  test('silence stops the pongs so clients can find a dead connection', async () => {
    const { ws, next } = await connect(await ticket());
    await control(s(), 'ws/silence', { silent: true });
    ws.send(JSON.stringify({ type: 'ping' }));
    await control(s(), 'ws/push', { type: 'marker' });
    assert.equal(JSON.parse(await next()).type, 'marker', 'the ping got no pong before the marker');
    ws.close();
  });

  test('pushes may address one user', async () => {
    const { ws, next } = await connect(await ticket());
    assert.equal((await control(s(), 'ws/push', { type: 'x', sub: 'someone-else' })).delivered, 0);
    assert.equal((await control(s(), 'ws/push', { type: 'y', sub: s().user.sub })).delivered, 1);
    assert.equal(JSON.parse(await next()).type, 'y');
    assert.deepEqual((await control(s(), 'ws')).connections.map((c) => c.sub), [s().user.sub]);
    ws.close();
  });

  test('refuses a page of another site, and honours an injected refusal', async () => {
    const evil = new WebSocket(wsUrl(await ticket()), { headers: { Origin: 'https://evil.example' } });
    const [, res] = await once(evil, 'unexpected-response');
    assert.equal(res.statusCode, 403);

    await control(s(), 'inject', { path: '/api/v1/ws', status: 503 });
    const refused = new WebSocket(wsUrl(await ticket()), { headers: { Origin: APP_ORIGIN } });
    const [, res2] = await once(refused, 'unexpected-response');
    assert.equal(res2.statusCode, 503);
    const counts = (await control(s(), 'requests?server=api&path=/api/v1/ws')).counts.api;
    assert.equal(counts['GET /api/v1/ws'], 2);
  });
});
