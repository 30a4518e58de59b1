// The desktop window's side of the page contract, faked for a plain Chromium: an init script
// sets the frame's two globals, and a route answers the command calls the page makes to ipcBase.
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

export const IPC_BASE = 'http://desktop-bridge.test/';
export const EVENT_NAME = 'folvendrix:event';

const SEAL_LIMIT = 262_144;
const UNSEAL_LIMIT = 266_240;
const SEAL_MAGIC = Buffer.from('FVS1');
const TAG_BYTES = 16;
const UNLOCK_FAILED = 'Windows could not unlock the sign-in cache. Sign in again on this Windows account.';
const TOO_LARGE = 'Sign-in cache entry exceeds the storage limit';
const EULA_VERSION = '2026-09-15';

/** A command failure: the page's promise rejects with this message, unchanged. */
export class CommandError extends Error {}

/** A reply of raw bytes (application/octet-stream); the page gets an ArrayBuffer. */
export class RawBytes {
  constructor(bytes) {
    this.bytes = Buffer.from(bytes);
  }
}

function frameGlobals({ ipcBase, eventName, appOrigin }) {
  // Like the frame: top-level documents of the app's origin only, before any page script.
  if (window.top !== window || window.location.origin !== appOrigin) return;
  Object.defineProperty(window, '__FOLVENDRIX_DESKTOP__', { value: true });
  Object.defineProperty(window, '__FOLVENDRIX_BRIDGE__', { value: Object.freeze({ ipcBase, eventName }) });
}

/**
 * One fake desktop program. Its seal key stands for the Windows user: keep the instance (or
 * pass its `sealKey`) across pages to model the same user; a new one cannot unseal old data.
 */
export class FakeDesktop {
  constructor({ sealKey = randomBytes(32), sealing = true } = {}) {
    this.sealKey = sealKey;
    this.sealing = sealing;
    this.calls = [];
    this.opened = [];
    this.saved = [];
    this.emitted = [];
    this.listeners = new Map();
    this.nextListenerId = 1;
    this.handlers = new Map(Object.entries(this.builtins()));
  }

  /** Replaces or adds a command: fn(args, {raw, headers, page}) may return a value, RawBytes, or throw. */
  handle(command, fn) {
    this.handlers.set(command, fn);
    return this;
  }

  callsOf(command) {
    return this.calls.filter((c) => c.command === command);
  }

  async attach(context, appOrigin) {
    await context.addInitScript(frameGlobals, { ipcBase: IPC_BASE, eventName: EVENT_NAME, appOrigin });
    await context.route(`${IPC_BASE}**`, (route) => this.serve(route));
  }

  async serve(route) {
    const request = route.request();
    const origin = request.headers().origin ?? '*';
    const cors = {
      'Access-Control-Allow-Origin': origin,
      'Access-Control-Allow-Headers': '*',
      'Access-Control-Allow-Methods': 'POST',
    };
    if (request.method() === 'OPTIONS') {
      await route.fulfill({ status: 204, headers: cors });
      return;
    }
    const command = decodeURIComponent(new URL(request.url()).pathname.slice(1));
    const headers = request.headers();
    const type = (headers['content-type'] ?? '').split(';')[0];
    let args = null;
    let raw = null;
    if (type === 'application/octet-stream') raw = request.postDataBuffer() ?? Buffer.alloc(0);
    else args = JSON.parse(request.postData() || '{}');
    this.calls.push({ command, args, raw, headers });

    const reply = (status, contentType, body) => route.fulfill({ status, headers: { ...cors, 'Content-Type': contentType }, body });
    const handler = this.handlers.get(command);
    if (!handler) {
      await reply(400, 'application/json', JSON.stringify(`Command ${command} not found`));
      return;
    }
    try {
      const result = await handler(args ?? {}, { raw, headers, page: request.frame().page() });
      if (result instanceof RawBytes) await reply(200, 'application/octet-stream', result.bytes);
      else await reply(200, 'application/json', JSON.stringify(result === undefined ? null : result));
    } catch (error) {
      const message = error instanceof CommandError ? error.message : typeof error === 'string' ? error : String(error?.message ?? error);
      await reply(400, 'application/json', JSON.stringify(message));
    }
  }

  /** Sends an event the way the frame does: only when the page has subscribed to its name. */
  async emit(page, event, payload = null) {
    if (!this.listeners.get(event)?.size) return false;
    await page.evaluate(
      ({ eventName, detail }) => window.dispatchEvent(new CustomEvent(eventName, { detail })),
      { eventName: EVENT_NAME, detail: { event, payload } },
    );
    return true;
  }

