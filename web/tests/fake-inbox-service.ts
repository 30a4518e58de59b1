// A fetch stand-in for the notification endpoints: a list the tests seed, paging by limit and
// offset, removals and clearing, and a log of every request it saw.
import { vi } from 'vitest';

import type { InboxNotification } from '../shell/account/notifications/inbox-model';

export interface SeenRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  body: unknown;
}

export function fakeInboxService(initial: InboxNotification[]) {
  const state = { list: [...initial], seen: [] as SeenRequest[], failDeletes: false, failLists: 0 };
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(typeof input === 'string' || input instanceof URL ? input : input.url);
    const method = (init.method ?? 'GET').toUpperCase();
    const path = url.pathname.replace(/^.*\/api\/v1\//, '');
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
    state.seen.push({ method, path, query: url.searchParams, body });
    const json = (status: number, value?: unknown) => new Response(value === undefined ? null : JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
    if (method === 'GET' && path === 'notifications') {
      if (state.failLists > 0) {
        state.failLists -= 1;
        return json(500, { detail: 'Internal server error' });
      }
      const limit = Number(url.searchParams.get('limit') ?? 30);
      const offset = Number(url.searchParams.get('offset') ?? 0);
      return json(200, { notifications: state.list.slice(offset, offset + limit), total: state.list.length });
    }
    if (method === 'POST' && path === 'notifications/clear') {
      state.list = [];
      return json(200, { cleared: 0 });
    }
    if (method === 'DELETE' && path.startsWith('notifications/')) {
      if (state.failDeletes) return json(500, { detail: 'down' });
      const id = decodeURIComponent(path.slice('notifications/'.length));
      state.list = state.list.filter((n) => String(n.id) !== id);
      return json(204);
    }
    return json(404, { detail: 'Not found' });
  });
  return { state, fetch };
}

export function sampleNotifications(count: number, start = Date.parse('2026-03-10T09:00:00Z')): InboxNotification[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `ntf_${i + 1}`,
    kind: i % 3 === 0 ? 'comment' : 'job_complete',
    title: `Notification ${i + 1}`,
    body: `Body ${i + 1}`,
    link: '/workspace',
    created_at: new Date(start - i * 60_000).toISOString(),
  }));
}
