// A minimal OpenID Connect issuer for single-page apps: authorization code with PKCE (S256
// only), rotating refresh tokens, logout, discovery and JWKS. It signs in one configured test
// user without a login form.
import { createHash, timingSafeEqual } from 'node:crypto';
import { createServer } from 'node:http';

import {
  HttpError,
  applyCors,
  delay,
  matchesAny,
  readBody,
  sendJson,
  sendPage,
  sendText,
} from './http.mjs';
import { injectedBody } from './hub.mjs';
import { randomToken, signJwt, verifyJwt } from './jwt.mjs';

const CODE_TTL_S = 60;
const SESSION_COOKIE = 'folvendrix_standin_sid';
const MFA_POLICY = 'http://schemas.openid.net/pape/policies/2007/06/multi-factor';
const PROFILE_CLAIMS = ['name', 'given_name', 'family_name', 'nickname', 'picture', 'updated_at'];
const EMAIL_CLAIMS = ['email', 'email_verified'];
// RFC 7636: 43 to 128 characters of the unreserved set.
const VERIFIER_RE = /^[A-Za-z0-9._~-]{43,128}$/;
const CHALLENGE_RE = /^[A-Za-z0-9_-]{43}$/;

const nowS = () => Math.floor(Date.now() / 1000);

class OAuthError extends Error {
  constructor(status, error, description) {
    super(description);
    this.status = status;
    this.error = error;
  }
}

function parseCookies(header) {
  const out = {};
  for (const part of (header ?? '').split(';')) {
    const eq = part.indexOf('=');
    if (eq > 0) out[part.slice(0, eq).trim()] = part.slice(eq + 1).trim();
  }
  return out;
}

