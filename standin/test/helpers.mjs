// Real stand-ins on free loopback ports, and the client steps a single-page app takes.
import { createHash, randomBytes } from 'node:crypto';
import { after, before } from 'node:test';

import { startStandins } from '../lib/standins.mjs';

export const APP_ORIGIN = 'http://127.0.0.1:5173';

/** Starts the stand-ins once for the file; `s()` gives them to tests. */
export function useStandins(options = {}) {
  let standins;
  before(async () => {
    standins = await startStandins({ apiPort: 0, issuerPort: 0, ...options });
  });
  after(async () => {
    await standins?.close();
  });
  return () => standins;
}

export function pkce() {
  const verifier = randomBytes(32).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

export function decodePart(token, index) {
  return JSON.parse(Buffer.from(token.split('.')[index], 'base64url').toString('utf8'));
}

export async function control(s, path, body, method = body === undefined ? 'GET' : 'POST') {
  const res = await fetch(`${s.control}/${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const value = await res.json();
  if (!res.ok) throw new Error(`control ${path}: ${res.status} ${JSON.stringify(value)}`);
  return value;
}

export function authorizeUrl(s, params = {}) {
  const url = new URL(`${s.issuer.url}/authorize`);
  const defaults = {
    client_id: s.clientId,
    redirect_uri: APP_ORIGIN,
    response_type: 'code',
    response_mode: 'query',
    scope: 'openid profile email offline_access',
    audience: s.audience,
    state: 'state-123',
    nonce: 'nonce-456',
    code_challenge_method: 'S256',
  };
  for (const [k, v] of Object.entries({ ...defaults, ...params })) if (v !== undefined) url.searchParams.set(k, v);
  return url;
}

/** GET /authorize without following the redirect: {status, location (URL or null), cookie}. */
export async function authorize(s, params = {}, cookie) {
  const res = await fetch(authorizeUrl(s, params), { redirect: 'manual', headers: cookie ? { Cookie: cookie } : {} });
  const location = res.headers.get('location');
  const setCookie = res.headers.get('set-cookie');
  await res.arrayBuffer();
  return {
    status: res.status,
    location: location ? new URL(location) : null,
    cookie: setCookie ? setCookie.split(';')[0] : cookie,
  };
}

export async function tokenRequest(s, params, { json = false, origin } = {}) {
  const res = await fetch(`${s.issuer.url}/oauth/token`, {
    method: 'POST',
    headers: {
      'Content-Type': json ? 'application/json' : 'application/x-www-form-urlencoded',
      ...(origin ? { Origin: origin } : {}),
    },
    body: json ? JSON.stringify(params) : new URLSearchParams(params).toString(),
  });
  return { status: res.status, headers: res.headers, body: await res.json() };
}

/** The whole sign-in a browser app makes: authorize, then exchange the code. */
export async function signIn(s, params = {}) {
  const { verifier, challenge } = pkce();
  const auth = await authorize(s, { code_challenge: challenge, ...params });
  const code = auth.location?.searchParams.get('code');
  if (!code) throw new Error(`authorize gave no code: ${auth.status} ${auth.location}`);
  const redirectUri = params.redirect_uri ?? APP_ORIGIN;
  const token = await tokenRequest(s, {
    grant_type: 'authorization_code',
    client_id: s.clientId,
    code,
    code_verifier: verifier,
    redirect_uri: redirectUri,
  });
  if (token.status !== 200) throw new Error(`token exchange failed: ${JSON.stringify(token.body)}`);
  return { ...token.body, cookie: auth.cookie };
}

export function refresh(s, refreshToken, extra = {}) {
  return tokenRequest(s, { grant_type: 'refresh_token', client_id: s.clientId, refresh_token: refreshToken, ...extra });
}

/** A call to the service: {status, headers, body (parsed JSON, text, or null)}. */
export async function api(s, endpoint, { token, method = 'GET', body, origin, headers = {} } = {}) {
  const res = await fetch(`${s.api.base}api/v1/${endpoint}`, {
    method,
    headers: {
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
      ...(origin ? { Origin: origin } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed = null;
  if (text !== '') {
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = text;
    }
  }
  return { status: res.status, headers: res.headers, body: parsed };
}
