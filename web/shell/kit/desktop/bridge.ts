// The page's side of the desktop window: the marker test, the command call and native events.
// This is the only module that talks to the frame's command endpoint directly.
import { bodyJson } from './body-json';
import { bodyBytes, bodyText } from './body-text';
import type { CommandArgs, CommandResult, JsonCommand, RawCommand } from './commands';

export interface FrameBridge {
  readonly ipcBase: string;
  readonly eventName: string;
}

declare global {
  interface Window {
    __FOLVENDRIX_DESKTOP__?: boolean;
    __FOLVENDRIX_BRIDGE__?: FrameBridge;
  }
}

export const BRIDGE_UNREACHABLE = 'The desktop app did not answer. Restart Folvendrix and try again.';

/** True inside the desktop window, where the frame sets its marker before any page script. */
export function isDesktop(): boolean {
  return typeof window !== 'undefined' && window.__FOLVENDRIX_DESKTOP__ === true;
}

/** The frame's bridge object, when the page runs in the desktop window. */
export function frameBridge(): FrameBridge | null {
  if (typeof window === 'undefined') return null;
  const bridge = window.__FOLVENDRIX_BRIDGE__;
  return bridge && typeof bridge.ipcBase === 'string' && typeof bridge.eventName === 'string' ? bridge : null;
}

export interface InvokeOptions {
  /** Extra request headers of a raw-body call (for example "x-file-name"). */
  headers?: Record<string, string>;
}

async function rejection(response: Response): Promise<string> {
  const text = await bodyText(response).catch(() => '');
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value === 'string') return value;
  } catch {
    // not JSON: the text itself is the best message there is
  }
  return text || `The desktop app refused the request (${response.status}).`;
}

/**
 * Replies that came with a validator, by command and arguments. The next identical call sends
 * the validator back; "not modified" then resolves with the very value resolved before, so an
 * unchanged library is neither sent nor parsed again, and a page that keeps what it has when
 * nothing changed sees the same object.
 */
const validated = new Map<string, { validator: string; value: unknown }>();

const unquoted = (tag: string): string => (tag.length >= 2 && tag.startsWith('"') && tag.endsWith('"') ? tag.slice(1, -1) : tag);

async function post(command: string, init: { body: BodyInit; headers: Record<string, string> }): Promise<Response> {
  const bridge = frameBridge();
  if (!bridge) throw 'This needs the Folvendrix desktop app.';
  try {
    return await fetch(bridge.ipcBase + encodeURIComponent(command), { method: 'POST', ...init });
  } catch {
    throw BRIDGE_UNREACHABLE;
  }
}

/**
 * A reply cut off on its way (leaving the page cancels its loads mid-body) is no answer either.
 * The JSON is parsed as it arrives, so a malformed reply fails in here too: that one stays itself.
 */
async function whole<T>(read: () => Promise<T>): Promise<T> {
  try {
    return await read();
  } catch (error) {
    if (error instanceof SyntaxError) throw error;
    throw BRIDGE_UNREACHABLE;
  }
}

async function send(command: string, init: { body: BodyInit; headers: Record<string, string> }): Promise<unknown> {
  const key = typeof init.body === 'string' ? `${command}\n${init.body}` : null;
  const held = key === null ? undefined : validated.get(key);
  let response = await post(command, held ? { ...init, headers: { ...init.headers, 'If-None-Match': `"${held.validator}"` } } : init);
  if (response.status === 304) {
    // Current: what this call resolved with last time is the answer.
    const still = key === null ? undefined : validated.get(key);
    if (still) return still.value;
    response = await post(command, init);
  }
  if (response.status !== 200) throw await rejection(response);
  const type = (response.headers.get('Content-Type') ?? '').toLowerCase();
  if (type.startsWith('application/octet-stream')) return whole(() => bodyBytes(response));
  const value = await whole(() => bodyJson(response));
  const tag = response.headers.get('ETag');
  if (key !== null) {
    if (tag) validated.set(key, { validator: unquoted(tag), value });
    else validated.delete(key);
  }
  return value;
}

/**
 * Calls a native command. A failure rejects with the command's own message string, which pages
 * show unchanged.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- `{} extends` asks whether every argument is optional
export function invoke<C extends JsonCommand>(command: C, ...args: {} extends CommandArgs<C> ? [CommandArgs<C>?] : [CommandArgs<C>]): Promise<CommandResult<C>>;
export function invoke<C extends RawCommand>(command: C, body: CommandArgs<C>, options: InvokeOptions): Promise<CommandResult<C>>;
export function invoke(command: string, args: unknown = {}, options: InvokeOptions = {}): Promise<unknown> {
  if (args instanceof Uint8Array) {
    return send(command, {
      body: args as Uint8Array<ArrayBuffer>,
      headers: { ...options.headers, 'Content-Type': 'application/octet-stream' },
    });
  }
  return send(command, { body: JSON.stringify(args ?? {}), headers: { 'Content-Type': 'application/json' } });
}

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();
let windowListener: ((event: Event) => void) | null = null;

function ensureWindowListener(bridge: FrameBridge): void {
  if (windowListener) return;
  windowListener = (event: Event) => {
    const detail = (event as CustomEvent<{ event?: unknown; payload?: unknown }>).detail;
    if (!detail || typeof detail.event !== 'string') return;
    for (const handler of [...(handlers.get(detail.event) ?? [])]) handler(detail.payload);
  };
  window.addEventListener(bridge.eventName, windowListener);
}

export type Unlisten = () => Promise<void>;

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const bridge = frameBridge();
  if (!bridge) throw 'This needs the Folvendrix desktop app.';
  ensureWindowListener(bridge);
  const eventId = await invoke('plugin:event|listen', { event });
  const own: Handler = (payload) => handler(payload as T);
  const set = handlers.get(event) ?? new Set<Handler>();
  set.add(own);
  handlers.set(event, set);
  let done = false;
  return async () => {
    if (done) return;
    done = true;
    set.delete(own);
    await invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
  };
}

export interface DropPosition {
  x: number;
  y: number;
}

export interface FileDropHandlers {
  onEnter?: (payload: { paths: string[]; position: DropPosition }) => void;
  onOver?: (payload: { position: DropPosition }) => void;
  onLeave?: () => void;
  onDrop?: (payload: { paths: string[]; position: DropPosition }) => void;
}

/** Follows files dragged onto the window; resolves with the function that stops following. */
export async function onFileDrop(handlers: FileDropHandlers): Promise<Unlisten> {
  const parts: Array<Promise<Unlisten>> = [];
  if (handlers.onEnter) parts.push(listen('folvendrix://drag-enter', handlers.onEnter));
  if (handlers.onOver) parts.push(listen('folvendrix://drag-over', handlers.onOver));
  if (handlers.onLeave) {
    const onLeave = handlers.onLeave;
    parts.push(listen('folvendrix://drag-leave', () => onLeave()));
  }
  if (handlers.onDrop) parts.push(listen('folvendrix://drag-drop', handlers.onDrop));
  const stops = await Promise.all(parts);
  return async () => {
    await Promise.all(stops.map((stop) => stop()));
  };
}

/** Resets the event routing; tests start each case from a page without subscriptions. */
export function resetBridgeForTests(): void {
  if (windowListener) {
    for (const name of new Set([frameBridge()?.eventName, 'folvendrix:event'])) {
      if (name) window.removeEventListener(name, windowListener);
    }
  }
  windowListener = null;
  handlers.clear();
  validated.clear();
}
