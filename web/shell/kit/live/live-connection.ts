// The signed-in page's one live connection: a fresh ticket over REST before every attempt (the
// access token never goes into the socket's address), the server's messages wired to the bus,
// and recovery when the network or the page comes back.
import { ApiError, apiUrl } from '../api/client';
import { requestWsTicket } from './ticket-call';
import { api_endpoints } from '../api/endpoints';
import { bus as defaultBus, type EventDispatcher } from '../events/event-dispatcher';
import { wireServerEvents } from './server-events';
import { WsClient, WsRetryAfterError, type WsClientOptions } from './ws-client';

export const CONNECTED_MESSAGE = 'Connected — live updates are on.';
export const UNAVAILABLE_TITLE = 'Live updates unavailable';
export const UNAVAILABLE_MESSAGE = "We couldn't authenticate the live connection. Some updates may be delayed.";
export const RECONNECTED_EVENT_DELAY_MS = 2_000;
const DEFAULT_RETRY_AFTER_S = 30;

/** The socket address for a ticket: the API base with ws(s) for http(s). */
export function wsUrl(ticket: string): string {
  return `${apiUrl(api_endpoints.websocket).replace(/^http/, 'ws')}?ticket=${encodeURIComponent(ticket)}`;
}

export type TokenSource = () => Promise<string | null | undefined>;

/** A URL for one attempt, or nothing; a rate-limited ticket request says how long to wait. */
export function ticketUrlProvider(tokenSource: TokenSource): () => Promise<string | null> {
  return async () => {
    let token: string | null | undefined;
    try {
      token = await tokenSource();
    } catch {
      return null;
    }
    if (!token) return null;
    try {
      const answer = await requestWsTicket(token);
      const ticket = answer?.ticket;
      return typeof ticket === 'string' && ticket !== '' ? wsUrl(ticket) : null;
    } catch (error) {
      if (error instanceof ApiError && error.status === 429) {
        throw new WsRetryAfterError((error.retryAfterSeconds ?? DEFAULT_RETRY_AFTER_S) * 1_000);
      }
      return null;
    }
  };
}

export interface LiveConnectionDeps {
  bus?: EventDispatcher;
  window?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  document?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (id: unknown) => void;
  client?: Omit<WsClientOptions, 'onOpen' | 'onFirstFailure' | 'reconnect'>;
}

/** Starts the live connection on the next turn; the returned function stops it. */
export function startLiveConnection(tokenSource: TokenSource, signOut: () => void, deps: LiveConnectionDeps = {}): () => void {
  const events = deps.bus ?? defaultBus();
  const win = deps.window ?? window;
  const doc = deps.document ?? document;
  const later = deps.setTimeout ?? ((fn: () => void, ms: number) => globalThis.setTimeout(fn, ms));
  const cancel = deps.clearTimeout ?? ((id: unknown) => globalThis.clearTimeout(id as ReturnType<typeof setTimeout>));

  let client: WsClient | null = null;
  let unwire: (() => void) | null = null;
  let opened = false;
  let stopped = false;
  const pending = new Set<unknown>();
  const after = (ms: number, fn: () => void) => {
    const id = later(() => {
      pending.delete(id);
      if (!stopped) fn();
    }, ms);
    pending.add(id);
  };

  const recover = () => {
    if (doc.visibilityState === 'visible') client?.reconnectNow();
  };

  const start = later(() => {
    pending.delete(start);
    if (stopped) return;
    client = new WsClient(ticketUrlProvider(tokenSource), {
      ...deps.client,
      reconnect: true,
      onOpen: () => {
        if (!opened) {
          opened = true;
          events.emit('notification', { type: 'success', message: CONNECTED_MESSAGE });
          return;
        }
        after(RECONNECTED_EVENT_DELAY_MS, () => events.emit('ws_reconnected'));
      },
      onFirstFailure: () => events.emit('notification', { type: 'warning', title: UNAVAILABLE_TITLE, message: UNAVAILABLE_MESSAGE }),
    });
    // The sign-out after a deactivation goes ahead even if the layout went away meanwhile.
    unwire = wireServerEvents(client, { signOut, bus: events, setTimeout: later });
    client.connect();
    win.addEventListener('online', recover);
    doc.addEventListener('visibilitychange', recover);
  }, 0);
  pending.add(start);

  return () => {
    if (stopped) return;
    stopped = true;
    for (const id of pending) cancel(id);
    pending.clear();
    win.removeEventListener('online', recover);
    doc.removeEventListener('visibilitychange', recover);
    unwire?.();
    client?.disconnect();
  };
}
