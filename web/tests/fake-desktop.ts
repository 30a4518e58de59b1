// A stand-in for the desktop window's frame in component tests: sets the two globals the frame
// injects and answers command calls the way the frame does (200 JSON or bytes, 400 a JSON string).
import { vi } from 'vitest';

export const FAKE_IPC_BASE = 'http://desktop-bridge.test/';
const EVENT_NAME = 'folvendrix:event';

export interface FakeCall {
  command: string;
  args: unknown;
  headers: Record<string, string>;
}

/** A handler's answer that leaves the call unanswered: the page's fetch fails, as when a page is left mid-call. */
export const UNANSWERED = Symbol('unanswered');

/** Return a value to answer, an ArrayBuffer for a raw reply, or throw a string to refuse. */
export type FakeHandler = (args: unknown, call: FakeCall) => unknown;

export interface FakeDesktop {
  calls: FakeCall[];
  handlers: Record<string, FakeHandler>;
  /** What the frame would dispatch for a subscribed native event. */
  emit: (event: string, payload: unknown) => void;
  commands: () => string[];
}

export function installFakeDesktop(handlers: Record<string, FakeHandler> = {}): FakeDesktop {
  const calls: FakeCall[] = [];
  let nextListenerId = 1;
  const all: Record<string, FakeHandler> = {
    'plugin:event|listen': () => nextListenerId++,
    'plugin:event|unlisten': () => null,
    ...handlers,
  };
  const realFetch = globalThis.fetch;
  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    if (!url.startsWith(FAKE_IPC_BASE)) return realFetch(input, init);
    const command = decodeURIComponent(url.slice(FAKE_IPC_BASE.length));
    const headers = Object.fromEntries(new Headers(init?.headers).entries());
    const raw = headers['content-type'] === 'application/octet-stream';
    const args = raw ? new Uint8Array(init?.body as Uint8Array) : JSON.parse(String(init?.body ?? '{}'));
    const call = { command, args, headers };
    calls.push(call);
    const handler = all[command];
    if (!handler) return new Response(JSON.stringify(`unknown command ${command}`), { status: 400 });
    let result: unknown;
    try {
      result = await handler(args, call);
    } catch (error) {
      return new Response(JSON.stringify(String(error)), { status: 400, headers: { 'Content-Type': 'application/json' } });
    }
    if (result === UNANSWERED) throw new TypeError('Load cancelled');
    if (result instanceof ArrayBuffer) {
      return new Response(result, { status: 200, headers: { 'Content-Type': 'application/octet-stream' } });
    }
    return new Response(JSON.stringify(result ?? null), { status: 200, headers: { 'Content-Type': 'application/json' } });
  });
  window.__FOLVENDRIX_DESKTOP__ = true;
  window.__FOLVENDRIX_BRIDGE__ = Object.freeze({ ipcBase: FAKE_IPC_BASE, eventName: EVENT_NAME });
  return {
    calls,
    handlers: all,
    emit: (event, payload) => window.dispatchEvent(new CustomEvent(EVENT_NAME, { detail: { event, payload } })),
    commands: () => calls.map((call) => call.command).filter((name) => !name.startsWith('plugin:event|')),
  };
}

export function uninstallFakeDesktop(): void {
  delete window.__FOLVENDRIX_DESKTOP__;
  delete window.__FOLVENDRIX_BRIDGE__;
  vi.unstubAllGlobals();
}
