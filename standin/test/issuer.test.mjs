import assert from 'node:assert/strict';
import { createPublicKey, verify } from 'node:crypto';
import { beforeEach, describe, test } from 'node:test';

import {
  APP_ORIGIN,
  api,
  authorize,
  control,
  decodePart,
  pkce,
  refresh,
  signIn,
  tokenRequest,
  useStandins,
} from './helpers.mjs';

const s = useStandins();
beforeEach(() => control(s(), 'reset', {}));

describe('discovery and keys', () => {
  test('metadata names this issuer and its endpoints, and the JWKS verifies issued tokens', async () => {
    const meta = await (await fetch(`${s().issuer.url}/.well-known/openid-configuration`)).json();
    assert.equal(meta.issuer, `${s().issuer.url}/`);
    assert.equal(meta.authorization_endpoint, `${s().issuer.url}/authorize`);
    assert.deepEqual(meta.code_challenge_methods_supported, ['S256']);

    const { keys } = await (await fetch(meta.jwks_uri)).json();
    assert.equal(keys.length, 1);
    assert.equal(keys[0].d, undefined, 'the JWKS must not carry the private exponent');
    const { id_token: idToken } = await signIn(s());
    const [h, p, sig] = idToken.split('.');
    assert.equal(decodePart(idToken, 0).kid, keys[0].kid);
    const ok = verify('sha256', Buffer.from(`${h}.${p}`), createPublicKey({ key: keys[0], format: 'jwk' }), Buffer.from(sig, 'base64url'));
    assert.ok(ok);
  });
});

describe('/authorize', () => {
  test('refuses an unknown client or a callback outside the allow-list without redirecting', async () => {
    const { challenge } = pkce();
    for (const params of [
      { client_id: 'someone-else' },
      { redirect_uri: 'https://evil.example/' },
      { redirect_uri: 'http://127.0.0.1.evil.example:80' },
      { redirect_uri: `${APP_ORIGIN}/elsewhere` },
      { redirect_uri: 'https://127.0.0.1:5173' },
      { redirect_uri: undefined },
    ]) {
      const res = await authorize(s(), { code_challenge: challenge, ...params });
      assert.equal(res.status, 400, JSON.stringify(params));
      assert.equal(res.location, null, JSON.stringify(params));
    }
  });

  test('accepts the app origins on any port, and the desktop origin', async () => {
    for (const redirect of ['http://127.0.0.1:1', 'http://localhost:41234', 'folvendrix://localhost']) {
      const res = await authorize(s(), { code_challenge: pkce().challenge, redirect_uri: redirect });
      assert.equal(res.status, 302, redirect);
      assert.ok(res.location.searchParams.get('code'), redirect);
    }
  });

  test('sends protocol errors back to the callback with the state', async () => {
    const { challenge } = pkce();
    const cases = [
      [{ code_challenge_method: 'plain', code_challenge: challenge }, 'invalid_request'],
      [{ code_challenge_method: undefined, code_challenge: challenge }, 'invalid_request'],
      [{ code_challenge: undefined }, 'invalid_request'],
      [{ code_challenge: 'short' }, 'invalid_request'],
      [{ response_type: 'token', code_challenge: challenge }, 'unsupported_response_type'],
      [{ response_mode: 'fragment', code_challenge: challenge }, 'invalid_request'],
      [{ scope: 'profile email', code_challenge: challenge }, 'invalid_scope'],
      [{ audience: 'https://other.example', code_challenge: challenge }, 'access_denied'],
    ];
    for (const [params, error] of cases) {
      const res = await authorize(s(), params);
      assert.equal(res.status, 302, JSON.stringify(params));
      assert.equal(res.location.origin, APP_ORIGIN);
      assert.equal(res.location.searchParams.get('error'), error, JSON.stringify(params));
      assert.equal(res.location.searchParams.get('state'), 'state-123');
      assert.equal(res.location.searchParams.get('code'), null);
    }
  });

  test('prompt=none signs in only with an issuer session, which sign-out ends', async () => {
    const silent = (cookie) => authorize(s(), { code_challenge: pkce().challenge, prompt: 'none' }, cookie);
    assert.equal((await silent()).location.searchParams.get('error'), 'login_required');

    const first = await authorize(s(), { code_challenge: pkce().challenge });
    assert.ok(first.cookie);
    assert.ok((await silent(first.cookie)).location.searchParams.get('code'));

    const out = await fetch(`${s().issuer.url}/v2/logout?client_id=${s().clientId}&returnTo=${encodeURIComponent(APP_ORIGIN)}`, {
      redirect: 'manual',
      headers: { Cookie: first.cookie },
    });
    assert.equal(out.status, 302);
    assert.equal(out.headers.get('location'), APP_ORIGIN);
    assert.match(out.headers.get('set-cookie'), /Max-Age=0/);
    assert.equal((await silent(first.cookie)).location.searchParams.get('error'), 'login_required');
  });

  test('a queued error answers the next sign-in only', async () => {
    await control(s(), 'authorize-error', { error: 'access_denied', error_description: 'Please verify your email before you continue.' });
    const refused = await authorize(s(), { code_challenge: pkce().challenge });
    assert.equal(refused.location.searchParams.get('error'), 'access_denied');
    assert.equal(refused.location.searchParams.get('error_description'), 'Please verify your email before you continue.');
    assert.ok((await authorize(s(), { code_challenge: pkce().challenge })).location.searchParams.get('code'));
  });
});

