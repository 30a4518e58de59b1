// The real sign-in library, signing in against a token endpoint on a local socket, with the
// desktop's protected cache: nothing readable of the tokens may reach local storage.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { createProtectedAuthCache } from '../desktop/protected-auth-cache';
import { createAuthClient, SIGN_IN_SCOPE } from './auth-client';

const clientId = 'fvTestClient0000000000000000000001';
const REFRESH_TOKEN = 'rt-never-stored-in-the-clear-7f3a';
let server: Server;
let issuer = '';
let nonce = '';
const tokenRequests: string[] = [];

const b64 = (value: object) => Buffer.from(JSON.stringify(value)).toString('base64url');

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk: Buffer) => (body += chunk.toString()));
    req.on('end', () => {
      res.setHeader('Access-Control-Allow-Origin', '*');
      res.setHeader('Access-Control-Allow-Headers', '*');
      if (req.method === 'OPTIONS') return res.end();
      tokenRequests.push(body);
      const now = Math.floor(Date.now() / 1000);
      const idToken = [
        b64({ alg: 'RS256', typ: 'JWT', kid: 'k1' }),
        b64({ iss: `${issuer}/`, aud: clientId, sub: 'auth0|ada', email: 'ada@example.org', iat: now, exp: now + 3600, nonce }),
        'c2lnbmF0dXJl',
      ].join('.');
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(
        JSON.stringify({
          access_token: 'at-1',
          id_token: idToken,
          refresh_token: REFRESH_TOKEN,
          token_type: 'Bearer',
          expires_in: 86400,
          scope: SIGN_IN_SCOPE,
        }),
      );
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  issuer = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await new Promise((resolve) => server.close(resolve));
});

afterEach(uninstallFakeDesktop);

function sealingDesktop() {
  return installFakeDesktop({
    auth_cache_available: () => true,
    auth_cache_protect: (args) => [...new TextEncoder().encode((args as { value: string }).value)].map((b) => b ^ 0xa5),
    auth_cache_unprotect: (args) => new TextDecoder().decode(Uint8Array.from((args as { value: number[] }).value.map((b) => b ^ 0xa5))),
  });
}

it('in the desktop every stored key is a sealed entry and the refresh token appears in no stored value', async () => {
  const desktop = sealingDesktop();
  const auth = { domain: issuer, clientId, audience: 'https://api.example.com' };
  const client = createAuthClient(auth, () => createProtectedAuthCache(auth.domain, auth.clientId));
  let authorizeUrl = '';

  await client.loginWithRedirect({
    openUrl: (url: string) => {
      authorizeUrl = url;
    },
  } as never);
  const authorize = new URL(authorizeUrl);
  nonce = authorize.searchParams.get('nonce') ?? '';
  expect(authorize.searchParams.get('code_challenge_method')).toBe('S256');
  expect(authorize.searchParams.get('scope')).toBe(SIGN_IN_SCOPE);
  expect(authorize.searchParams.get('redirect_uri')).toBe(window.location.origin);

  // The state is base64 and may hold "+": it goes back encoded, as the provider sends it.
  const state = encodeURIComponent(authorize.searchParams.get('state') ?? '');
  await client.handleRedirectCallback(`${window.location.origin}/?code=code-1&state=${state}`);

  const keys = Object.keys(localStorage);
  expect(keys.length).toBeGreaterThan(0);
  expect(keys.filter((key) => key.startsWith('@@auth0spajs@@'))).toEqual([]);
  expect(keys.every((key) => key.startsWith(`folvendrix:auth:protected:v1:${issuer}:${clientId}:`))).toBe(true);
  const stored = [...keys.map((key) => localStorage.getItem(key)), ...Object.keys(sessionStorage).map((key) => sessionStorage.getItem(key))];
  expect(stored.join('\n')).not.toContain(REFRESH_TOKEN);
  expect(desktop.commands()).toContain('auth_cache_protect');
  expect(tokenRequests[0]).toContain('code_verifier=');

  // A reload: a new client with a new cache reads the sealed entries back without signing in.
  const again = createAuthClient(auth, () => createProtectedAuthCache(auth.domain, auth.clientId));
  expect(await again.getTokenSilently()).toBe('at-1');
  expect((await again.getUser())?.email).toBe('ada@example.org');
  expect(tokenRequests).toHaveLength(1);
});
