import assert from 'node:assert/strict';
import { get } from 'node:http';
import { beforeEach, describe, test } from 'node:test';

import { APP_ORIGIN, api, control, refresh, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

describe('injected answers', () => {
  test('a status answers the next N matching requests, then the real answer returns', async () => {
    await control(s(), 'inject', { path: '/api/v1/user/credits', status: 503, times: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i += 1) statuses.push((await api(s(), 'user/credits', { token })).status);
    assert.deepEqual(statuses, [503, 503, 200]);
    // Other paths were never affected.
    assert.equal((await api(s(), 'user/security', { token })).status, 200);
  });

  test('matches by method and by path prefix', async () => {
    await control(s(), 'inject', { method: 'PATCH', path: '/api/v1/user/*', status: 500 });
    assert.equal((await api(s(), 'user/credits', { token })).status, 200);
    assert.equal((await api(s(), 'user/profile', { token, method: 'PATCH', body: {} })).status, 500);
    assert.equal((await api(s(), 'user/profile', { token, method: 'PATCH', body: {} })).status, 200);
  });

  test('each error form produces its body', async () => {
    const forms = {
      string: (r) => r.body.detail === 'Sign-in needed',
      list: (r) => Array.isArray(r.body.detail) && r.body.detail[0].msg === 'Sign-in needed',
      object: (r) => r.body.detail.message === 'Sign-in needed' && r.body.detail.code === 'c1' && r.body.detail.problems[1] === 'b',
      html: (r) => r.headers.get('content-type').startsWith('text/html') && r.body.includes('<html>'),
      empty: (r) => r.body === null,
    };
    for (const [form, check] of Object.entries(forms)) {
      await control(s(), 'inject', { path: '/api/v1/user/credits', status: 400, form, message: 'Sign-in needed', code: 'c1', problems: ['a', 'b'] });
      const res = await api(s(), 'user/credits', { token });
      assert.equal(res.status, 400, form);
      assert.ok(check(res), `${form}: ${JSON.stringify(res.body)}`);
    }
    await control(s(), 'inject', { path: '/api/v1/user/credits', status: 401, body: { detail: 'session_reauth_required' } });
    assert.deepEqual((await api(s(), 'user/credits', { token })).body, { detail: 'session_reauth_required' });
  });

  test('headers are added to real or injected answers and exposed to the page', async () => {
    await control(s(), 'inject', [
      { path: '/api/v1/ws_ticket', status: 429, headers: { 'Retry-After': '45' } },
      { path: '/api/v1/user/credits', headers: { 'X-Error-Code': 'account_deactivated', 'X-Trace': 't1' } },
    ]);
    const limited = await api(s(), 'ws_ticket', { token, method: 'POST', body: {}, origin: APP_ORIGIN });
    assert.equal(limited.status, 429);
    assert.equal(limited.headers.get('retry-after'), '45');
    const real = await api(s(), 'user/credits', { token, origin: APP_ORIGIN });
    assert.equal(real.status, 200);
    assert.equal(real.body.email, s().user.email);
    assert.equal(real.headers.get('x-trace'), 't1');
    assert.match(real.headers.get('access-control-expose-headers'), /X-Trace/);
  });

  test('a delay holds the answer back while later requests pass', async () => {
    await control(s(), 'inject', { path: '/api/v1/user/credits', delayMs: 400 });
    const order = [];
    const slow = api(s(), 'user/credits', { token }).then((r) => order.push(['slow', r.status]));
    await new Promise((resolve) => setTimeout(resolve, 50));
    await api(s(), 'user/security', { token }).then((r) => order.push(['fast', r.status]));
    await slow;
    assert.deepEqual(order, [['fast', 200], ['slow', 200]]);
  });

  test('work on the identity provider too', async () => {
    const { refresh_token: rt } = await signIn(s());
    await control(s(), 'inject', { server: 'issuer', path: '/oauth/token', status: 500, form: 'empty' });
    const failed = await fetch(`${s().issuer.url}/oauth/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ grant_type: 'refresh_token', client_id: s().clientId, refresh_token: rt }),
    });
    assert.equal(failed.status, 500);
    // The injected answer never reached the token logic: the refresh token is still good.
    assert.equal((await refresh(s(), rt)).status, 200);
  });

  test('a dropped connection ends with no answer, once', async () => {
    await control(s(), 'inject', { path: '/api/v1/user/credits', drop: true });
    await assert.rejects(api(s(), 'user/credits', { token }));
    assert.equal((await api(s(), 'user/credits', { token })).status, 200);
  });

  test('bad rules are refused', async () => {
    for (const rule of [{}, { status: 99 }, { status: 500, times: 0 }, { body: 'x' }, { status: 500, headers: { 'Bad Name': 'x' } }, { status: 500, headers: { A: 'x\r\nB: y' } }, { server: 'db', status: 500 }, { status: 500, form: 'xml' }, { drop: 'yes' }, { drop: true, status: 500 }]) {
      const res = await fetch(`${s().control}/inject`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(rule) });
      assert.equal(res.status, 400, JSON.stringify(rule));
    }
    assert.deepEqual((await control(s(), 'inject')).rules, []);
  });
});

describe('request counts', () => {
  test('count per path and server, and log the sign-in request as sent', async () => {
    await api(s(), 'user/credits', { token });
    await api(s(), 'user/credits', { token });
    await api(s(), 'user/security', { token });
    const apiReport = await control(s(), 'requests?server=api');
    assert.deepEqual(apiReport.counts.api, { 'GET /api/v1/user/credits': 2, 'GET /api/v1/user/security': 1 });

    const auth = await control(s(), 'requests?server=issuer&path=/authorize');
    assert.equal(auth.total, 1);
    assert.equal(auth.requests[0].query.code_challenge_method, 'S256');
    assert.equal(auth.requests[0].query.scope, 'openid profile email offline_access');
  });
});

describe('reset', () => {
  test('forgets counts, rules, records and every issued token', async () => {
    const { refresh_token: rt } = await signIn(s());
    await control(s(), 'seed', { account: { first_name: 'Changed' } });
    await control(s(), 'inject', { path: '/api/v1/user/credits', status: 500, times: 5 });
    await control(s(), 'authorize-error', { error: 'access_denied' });
    await control(s(), 'settings', { accessTokenTtl: 5 }, 'PATCH');
    await control(s(), 'reset', {});

    assert.equal((await control(s(), 'requests')).total, 0);
    assert.equal((await refresh(s(), rt)).body.error, 'invalid_grant');
    const fresh = await signIn(s());
    assert.ok(fresh.access_token, 'the queued authorize error is gone');
    const res = await api(s(), 'user/credits', { token: fresh.access_token });
    assert.equal(res.status, 200);
    assert.equal(res.body.first_name, 'Tess');
    const { exp, iat } = JSON.parse(Buffer.from(fresh.access_token.split('.')[1], 'base64url'));
    assert.equal(exp - iat, 3600);
  });
});

describe('who may use the controls', () => {
  test('a web page or another host name is refused', async () => {
    // node:http, because fetch will not send a Host of our choosing.
    const status = (headers) =>
      new Promise((resolve, reject) => {
        get(`${s().control}/tokens`, { headers }, (res) => {
          res.resume();
          resolve(res.statusCode);
        }).on('error', reject);
      });
    assert.equal(await status({}), 200);
    assert.equal(await status({ Origin: APP_ORIGIN }), 403);
    assert.equal(await status({ Host: 'evil.example' }), 403);
    assert.equal(await status({ Host: `evil.example:${s().api.port}` }), 403);
  });

  test('revoke names what to revoke', async () => {
    for (const body of [{}, { refreshToken: 'unknown' }, { accessToken: 'unknown' }, { sub: 7 }]) {
      const res = await fetch(`${s().control}/revoke`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
      assert.ok([400, 404].includes(res.status), JSON.stringify(body));
    }
  });
});
