// A stubbed fetch that answers the cloud service's endpoints from a table and records every
// request, so component tests see what was sent without a server.
import { vi } from 'vitest';

export interface SentRequest {
  method: string;
  /** The endpoint below /api/v1/, without the query. */
  endpoint: string;
  query: URLSearchParams;
  body: unknown;
  authorization: string | null;
}

export type Answer = unknown | ((request: SentRequest) => unknown);

export interface Reply {
  status: number;
  body?: unknown;
  headers?: Record<string, string>;
  /** Sent as it stands instead of `body` as JSON. */
  text?: string;
}

/** A reply other than 200 with a JSON body. */
export function reply(status: number, body?: unknown, headers?: Record<string, string>): Reply & { __reply: true } {
  return { status, body, headers, __reply: true };
}

/** A reply whose body is sent as it stands: broken JSON, an HTML page. */
export function rawReply(status: number, text: string, contentType = 'application/json'): Reply & { __reply: true } {
  return { status, text, headers: { 'Content-Type': contentType }, __reply: true };
}

function isReply(value: unknown): value is Reply {
  return typeof value === 'object' && value !== null && '__reply' in value;
}

export function fakeService(routes: Record<string, Answer>) {
  const sent: SentRequest[] = [];
  const table = new Map(Object.entries(routes));
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url);
    const method = (init.method ?? 'GET').toUpperCase();
    const marker = url.pathname.indexOf('/api/v1/');
    const endpoint = marker >= 0 ? url.pathname.slice(marker + '/api/v1/'.length) : url.pathname;
    const headers = new Headers(init.headers);
    let body: unknown = undefined;
    if (typeof init.body === 'string') body = init.body === '' ? undefined : JSON.parse(init.body);
    const request: SentRequest = { method, endpoint, query: url.searchParams, body, authorization: headers.get('Authorization') };
    sent.push(request);
    const key = `${method} ${endpoint}`;
    if (!table.has(key)) return new Response(JSON.stringify({ detail: 'Not Found' }), { status: 404 });
    const answer = table.get(key);
    const value = typeof answer === 'function' ? await (answer as (r: SentRequest) => unknown)(request) : answer;
    if (isReply(value)) {
      const sentBody = value.text ?? (value.body === undefined ? null : JSON.stringify(value.body));
      return new Response(sentBody, {
        status: value.status,
        headers: { 'Content-Type': 'application/json', ...value.headers },
      });
    }
    if (value === undefined) return new Response(null, { status: 204 });
    return new Response(JSON.stringify(value), { status: 200, headers: { 'Content-Type': 'application/json' } });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    sent,
    fetchMock,
    /** Replaces or adds one answer. */
    answer(key: string, value: Answer) {
      table.set(key, value);
    },
    calls(key: string): SentRequest[] {
      return sent.filter((r) => `${r.method} ${r.endpoint}` === key);
    },
  };
}