function sameText(a, b) {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

function redirectWith(res, target, params, headers = {}) {
  const url = new URL(target);
  for (const [k, v] of Object.entries(params)) if (v !== undefined) url.searchParams.set(k, v);
  res.writeHead(302, { Location: url.toString(), 'Cache-Control': 'no-store', ...headers });
  res.end();
}

export class Issuer {
  /**
   * @param {object} config clientId, audience, user (claims with sub), accessTokenTtl, idTokenTtl,
   *   refreshTokenTtl (seconds), redirectUris / logoutUrls / origins (compiled patterns), key.
   */
  constructor(config, hub) {
    this.config = config;
    this.hub = hub;
    this.url = '';
    this.serve = (req, res) => {
      this.handle(req, res).catch((error) => this.fail(res, error));
    };
    this.server = createServer(this.serve);
    this.reset();
  }

  get iss() {
    return `${this.url}/`;
  }

  reset() {
    this.codes = new Map();
    this.refreshTokens = new Map();
    this.families = new Map();
    this.accessTokens = new Map();
    this.sessions = new Map();
    this.authorizeErrors = [];
    // Other people a test signs in as: the next fresh sign-in is the first queued one.
    this.users = new Map([[this.config.user.sub, this.config.user]]);
    this.nextSignIns = [];
    this.settings = {
      accessTokenTtl: this.config.accessTokenTtl,
      idTokenTtl: this.config.idTokenTtl,
      refreshTokenTtl: this.config.refreshTokenTtl,
    };
  }

  /** Makes `user` known and the next fresh sign-in (one without a session cookie) theirs. */
  signInNextAs(user) {
    this.users.set(user.sub, user);
    this.nextSignIns.push(user);
    return this.nextSignIns.length;
  }

  fail(res, error) {
    if (res.headersSent) {
      res.destroy();
      return;
    }
    if (error instanceof OAuthError) {
      sendJson(res, error.status, { error: error.error, error_description: error.message }, { Pragma: 'no-cache' });
    } else if (error instanceof HttpError) {
      sendJson(res, error.status, typeof error.body === 'string' ? { error: 'invalid_request', error_description: error.body } : error.body);
    } else {
      console.error('issuer stand-in:', error);
      sendJson(res, 500, { error: 'server_error', error_description: 'The identity provider stand-in failed.' });
    }
  }

  async handle(req, res) {
    const url = new URL(req.url, this.url || 'http://127.0.0.1');
    this.hub.record('issuer', req, url);
    if (applyCors(req, res, this.config.origins)) return;

    const rule = this.hub.take('issuer', req.method, url.pathname);
    if (rule) {
      if (rule.delayMs > 0) await delay(rule.delayMs);
      if (rule.drop) {
        req.socket.destroy();
        return;
      }
      for (const [name, value] of Object.entries(rule.headers)) res.setHeader(name, String(value));
      if (rule.status !== undefined) {
        const [type, body] = injectedBody(rule);
        res.writeHead(rule.status, type ? { 'Content-Type': type } : {});
        res.end(body);
        return;
      }
    }

    const route = `${req.method} ${url.pathname}`;
    switch (route) {
      case 'GET /.well-known/openid-configuration':
        return sendJson(res, 200, this.discovery());
      case 'GET /.well-known/jwks.json':
        return sendJson(res, 200, { keys: [this.config.key.publicJwk] });
      case 'GET /authorize':
        return this.authorize(req, res, url);
      case 'POST /oauth/token':
        return this.token(req, res);
      case 'POST /oauth/revoke':
        return this.revokeEndpoint(req, res);
      case 'GET /userinfo':
        return this.userinfo(req, res);
      case 'GET /v2/logout':
        return this.logout(req, res, url);
      default:
        return sendJson(res, 404, { error: 'not_found', error_description: `No such endpoint: ${url.pathname}` });
    }
  }

  discovery() {
    const base = this.url;
    return {
      issuer: this.iss,
      authorization_endpoint: `${base}/authorize`,
      token_endpoint: `${base}/oauth/token`,
      revocation_endpoint: `${base}/oauth/revoke`,
      userinfo_endpoint: `${base}/userinfo`,
      end_session_endpoint: `${base}/v2/logout`,
      jwks_uri: `${base}/.well-known/jwks.json`,
      response_types_supported: ['code'],
      response_modes_supported: ['query'],
      grant_types_supported: ['authorization_code', 'refresh_token'],
      code_challenge_methods_supported: ['S256'],
      subject_types_supported: ['public'],
      id_token_signing_alg_values_supported: ['RS256'],
      token_endpoint_auth_methods_supported: ['none'],
      scopes_supported: ['openid', 'profile', 'email', 'offline_access'],
      claims_supported: ['sub', 'iss', 'aud', 'exp', 'iat', 'nonce', 'auth_time', ...PROFILE_CLAIMS, ...EMAIL_CLAIMS],
    };
  }

  // ---- /authorize -------------------------------------------------------------------------

  authorize(req, res, url) {
    const q = Object.fromEntries(url.searchParams);
    // Until client and redirect address are known good, nothing is sent back to the address.
    if (q.client_id !== this.config.clientId) {
      return sendPage(res, 400, 'Sign-in refused', 'Unknown client_id.');
    }
    if (!matchesAny(this.config.redirectUris, q.redirect_uri)) {
      return sendPage(res, 400, 'Sign-in refused', 'The redirect_uri is not an allowed callback address.');
    }
    const back = (error, description) =>
      redirectWith(res, q.redirect_uri, { error, error_description: description, state: q.state });

    if (q.response_type !== 'code') return back('unsupported_response_type', 'Only response_type=code is supported.');
    if (q.response_mode !== undefined && q.response_mode !== 'query') {
      return back('invalid_request', `response_mode ${q.response_mode} is not supported.`);
    }
    if (q.code_challenge_method !== 'S256') {
      return back('invalid_request', 'code_challenge_method must be S256.');
    }
    if (!CHALLENGE_RE.test(q.code_challenge ?? '')) {
      return back('invalid_request', 'code_challenge must be a base64url SHA-256 digest.');
    }
    const scopes = (q.scope ?? '').split(' ').filter(Boolean);
    if (!scopes.includes('openid')) return back('invalid_scope', 'The scope must include openid.');
    if (q.audience !== undefined && q.audience !== this.config.audience) {
      return back('access_denied', `Service not found: ${q.audience}`);
    }

    const cookies = parseCookies(req.headers.cookie);
    let sid = cookies[SESSION_COOKIE];
    let session = sid ? this.sessions.get(sid) : undefined;
    if (q.prompt === 'none' && !session) return back('login_required', 'Login required');

    const queued = this.authorizeErrors.shift();
    if (queued) return back(queued.error, queued.error_description);

    if (!session || q.prompt === 'login') {
      sid = randomToken(24);
      session = { sub: (this.nextSignIns.shift() ?? this.config.user).sub, authTime: nowS() };
      this.sessions.set(sid, session);
    }

    const code = randomToken(32);
    const acr = (q.acr_values ?? '').split(' ').includes(MFA_POLICY) ? MFA_POLICY : undefined;
    this.codes.set(code, {
      clientId: q.client_id,
      redirectUri: q.redirect_uri,
      challenge: q.code_challenge,
      nonce: q.nonce,
      scope: scopes.join(' '),
      audience: q.audience,
      sub: session.sub,
      authTime: session.authTime,
      acr,
      expiresAt: nowS() + CODE_TTL_S,
      used: false,
      family: null,
    });
    redirectWith(
      res,
      q.redirect_uri,
      { code, state: q.state },
      { 'Set-Cookie': `${SESSION_COOKIE}=${sid}; Path=/; HttpOnly; SameSite=Lax` },
    );
  }

  // ---- /oauth/token -----------------------------------------------------------------------

  async readParams(req) {
    const body = await readBody(req, 64 * 1024);
    const type = (req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
    if (type === 'application/x-www-form-urlencoded') return Object.fromEntries(new URLSearchParams(body.toString('utf8')));
    if (type === 'application/json') {
      try {
        const value = JSON.parse(body.toString('utf8'));
        if (value && typeof value === 'object' && !Array.isArray(value)) return value;
      } catch {
        // falls through to the refusal below
      }
      throw new OAuthError(400, 'invalid_request', 'The body is not a JSON object.');
    }
    throw new OAuthError(400, 'invalid_request', 'Send the parameters as a form or as JSON.');
  }

  checkClient(params) {
    if (params.client_id !== this.config.clientId) throw new OAuthError(401, 'invalid_client', 'Unknown client.');
  }

  async token(req, res) {
    const params = await this.readParams(req);
    let answer;
    if (params.grant_type === 'authorization_code') answer = this.exchangeCode(params);
    else if (params.grant_type === 'refresh_token') answer = this.rotateRefreshToken(params);
    else throw new OAuthError(400, 'unsupported_grant_type', `Grant type ${params.grant_type} is not supported.`);
    sendJson(res, 200, answer, { Pragma: 'no-cache' });
  }

  exchangeCode(params) {
    this.checkClient(params);
    const grant = this.codes.get(params.code ?? '');
    if (!grant || grant.clientId !== params.client_id) {
      throw new OAuthError(403, 'invalid_grant', 'Invalid authorization code');
    }
    if (grant.used) {
      // A code presented twice may have been stolen: whatever it gave out is withdrawn.
      if (grant.family) this.revokeFamily(grant.family);
      throw new OAuthError(403, 'invalid_grant', 'Invalid authorization code');
    }
    grant.used = true;
    if (grant.expiresAt <= nowS()) throw new OAuthError(403, 'invalid_grant', 'Invalid authorization code');
    if (params.redirect_uri !== grant.redirectUri) {
      throw new OAuthError(403, 'invalid_grant', 'redirect_uri does not match the one used to authorize.');
    }
    const verifier = params.code_verifier ?? '';
    if (!VERIFIER_RE.test(verifier)) throw new OAuthError(403, 'invalid_grant', 'Failed to verify code verifier');
    const challenge = createHash('sha256').update(verifier).digest('base64url');
    if (!sameText(challenge, grant.challenge)) throw new OAuthError(403, 'invalid_grant', 'Failed to verify code verifier');

    const session = { sub: grant.sub, scope: grant.scope, audience: grant.audience, authTime: grant.authTime, acr: grant.acr };
    const answer = this.issue(session, grant.nonce);
    if (grant.scope.split(' ').includes('offline_access')) {
      const family = randomToken(12);
      this.families.set(family, { ...session, clientId: grant.clientId, revoked: false, tokens: [] });
      grant.family = family;
      answer.refresh_token = this.newRefreshToken(family);
    }
    return answer;
  }

  rotateRefreshToken(params) {
    this.checkClient(params);
    const record = this.refreshTokens.get(params.refresh_token ?? '');
    const family = record && this.families.get(record.family);
    if (!record || !family || family.clientId !== params.client_id) {
      throw new OAuthError(403, 'invalid_grant', 'Unknown or invalid refresh token.');
    }
    if (record.status === 'rotated') {
      // An old token coming back means two holders: the whole chain is withdrawn.
      this.revokeFamily(record.family);
      throw new OAuthError(403, 'invalid_grant', 'Unknown or invalid refresh token.');
    }
    if (record.status !== 'active' || family.revoked || record.expiresAt <= nowS()) {
      throw new OAuthError(403, 'invalid_grant', 'Unknown or invalid refresh token.');
    }
    let scope = family.scope;
    if (params.scope !== undefined) {
      const granted = new Set(family.scope.split(' '));
      const asked = String(params.scope).split(' ').filter(Boolean);
      if (!asked.every((s) => granted.has(s))) throw new OAuthError(403, 'invalid_scope', 'The scope exceeds the one granted.');
      scope = asked.join(' ');
    }
    if (params.audience !== undefined && params.audience !== family.audience) {
      throw new OAuthError(403, 'access_denied', `Service not found: ${params.audience}`);
    }
    record.status = 'rotated';
    const answer = this.issue({ ...family, scope }, undefined);
    answer.refresh_token = this.newRefreshToken(record.family);
    return answer;
  }

  newRefreshToken(familyId) {
    const token = randomToken(48);
    this.refreshTokens.set(token, {
      family: familyId,
      status: 'active',
      issuedAt: Date.now(),
      expiresAt: nowS() + this.settings.refreshTokenTtl,
    });
    this.families.get(familyId).tokens.push(token);
    return token;
  }

  revokeFamily(familyId) {
    const family = this.families.get(familyId);
    if (!family) return 0;
    family.revoked = true;
    let n = 0;
    for (const token of family.tokens) {
      const record = this.refreshTokens.get(token);
      if (record.status !== 'revoked') {
        if (record.status === 'active') n += 1;
        record.status = 'revoked';
      }
    }
    return n;
  }

  claimsFor(sub, scope) {
    const user = this.users.get(sub);
    if (!user) return { sub };
    const scopes = new Set(scope.split(' '));
    const claims = { sub };
    for (const name of PROFILE_CLAIMS) if (scopes.has('profile') && user[name] !== undefined) claims[name] = user[name];
    for (const name of EMAIL_CLAIMS) if (scopes.has('email') && user[name] !== undefined) claims[name] = user[name];
    return claims;
  }

  issue(session, nonce) {
    const iat = nowS();
    const audience = session.audience ? [session.audience, `${this.iss}userinfo`] : [`${this.iss}userinfo`];
    const jti = randomToken(16);
    const accessToken = signJwt(this.config.key, {
      iss: this.iss,
      sub: session.sub,
      aud: audience,
      iat,
      exp: iat + this.settings.accessTokenTtl,
      scope: session.scope,
      azp: this.config.clientId,
      jti,
    });
    this.accessTokens.set(jti, { sub: session.sub, token: accessToken, revoked: false });
    const idToken = signJwt(this.config.key, {
      ...this.claimsFor(session.sub, session.scope),
      iss: this.iss,
      aud: this.config.clientId,
      iat,
      exp: iat + this.settings.idTokenTtl,
      auth_time: session.authTime,
      ...(nonce !== undefined ? { nonce } : {}),
      ...(session.acr ? { acr: session.acr, amr: ['mfa'] } : {}),
    });
    return {
      access_token: accessToken,
      id_token: idToken,
      scope: session.scope,
      expires_in: this.settings.accessTokenTtl,
      token_type: 'Bearer',
    };
  }

  // ---- revocation, userinfo, logout -------------------------------------------------------

  async revokeEndpoint(req, res) {
    const params = await this.readParams(req);
    this.checkClient(params);
    const record = this.refreshTokens.get(params.token ?? '');
    if (record) this.revokeFamily(record.family);
    sendJson(res, 200, undefined);
  }

  /** Control-side revocation. Returns how many tokens were withdrawn of each kind. */
  revoke({ refreshToken, accessToken, sub, all }) {
    let refresh = 0;
    let access = 0;
    const revokeAccess = (predicate) => {
      for (const record of this.accessTokens.values()) {
        if (!record.revoked && predicate(record)) {
          record.revoked = true;
          access += 1;
        }
      }
    };
    if (refreshToken !== undefined) {
      const record = this.refreshTokens.get(String(refreshToken));
      if (!record) throw new HttpError(404, { detail: 'No such refresh token' });
      refresh += this.revokeFamily(record.family);
    }
    if (accessToken !== undefined) {
      const record = [...this.accessTokens.values()].find((r) => r.token === accessToken);
      if (!record) throw new HttpError(404, { detail: 'No such access token' });
      revokeAccess((r) => r === record);
    }
    if (sub !== undefined || all === true) {
      const matches = (s) => all === true || s === sub;
      for (const [id, family] of this.families) if (matches(family.sub)) refresh += this.revokeFamily(id);
      revokeAccess((record) => matches(record.sub));
    }
    return { revokedRefreshTokens: refresh, revokedAccessTokens: access };
  }

  isAccessTokenRevoked(jti) {
    const record = this.accessTokens.get(jti);
    return record !== undefined && record.revoked;
  }

  tokens() {
    const refreshTokens = [];
    for (const [token, record] of this.refreshTokens) {
      const family = this.families.get(record.family);
      refreshTokens.push({ token, status: family.revoked && record.status === 'active' ? 'revoked' : record.status, sub: family.sub, issuedAt: record.issuedAt });
    }
    const accessTokens = [...this.accessTokens.values()].map(({ sub, token, revoked }) => ({ token, sub, revoked }));
    return { refreshTokens, accessTokens };
  }

  async userinfo(req, res) {
    const header = req.headers.authorization ?? '';
    const token = header.startsWith('Bearer ') ? header.slice(7) : '';
    try {
      const claims = await verifyJwt(token, {
        findKey: (kid) => (kid === this.config.key.kid ? this.config.key.publicJwk : null),
        issuer: this.iss,
        audience: `${this.iss}userinfo`,
      });
      if (this.isAccessTokenRevoked(claims.jti)) throw new Error('revoked');
      sendJson(res, 200, this.claimsFor(claims.sub, claims.scope ?? ''));
    } catch {
      sendText(res, 401, 'Unauthorized', 'text/plain; charset=utf-8', { 'WWW-Authenticate': 'Bearer error="invalid_token"' });
    }
  }

  logout(req, res, url) {
    const clientId = url.searchParams.get('client_id');
    const returnTo = url.searchParams.get('returnTo');
    if (clientId !== null && clientId !== this.config.clientId) {
      return sendPage(res, 400, 'Sign-out refused', 'Unknown client_id.');
    }
    if (returnTo !== null && !matchesAny(this.config.logoutUrls, returnTo)) {
      return sendPage(res, 400, 'Sign-out refused', 'The returnTo address is not an allowed sign-out address.');
    }
    const sid = parseCookies(req.headers.cookie)[SESSION_COOKIE];
    if (sid) this.sessions.delete(sid);
    const clear = { 'Set-Cookie': `${SESSION_COOKIE}=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0` };
    if (returnTo === null) {
      res.setHeader('Set-Cookie', clear['Set-Cookie']);
      return sendPage(res, 200, 'Signed out', 'You are signed out.');
    }
    res.writeHead(302, { Location: returnTo, 'Cache-Control': 'no-store', ...clear });
    res.end();
  }
}