describe('/oauth/token with the authorization code', () => {
  async function codeFor(params = {}) {
    const p = pkce();
    const res = await authorize(s(), { code_challenge: p.challenge, ...params });
    return { ...p, code: res.location.searchParams.get('code') };
  }
  const exchange = (code, verifier, extra = {}, opts) =>
    tokenRequest(s(), { grant_type: 'authorization_code', client_id: s().clientId, code, code_verifier: verifier, redirect_uri: APP_ORIGIN, ...extra }, opts);

  test('issues RS256 tokens with the claims the SPA SDK checks', async () => {
    const { code, verifier } = await codeFor();
    const res = await exchange(code, verifier);
    assert.equal(res.status, 200);
    assert.equal(res.body.token_type, 'Bearer');
    assert.equal(res.body.scope, 'openid profile email offline_access');
    assert.ok(res.body.refresh_token);
    const now = Date.now() / 1000;
    const id = decodePart(res.body.id_token, 1);
    assert.equal(decodePart(res.body.id_token, 0).alg, 'RS256');
    assert.equal(id.iss, `${s().issuer.url}/`);
    assert.equal(id.aud, s().clientId);
    assert.equal(id.nonce, 'nonce-456');
    assert.equal(id.sub, s().user.sub);
    assert.equal(id.email, s().user.email);
    assert.ok(id.exp > now && id.iat <= now + 1);
    const access = decodePart(res.body.access_token, 1);
    assert.ok(access.aud.includes(s().audience));
    assert.equal(access.sub, s().user.sub);
  });

  test('leaves out the refresh token without offline_access, and profile claims without their scopes', async () => {
    const { code, verifier } = await codeFor({ scope: 'openid' });
    const res = await exchange(code, verifier);
    assert.equal(res.body.refresh_token, undefined);
    const id = decodePart(res.body.id_token, 1);
    assert.equal(id.email, undefined);
    assert.equal(id.name, undefined);
  });

  test('takes the parameters as JSON as well as a form', async () => {
    const { code, verifier } = await codeFor();
    assert.equal((await exchange(code, verifier, {}, { json: true })).status, 200);
  });

  test('checks the PKCE verifier, and a code works once whatever happens', async () => {
    const { code, verifier } = await codeFor();
    const wrong = await exchange(code, pkce().verifier);
    assert.equal(wrong.status, 403);
    assert.equal(wrong.body.error, 'invalid_grant');
    assert.equal((await exchange(code, verifier)).body.error, 'invalid_grant', 'the failed try used the code up');

    const other = await codeFor();
    for (const bad of ['', 'a'.repeat(42), 'a'.repeat(129), `${'a'.repeat(42)}!`]) {
      const c = await codeFor();
      assert.equal((await exchange(c.code, bad)).body.error, 'invalid_grant', JSON.stringify(bad));
    }
    assert.equal((await exchange(other.code, other.verifier)).status, 200);
  });

  test('a code presented again withdraws the refresh token it gave out', async () => {
    const { code, verifier } = await codeFor();
    const first = await exchange(code, verifier);
    assert.equal((await exchange(code, verifier)).body.error, 'invalid_grant');
    assert.equal((await refresh(s(), first.body.refresh_token)).body.error, 'invalid_grant');
  });

  test('refuses another client, another callback and other grant types', async () => {
    let c = await codeFor();
    const client = await exchange(c.code, c.verifier, { client_id: 'someone-else' });
    assert.deepEqual([client.status, client.body.error], [401, 'invalid_client']);
    c = await codeFor();
    assert.equal((await exchange(c.code, c.verifier, { redirect_uri: 'http://127.0.0.1:9' })).body.error, 'invalid_grant');
    const grant = await tokenRequest(s(), { grant_type: 'password', client_id: s().clientId, username: 'x', password: 'y' });
    assert.equal(grant.body.error, 'unsupported_grant_type');
  });

  test('answers the app origin with CORS', async () => {
    const { code, verifier } = await codeFor();
    const res = await exchange(code, verifier, {}, { origin: 'http://localhost:4173' });
    assert.equal(res.headers.get('access-control-allow-origin'), 'http://localhost:4173');
  });
});

