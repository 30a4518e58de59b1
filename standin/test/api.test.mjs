import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { base64url, createSigningKey, signJwt } from '../lib/jwt.mjs';
import { APP_ORIGIN, api, authorize, control, decodePart, pkce, signIn, tokenRequest, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

describe('bearer tokens', () => {
  test('a token from the issuer reads the signed-in user record', async () => {
    const res = await api(s(), 'user/credits', { token });
    assert.equal(res.status, 200);
    assert.equal(res.body.email, s().user.email);
    assert.equal(res.body.first_name, 'Tess');
  });

  test('anything else is refused with 401 and a plain detail', async () => {
    const claims = decodePart(token, 1);
    const header = decodePart(token, 0);
    const forger = createSigningKey();
    const [h, p] = token.split('.');
    const cases = {
      'no header': undefined,
      'not a JWT': 'abc.def',
      'signed by another key under the same kid': signJwt({ ...forger, kid: header.kid }, claims),
      'alg none': `${base64url(JSON.stringify({ alg: 'none', kid: header.kid }))}.${p}.`,
      'payload changed': `${h}.${base64url(JSON.stringify({ ...claims, sub: 'someone-else' }))}.${token.split('.')[2]}`,
      'other audience': await (async () => {
        // Signed in without asking for the service's audience: the token is for userinfo only.
        const { verifier, challenge } = pkce();
        const auth = await authorize(s(), { code_challenge: challenge, audience: undefined });
        const res = await tokenRequest(s(), {
          grant_type: 'authorization_code',
          client_id: s().clientId,
          code: auth.location.searchParams.get('code'),
          code_verifier: verifier,
          redirect_uri: APP_ORIGIN,
        });
        return res.body.access_token;
      })(),
    };
    for (const [name, bad] of Object.entries(cases)) {
      const res = await api(s(), 'user/credits', { token: bad });
      assert.equal(res.status, 401, name);
      assert.equal(typeof res.body.detail, 'string', name);
      assert.match(res.headers.get('www-authenticate'), /^Bearer/, name);
    }
  });

  test('an expired token is refused', async () => {
    await control(s(), 'settings', { accessTokenTtl: 0 }, 'PATCH');
    const { access_token: expired } = await signIn(s());
    assert.equal((await api(s(), 'user/credits', { token: expired })).status, 401);
  });

  test('a revoked access token is refused while a fresh one works', async () => {
    await control(s(), 'revoke', { accessToken: token });
    assert.equal((await api(s(), 'user/credits', { token })).status, 401);
    const { access_token: fresh } = await signIn(s());
    assert.equal((await api(s(), 'user/credits', { token: fresh })).status, 200);
  });

  test('a deactivated account gets 403 with the error-code header the app reads cross-origin', async () => {
    await control(s(), 'seed', { account: { is_active: false } });
    const res = await api(s(), 'user/credits', { token, origin: APP_ORIGIN });
    assert.equal(res.status, 403);
    assert.equal(res.headers.get('x-error-code'), 'account_deactivated');
    assert.match(res.headers.get('access-control-expose-headers'), /X-Error-Code/);
  });
});

describe('error bodies', () => {
  const cases = [
    ['string detail for a missing record', { endpoint: 'user/invitations/inv_404/accept', method: 'POST', body: {} }, 404, (d) => typeof d === 'string'],
    ['list detail for a bad field', { endpoint: 'user/preferences', method: 'PATCH', body: { theme_preference: 'neon' } }, 422, (d) => Array.isArray(d) && d[0].loc.includes('theme_preference')],
    ['list detail for a body that is not JSON', { endpoint: 'user/profile', method: 'PATCH', body: '{"first_name":' }, 422, (d) => Array.isArray(d)],
    ['list detail for a bad query', { endpoint: 'notifications?limit=abc', method: 'GET' }, 422, (d) => Array.isArray(d) && d[0].loc.includes('limit')],
    ['string detail for an unknown endpoint', { endpoint: 'no/such/thing', method: 'GET' }, 404, (d) => d === 'Not Found'],
    ['string detail for a wrong method', { endpoint: 'user/credits', method: 'DELETE' }, 405, (d) => d === 'Method Not Allowed'],
  ];
  for (const [name, req, status, check] of cases) {
    test(name, async () => {
      const res = await api(s(), req.endpoint, { token, method: req.method, body: req.body });
      assert.equal(res.status, status);
      assert.ok(check(res.body.detail), JSON.stringify(res.body));
    });
  }

  test('object detail with message, code and problems when joining while in an organization', async () => {
    const seeded = await control(s(), 'seed', {
      account: { org_role: 'researcher', organization_name: 'Lab One' },
      invitations: [{ organization_name: 'Lab Two', org_role: 'researcher' }],
    });
    const res = await api(s(), `user/invitations/${seeded.invitations[0].id}/accept`, { token, method: 'POST', body: {} });
    assert.equal(res.status, 409);
    assert.equal(typeof res.body.detail.message, 'string');
    assert.equal(res.body.detail.code, 'already_in_organization');
    assert.ok(res.body.detail.problems.every((p) => typeof p === 'string'));
  });
});

describe('account endpoints', () => {
  test('profile and preferences changes show in the user record', async () => {
    const profile = await api(s(), 'user/profile', { token, method: 'PATCH', body: { first_name: '  Ada ', institution: null } });
    assert.equal(profile.status, 200);
    await api(s(), 'user/preferences', { token, method: 'PATCH', body: { theme_preference: 'sepia' } });
    const record = (await api(s(), 'user/credits', { token })).body;
    assert.equal(record.first_name, 'Ada');
    assert.equal(record.institution, '');
    assert.equal(record.last_name, 'Tester');
    assert.equal(record.theme_preference, 'sepia');

    const tooLong = await api(s(), 'user/profile', { token, method: 'PATCH', body: { last_name: 'x'.repeat(101) } });
    assert.equal(tooLong.status, 422);
    assert.equal((await api(s(), 'user/credits', { token })).body.last_name, 'Tester');
  });

  test('security status is read', async () => {
    assert.deepEqual((await api(s(), 'user/security', { token })).body, { mfa_enrolled: false });
  });

  test('accepting an invitation moves the user into the organization and off the list', async () => {
    const seeded = await control(s(), 'seed', {
      invitations: [
        { organization_name: 'Lab Two', org_role: 'premium' },
        { organization_name: 'Lab Three', org_role: 'org-admin' },
      ],
    });
    const [first, second] = seeded.invitations;
    const res = await api(s(), `user/invitations/${first.id}/accept`, { token, method: 'POST', body: {} });
    assert.deepEqual(res.body, { organization_name: 'Lab Two', org_role: 'premium' });
    assert.equal((await api(s(), `user/invitations/${second.id}/decline`, { token, method: 'POST' })).status, 204);
    assert.deepEqual((await api(s(), 'user/invitations', { token })).body, { invitations: [] });
    assert.equal((await api(s(), 'user/credits', { token })).body.organization_name, 'Lab Two');
  });

  test('notifications page, delete one and clear all', async () => {
    const notes = Array.from({ length: 12 }, (_, i) => ({ title: `Note ${i}` }));
    const seeded = await control(s(), 'seed', { notifications: notes });
    const page = await api(s(), 'notifications?limit=8&offset=0', { token });
    assert.equal(page.body.total, 12);
    assert.deepEqual(page.body.notifications.map((n) => n.title), notes.slice(0, 8).map((n) => n.title));

    assert.equal((await api(s(), `notifications/${encodeURIComponent(seeded.notifications[0].id)}`, { token, method: 'DELETE' })).status, 204);
    assert.equal((await api(s(), `notifications/${seeded.notifications[0].id}`, { token, method: 'DELETE' })).status, 404);
    assert.equal((await api(s(), 'notifications', { token })).body.total, 11);
    assert.deepEqual((await api(s(), 'notifications/clear', { token, method: 'POST', body: { all: true } })).body, { cleared: 11 });
    assert.equal((await api(s(), 'notifications', { token })).body.total, 0);
  });

  test('resend verification is public and needs an address', async () => {
    assert.equal((await api(s(), 'account/resend-verification', { method: 'POST', body: { email: 'new@example.edu' } })).status, 204);
    assert.equal((await api(s(), 'account/resend-verification', { method: 'POST', body: { email: 'nobody' } })).status, 422);
    const state = await control(s(), 'state');
    assert.deepEqual(state.verificationEmails.map((e) => e.email), ['new@example.edu']);
  });
});

describe('CORS', () => {
  test('admits the app origins and nothing that only looks like them', async () => {
    const allowed = ['http://127.0.0.1:1420', 'http://localhost:4173', 'folvendrix://localhost'];
    const refused = ['http://127.0.0.1.evil.example:80', 'https://127.0.0.1:1420', 'http://localhost', 'null', 'https://evil.example'];
    for (const origin of [...allowed, ...refused]) {
      const res = await fetch(`${s().api.base}api/v1/user/credits`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization' },
      });
      if (allowed.includes(origin)) {
        assert.equal(res.status, 204, origin);
        assert.equal(res.headers.get('access-control-allow-origin'), origin);
        assert.match(res.headers.get('access-control-allow-headers'), /authorization/i);
      } else {
        assert.equal(res.status, 403, origin);
        assert.equal(res.headers.get('access-control-allow-origin'), null, origin);
      }
    }
  });

  test('error answers carry CORS headers too, so the page can read them', async () => {
    const res = await api(s(), 'user/credits', { origin: 'http://localhost:4173' });
    assert.equal(res.status, 401);
    assert.equal(res.headers.get('access-control-allow-origin'), 'http://localhost:4173');
  });
});
