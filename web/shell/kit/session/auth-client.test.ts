// The real sign-in library, signing in against a token endpoint on a local socket, with the
// desktop's protected cache: nothing readable of the tokens may reach local storage.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';

import { installFakeDesktop, UNANSWERED, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { BRIDGE_UNREACHABLE } from '../desktop/bridge';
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

/** `answers.unseal` false leaves unseal calls unanswered, as when the page is being left. */
function sealingDesktop(answers = { unseal: true }) {
  return installFakeDesktop({
    auth_cache_available: () => true,
    auth_cache_protect: (args) => [...new TextEncoder().encode((args as { value: string }).value)].map((b) => b ^ 0xa5),
    auth_cache_unprotect: (args) => (answers.unseal ? new TextDecoder().decode(Uint8Array.from((args as { value: number[] }).value.map((b) => b ^ 0xa5))) : UNANSWERED),
  });
}

const auth = () => ({ domain: issuer, clientId, audience: 'https://api.example.com' });

/** Signs in through the redirect round trip; returns the client and the authorize address it opened. */
async function signIn() {
  const client = createAuthClient(auth(), () => createProtectedAuthCache(issuer, clientId));
  let authorizeUrl = '';
  await client.loginWithRedirect({
    openUrl: (url: string) => {
      authorizeUrl = url;
    },
  } as never);
  const authorize = new URL(authorizeUrl);
  nonce = authorize.searchParams.get('nonce') ?? '';
  // The state is base64 and may hold "+": it goes back encoded, as the provider sends it.
  const state = encodeURIComponent(authorize.searchParams.get('state') ?? '');
  await client.handleRedirectCallback(`${window.location.origin}/?code=code-1&state=${state}`);
  return { client, authorize };
}

it('in the desktop every stored key is a sealed entry and the refresh token appears in no stored value', async () => {
  const desktop = sealingDesktop();
  const sent = tokenRequests.length;
  const { authorize } = await signIn();
  expect(authorize.searchParams.get('code_challenge_method')).toBe('S256');
  expect(authorize.searchParams.get('scope')).toBe(SIGN_IN_SCOPE);
  expect(authorize.searchParams.get('redirect_uri')).toBe(window.location.origin);

  const keys = Object.keys(localStorage);
  expect(keys.length).toBeGreaterThan(0);
  expect(keys.filter((key) => key.startsWith('@@auth0spajs@@'))).toEqual([]);
  expect(keys.every((key) => key.startsWith(`folvendrix:auth:protected:v1:${issuer}:${clientId}:`))).toBe(true);
  const stored = [...keys.map((key) => localStorage.getItem(key)), ...Object.keys(sessionStorage).map((key) => sessionStorage.getItem(key))];
  expect(stored.join('\n')).not.toContain(REFRESH_TOKEN);
  expect(desktop.commands()).toContain('auth_cache_protect');
  expect(tokenRequests[sent]).toContain('code_verifier=');

  // A reload: a new client with a new cache reads the sealed entries back without signing in.
  const again = createAuthClient(auth(), () => createProtectedAuthCache(issuer, clientId));
  expect(await again.getTokenSilently()).toBe('at-1');
  expect((await again.getUser())?.email).toBe('ada@example.org');
  expect(tokenRequests).toHaveLength(sent + 1);
});

it('token reads cut off as the page is left keep the sign-in for the next page', async () => {
  const answers = { unseal: true };
  sealingDesktop(answers);
  const { client } = await signIn();
  const sent = tokenRequests.length;
  answers.unseal = false;

  await expect(client.getTokenSilently()).rejects.toBe(BRIDGE_UNREACHABLE);
  await expect(client.getTokenSilently({ cacheMode: 'off' })).rejects.toBe(BRIDGE_UNREACHABLE);

  answers.unseal = true;
  const next = createAuthClient(auth(), () => createProtectedAuthCache(issuer, clientId));
  expect(await next.getTokenSilently()).toBe('at-1');
  expect((await next.getUser())?.email).toBe('ada@example.org');
  expect(tokenRequests).toHaveLength(sent);
});