  seal(text) {
    const plain = Buffer.from(text, 'utf8');
    if (plain.length > SEAL_LIMIT) throw new CommandError(TOO_LARGE);
    const stream = this.keystream(plain.length);
    const body = Buffer.from(plain.map((b, i) => b ^ stream[i]));
    const tag = createHmac('sha256', this.sealKey).update(plain).digest().subarray(0, TAG_BYTES);
    return [...Buffer.concat([SEAL_MAGIC, body, tag])];
  }

  unseal(list) {
    if (!Array.isArray(list)) throw new CommandError('value must be a list of byte numbers');
    if (list.length > UNSEAL_LIMIT) throw new CommandError(TOO_LARGE);
    if (!list.every((n) => Number.isInteger(n) && n >= 0 && n <= 255)) throw new CommandError('value must be a list of byte numbers');
    const sealed = Buffer.from(list);
    if (sealed.length < SEAL_MAGIC.length + TAG_BYTES || !sealed.subarray(0, 4).equals(SEAL_MAGIC)) throw new CommandError(UNLOCK_FAILED);
    const body = sealed.subarray(4, sealed.length - TAG_BYTES);
    const stream = this.keystream(body.length);
    const plain = Buffer.from(body.map((b, i) => b ^ stream[i]));
    const tag = createHmac('sha256', this.sealKey).update(plain).digest().subarray(0, TAG_BYTES);
    if (!timingSafeEqual(tag, sealed.subarray(sealed.length - TAG_BYTES))) throw new CommandError(UNLOCK_FAILED);
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(plain);
    } catch {
      throw new CommandError('Invalid sign-in cache data');
    }
  }

  keystream(length) {
    const out = Buffer.alloc(length);
    for (let block = 0, at = 0; at < length; block += 1) {
      const chunk = createHmac('sha256', this.sealKey).update(`stream:${block}`).digest();
      chunk.copy(out, at);
      at += chunk.length;
    }
    return out;
  }

  builtins() {
    return {
      'plugin:app|version': () => '1.4.3',
      'plugin:app|name': () => 'Folvendrix Desktop',
      'plugin:app|identifier': () => 'com.folvendrix.desktop',
      'plugin:window|title': () => 'Folvendrix',
      'plugin:event|listen': ({ event }) => {
        const id = this.nextListenerId;
        this.nextListenerId += 1;
        if (!this.listeners.has(event)) this.listeners.set(event, new Set());
        this.listeners.get(event).add(id);
        return id;
      },
      'plugin:event|unlisten': ({ event, eventId }) => {
        this.listeners.get(event)?.delete(eventId);
        return null;
      },
      'plugin:event|emit': async ({ event, payload }, { page }) => {
        this.emitted.push({ event, payload, target: null });
        await this.emit(page, event, payload ?? null);
        return null;
      },
      'plugin:event|emit_to': ({ target, event, payload }) => {
        this.emitted.push({ event, payload, target });
        return null;
      },
      auth_cache_available: () => this.sealing,
      auth_cache_protect: ({ value }) => {
        if (typeof value !== 'string') throw new CommandError('value must be text');
        return this.seal(value);
      },
      auth_cache_unprotect: ({ value }) => this.unseal(value),
      desktop_open_external: ({ url }) => {
        let scheme = '';
        try {
          scheme = new URL(url).protocol;
        } catch {
          // refused below
        }
        if (scheme !== 'http:' && scheme !== 'https:') throw new CommandError('Only web pages can be opened in the browser');
        this.opened.push(url);
        return null;
      },
      desktop_save_download: (_args, { raw, headers }) => {
        let name = 'download';
        try {
          name = decodeURIComponent(headers['x-file-name'] ?? '') || 'download';
        } catch {
          // an undecodable name is saved under the default
        }
        const path = `/home/tester/Downloads/${name.split(/[\\/]/).pop()}`;
        this.saved.push({ path, bytes: raw });
        return path;
      },
      desktop_open_saved: ({ path }) => {
        if (!this.saved.some((s) => s.path === path)) throw new CommandError('That file was not saved by Folvendrix.');
        return null;
      },
      desktop_reveal_saved: ({ path }) => {
        if (!this.saved.some((s) => s.path === path)) throw new CommandError('That file was not saved by Folvendrix.');
        return null;
      },
      desktop_check_update: () => null,
      desktop_recover_update: () => null,
      eula_accept: ({ version }) => {
        if (version !== EULA_VERSION) throw new CommandError('This license agreement is out of date. Restart Folvendrix and review the current version.');
        return null;
      },
      connector_status: () => ({ status: 'Ready', browsers: [], last_seen: 0 }),
      vault_list: () => ({ items: [], collections: [], links: [], root: '/home/tester/Folvendrix', watch_folder: null, watch_error: null }),
    };
  }
}