describe('refresh tokens', () => {
  test('rotate: each use gives a new one and the old one is refused', async () => {
    const first = await signIn(s());
    const second = await refresh(s(), first.refresh_token);
    assert.equal(second.status, 200);
    assert.notEqual(second.body.refresh_token, first.refresh_token);
    assert.notEqual(second.body.access_token, first.access_token);
    assert.equal(decodePart(second.body.id_token, 1).sub, s().user.sub);

    const third = await refresh(s(), second.body.refresh_token);
    assert.equal(third.status, 200);
    const reused = await refresh(s(), first.refresh_token);
    assert.deepEqual([reused.status, reused.body.error], [403, 'invalid_grant']);
  });

  test('an old token coming back withdraws the newest one too', async () => {
    const first = await signIn(s());
    const second = await refresh(s(), first.refresh_token);
    await refresh(s(), first.refresh_token);
    assert.equal((await refresh(s(), second.body.refresh_token)).body.error, 'invalid_grant');
  });

  test('may narrow the scope but not widen it', async () => {
    const { refresh_token: rt } = await signIn(s(), { scope: 'openid email offline_access' });
    const narrowed = await refresh(s(), rt, { scope: 'openid email' });
    assert.equal(narrowed.body.scope, 'openid email');
    assert.equal((await refresh(s(), narrowed.body.refresh_token, { scope: 'openid profile' })).body.error, 'invalid_scope');
  });

  test('revoked through the controls or the revocation endpoint stop working', async () => {
    const a = await signIn(s());
    const out = await control(s(), 'revoke', { refreshToken: a.refresh_token });
    assert.equal(out.revokedRefreshTokens, 1);
    assert.equal((await refresh(s(), a.refresh_token)).body.error, 'invalid_grant');

    const b = await signIn(s());
    const res = await fetch(`${s().issuer.url}/oauth/revoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ client_id: s().clientId, token: b.refresh_token }),
    });
    assert.equal(res.status, 200);
    assert.equal((await refresh(s(), b.refresh_token)).body.error, 'invalid_grant');

    const tokens = await control(s(), 'tokens');
    assert.deepEqual(
      tokens.refreshTokens.map((t) => t.status),
      ['revoked', 'revoked'],
    );
  });

  test('revoking a user withdraws its refresh and access tokens', async () => {
    const a = await signIn(s());
    assert.equal((await api(s(), 'user/credits', { token: a.access_token })).status, 200);
    const out = await control(s(), 'revoke', { sub: s().user.sub });
    assert.deepEqual(out, { revokedRefreshTokens: 1, revokedAccessTokens: 1 });
    assert.equal((await api(s(), 'user/credits', { token: a.access_token })).status, 401);
    assert.equal((await refresh(s(), a.refresh_token)).body.error, 'invalid_grant');
    // A new sign-in is not affected by the earlier revocation.
    const b = await signIn(s());
    assert.equal((await api(s(), 'user/credits', { token: b.access_token })).status, 200);
  });
});

describe('/v2/logout', () => {
  test('redirects only to an allowed returnTo', async () => {
    for (const [returnTo, status] of [
      ['http://localhost:5173', 302],
      ['folvendrix://localhost', 302],
      ['https://evil.example/', 400],
      ['http://127.0.0.1:5173.evil.example', 400],
    ]) {
      const res = await fetch(`${s().issuer.url}/v2/logout?returnTo=${encodeURIComponent(returnTo)}`, { redirect: 'manual' });
      assert.equal(res.status, status, returnTo);
      assert.equal(res.headers.get('location'), status === 302 ? returnTo : null, returnTo);
    }
  });

  test('without returnTo says the user is signed out', async () => {
    const res = await fetch(`${s().issuer.url}/v2/logout`, { redirect: 'manual' });
    assert.equal(res.status, 200);
    assert.match(await res.text(), /signed out/);
  });
});
