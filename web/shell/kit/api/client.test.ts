// @vitest-environment node
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { bus } from '../events/event-dispatcher';
import { ApiError, apiBlob, apiGet, apiPath, apiPost, apiUrl, errorMessage, publicPost, setApiBaseForTests, setTokenRefresher } from './client';

interface Seen {
  method: string;
  url: string;
  authorization: string | undefined;
  contentType: string | undefined;
  body: string;
}

type Reply = (req: Seen, res: ServerResponse) => void;

let server: Server;
let base = '';
const seen: Seen[] = [];
let reply: Reply = (_req, res) => res.end();

function json(res: ServerResponse, status: number, body: unknown, headers: Record<string, string> = {}) {
  res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
  res.end(JSON.stringify(body));
}

beforeAll(async () => {
  server = createServer((req: IncomingMessage, res) => {
    let body = '';
    req.on('data', (chunk: Buffer) => (body += chunk.toString()));
    req.on('end', () => {
      const entry = {
        method: req.method ?? '',
        url: req.url ?? '',
        authorization: req.headers.authorization,
        contentType: req.headers['content-type'],
        body,
      };
      seen.push(entry);
      reply(entry, res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  setApiBaseForTests(base);
});

afterAll(async () => {
  setApiBaseForTests(null);
  await new Promise((resolve) => server.close(resolve));
});

afterEach(() => {
  seen.length = 0;
  setTokenRefresher(null);
  vi.restoreAllMocks();
});

/** 401 for the stale token, 200 for any other. */
const acceptsOnly =
  (good: string): Reply =>
  (req, res) =>
    req.authorization === `Bearer ${good}` ? json(res, 200, { ok: true }) : json(res, 401, { detail: 'Token expired' });

describe('URLs', () => {
  it('puts the endpoint after the base, "api/" and "v1/", with or without a trailing slash on the base', () => {
    setApiBaseForTests('https://api.example.com');
    const without = apiUrl('user/credits');
    setApiBaseForTests('https://api.example.com/');
    const withSlash = apiUrl('user/credits');
    setApiBaseForTests(base);

    expect(without).toBe('https://api.example.com/api/v1/user/credits');
    expect(withSlash).toBe(without);
  });

  it('encodes every value put into a path or query', () => {
    expect(apiPath`jobs/${'a/../b?x=1#'}/items?q=${'a&b=c'}&n=${7}`).toBe('jobs/a%2F..%2Fb%3Fx%3D1%23/items?q=a%26b%3Dc&n=7');
  });
});

describe('renewing the token after a 401', () => {
  it('a refresher that yields a new token gives exactly two requests and the second answer', async () => {
    reply = acceptsOnly('fresh');
    setTokenRefresher(async () => 'fresh');

    await expect(apiGet('user/credits', 'stale')).resolves.toEqual({ ok: true });

    expect(seen.map((r) => r.authorization)).toEqual(['Bearer stale', 'Bearer fresh']);
    expect(seen.every((r) => r.url === '/api/v1/user/credits' && r.method === 'GET')).toBe(true);
  });

  it.each([
    ['no refresher', null],
    ['a refresher that yields the same token', async () => 'stale'],
    ['a refresher that yields nothing', async () => null],
    ['a refresher that throws', async () => Promise.reject(new Error('offline'))],
  ])('%s gives exactly one request and reports the 401', async (_name, refresh) => {
    reply = acceptsOnly('fresh');
    setTokenRefresher(refresh);

    const error = await apiGet('user/credits', 'stale').catch((e: unknown) => e);

    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 401, message: 'Token expired' });
    expect(seen).toHaveLength(1);
  });

  it('never retries twice: a retry that is refused again is what the caller gets', async () => {
    reply = (_req, res) => json(res, 401, { detail: 'Still no' });
    const refresh = vi.fn(async () => 'fresh');
    setTokenRefresher(refresh);

    await expect(apiPost('jobs', 'stale', { a: 1 })).rejects.toMatchObject({ status: 401, message: 'Still no' });

    expect(seen).toHaveLength(2);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(seen[1]).toMatchObject({ method: 'POST', body: '{"a":1}', contentType: 'application/json' });
  });

  it('replaces an Authorization header the caller gave', async () => {
    reply = (_req, res) => json(res, 200, {});
    const { apiCall } = await import('./client');

    await apiCall('x', 'mine', { headers: { Authorization: 'Basic abc', 'X-Other': '1' } });

    expect(seen[0]?.authorization).toBe('Bearer mine');
  });
});

describe('error bodies', () => {
  it.each([
    {
      name: 'string detail',
      status: 400,
      body: '{"detail":"Name is taken"}',
      expected: { message: 'Name is taken', code: undefined, problems: undefined, extra: undefined },
    },
    {
      name: 'list detail',
      status: 422,
      body: '{"detail":[{"loc":["body","name"],"msg":"field required"},{"loc":["body","institution"],"msg":"String should have at most 100 characters"},{"msg":"no place"}]}',
      expected: {
        message: "Some of the information entered isn't valid. Check it and try again.",
        extra: undefined,
        fields: { name: 'field required', institution: 'String should have at most 100 characters' },
      },
    },
    {
      name: 'object detail with code and problems',
      status: 409,
      body: '{"detail":{"message":"Seats exceeded","code":"seat_limit","problems":["a",3,"b",null]}}',
      expected: { message: 'Seats exceeded', code: 'seat_limit', problems: ['a', 'b'], extra: undefined },
    },
    {
      name: 'detail beside another top-level key',
      status: 402,
      body: '{"detail":"Not enough credits","needed":12}',
      expected: { message: 'Not enough credits', extra: { needed: 12 } },
    },
    {
      name: 'HTML error page',
      status: 500,
      body: '<html><body><h1>Internal Server Error</h1></body></html>',
      expected: { message: 'Something went wrong. Please try again.', code: undefined, extra: undefined },
    },
    { name: 'JSON null', status: 500, body: 'null', expected: { message: 'Something went wrong. Please try again.' } },
  ])('$name', async ({ status, body, expected }) => {
    reply = (_req, res) => {
      res.writeHead(status, { 'Content-Type': body.startsWith('<') ? 'text/html' : 'application/json' });
      res.end(body);
    };

    const error = (await apiGet('x', 't').catch((e: unknown) => e)) as ApiError;

    expect(error).toBeInstanceOf(ApiError);
    expect(error.name).toBe('ApiError');
    expect({ status: error.status, ...expected }).toEqual({
      status,
      ...Object.fromEntries(Object.keys(expected).map((key) => [key, (error as unknown as Record<string, unknown>)[key]])),
    });
    expect('extra' in error).toBe(expected.extra !== undefined);
  });

  it('a 401 asking for a new sign-in shows the expired message and raises its event', async () => {
    reply = (_req, res) => json(res, 401, { detail: 'session_reauth_required' });
    const heard = vi.fn();
    bus().on('session_reauth_required', heard);

    await expect(apiGet('x', 't')).rejects.toMatchObject({ message: 'Your sign-in expired. Signing you back in.' });

    bus().off('session_reauth_required', heard);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('a deactivated account raises its event with the detail before the error is thrown', async () => {
    reply = (_req, res) => json(res, 403, { detail: 'Your account was deactivated.' }, { 'X-Error-Code': 'account_deactivated' });
    const heard = vi.fn();
    bus().on('account_deactivated', heard);

    await expect(apiGet('x', 't')).rejects.toMatchObject({ status: 403 });

    bus().off('account_deactivated', heard);
    expect(heard).toHaveBeenCalledWith({ message: 'Your account was deactivated.' });
  });

  it.each([
    [429, '12', 12],
    [429, '1.5', 1.5],
    [429, '0', undefined],
    [429, 'Wed, 21 Oct 2026 07:28:00 GMT', undefined],
    [503, '12', undefined],
  ])('status %i with Retry-After %s sets retryAfterSeconds to %s', async (status, header, expected) => {
    reply = (_req, res) => json(res, status, { detail: 'Slow down' }, { 'Retry-After': header });

    const error = (await apiGet('x', 't').catch((e: unknown) => e)) as ApiError;

    expect(error.retryAfterSeconds).toBe(expected);
  });
});

describe('successful answers', () => {
  it.each([
    ['a 204', 204, ''],
    ['a 200 with an empty body', 200, ''],
  ])('%s yields null', async (_name, status, body) => {
    reply = (_req, res) => {
      res.writeHead(status);
      res.end(body);
    };

    await expect(apiGet('x', 't')).resolves.toBeNull();
  });

  it('a 200 whose body is not JSON is an ApiError with the default message', async () => {
    reply = (_req, res) => res.end('<html>ok</html>');

    await expect(apiGet('x', 't')).rejects.toMatchObject({ status: 200, message: 'Something went wrong. Please try again.' });
  });
});

describe('downloads', () => {
  it.each([
    ['attachment; filename="report 2026.csv"', 'report 2026.csv'],
    ['attachment; filename=plain.pdf', 'plain.pdf'],
    [undefined, null],
  ])('Content-Disposition %s gives the file name %s', async (header, expected) => {
    reply = (_req, res) => {
      res.writeHead(200, header ? { 'Content-Disposition': header } : {});
      res.end('a,b\n1,2\n');
    };

    const { blob, filename } = await apiBlob('exports/1', 't');

    expect(filename).toBe(expected);
    expect(await blob.text()).toBe('a,b\n1,2\n');
  });

  it('posts a JSON body when one is given', async () => {
    reply = (_req, res) => res.end('x');

    await apiBlob('exports', 't', { ids: [1] });

    expect(seen[0]).toMatchObject({ method: 'POST', body: '{"ids":[1]}', contentType: 'application/json' });
  });
});

describe('public requests', () => {
  it('send no token, are never retried and keep the service detail unmapped', async () => {
    reply = (_req, res) => json(res, 401, { detail: 'session_reauth_required' });
    setTokenRefresher(async () => 'fresh');
    const heard = vi.fn();
    bus().on('session_reauth_required', heard);

    await expect(publicPost('account/resend-verification', { email: 'a@b.org' })).rejects.toMatchObject({
      status: 401,
      message: 'session_reauth_required',
    });

    bus().off('session_reauth_required', heard);
    expect(heard).not.toHaveBeenCalled();
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({ authorization: undefined, body: '{"email":"a@b.org"}', contentType: 'application/json' });
  });
});

describe('user messages', () => {
  it('gives an ApiError its own message whatever the fallback, and a network failure the fallback', async () => {
    setApiBaseForTests('http://127.0.0.1:1');
    const network = await apiGet('x', 't').catch((e: unknown) => e);
    setApiBaseForTests(base);

    expect(network).not.toBeInstanceOf(ApiError);
    expect(errorMessage(network, 'Could not load.')).toBe('Could not load.');
    expect(errorMessage(new ApiError(400, 'Bad name'), 'Could not load.')).toBe('Bad name');
    expect(errorMessage(undefined)).toBe('Something went wrong. Please try again.');
  });

  it('a lapsed sign-in gives the expired message and raises "session_expired"', () => {
    const heard = vi.fn();
    bus().on('session_expired', heard);

    expect(errorMessage({ error: 'invalid_grant' }, 'x')).toBe('Your sign-in expired. Signing you back in.');
    expect(errorMessage({ error: 'timeout' }, 'x')).toBe('x');

    bus().off('session_expired', heard);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});
