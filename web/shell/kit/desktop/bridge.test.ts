import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { BRIDGE_UNREACHABLE, frameBridge, invoke, isDesktop, listen, onFileDrop, resetBridgeForTests } from './bridge';

interface Seen {
  path: string;
  contentType: string | undefined;
  fileName: string | undefined;
  body: Buffer;
  ifNoneMatch: string | undefined;
  sentBytes: number;
}

// The library the endpoint lists, and the revision its validator names.
const library = { revision: 1, titles: ['A paper'] };

let server: Server;
let ipcBase = '';
const seen: Seen[] = [];

// The frame's command endpoint, as the contract describes it, on a real local socket.
beforeAll(async () => {
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const path = decodeURIComponent((req.url ?? '').slice(1));
      const ifNoneMatch = req.headers['if-none-match'];
      const entry: Seen = { path, contentType: req.headers['content-type'], fileName: req.headers['x-file-name'] as string | undefined, body, ifNoneMatch, sentBytes: 0 };
      seen.push(entry);
      res.setHeader('Access-Control-Allow-Origin', '*');
      if (path === 'vault_list') {
        const tag = `"run-${library.revision}"`;
        if (ifNoneMatch === tag) {
          res.writeHead(304, { ETag: tag });
          res.end();
          return;
        }
        const text = JSON.stringify({ items: library.titles.map((title) => ({ title })) });
        entry.sentBytes = Buffer.byteLength(text);
        res.writeHead(200, { 'Content-Type': 'application/json', ETag: tag });
        res.end(text);
      } else if (path === 'vault_read_pdf') {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        res.end(Buffer.from([37, 80, 68, 70]));
      } else if (path === 'vault_delete_items') {
        res.writeHead(400, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify('Too many papers in one delete'));
      } else if (path === 'auth_cache_unprotect' || path === 'read_dropped_citation_file') {
        // The head and the start of the body, then the connection is gone.
        const type = path === 'auth_cache_unprotect' ? 'application/json' : 'application/octet-stream';
        res.writeHead(200, { 'Content-Type': type, 'Content-Length': '64' });
        res.write('{"text":"par', () => res.destroy());
      } else if (path === 'auth_cache_available') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end('{"available": tru');
      } else if (path === 'desktop_open_saved') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end('null');
      } else if (path === 'plugin:event|listen') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(String(seen.length));
      } else {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ echo: body.toString() }));
      }
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  ipcBase = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
});

afterAll(async () => {
  await new Promise((resolve) => server.close(resolve));
});

function enterDesktop(): void {
  window.__FOLVENDRIX_DESKTOP__ = true;
  window.__FOLVENDRIX_BRIDGE__ = Object.freeze({ ipcBase, eventName: 'folvendrix:event' });
}

afterEach(() => {
  resetBridgeForTests();
  delete window.__FOLVENDRIX_DESKTOP__;
  delete window.__FOLVENDRIX_BRIDGE__;
  seen.length = 0;
});

describe('desktop test', () => {
  it('is false in a browser and true once the frame has set its marker', () => {
    expect(isDesktop()).toBe(false);
    expect(frameBridge()).toBeNull();

    enterDesktop();

    expect(isDesktop()).toBe(true);
    expect(frameBridge()?.ipcBase).toBe(ipcBase);
  });
});

describe('command call', () => {
  it('posts JSON arguments to the base taken from the bridge object, the name encoded', async () => {
    enterDesktop();

    const result = await invoke('vault_save_collection', { id: null, name: 'Trials' });
    await invoke('plugin:app|version');

    expect(result).toEqual({ echo: '{"id":null,"name":"Trials"}' });
    expect(seen[0]).toMatchObject({ path: 'vault_save_collection', contentType: 'application/json' });
    expect(seen[1]).toMatchObject({ path: 'plugin:app|version' });
    expect(seen[1]?.body.toString()).toBe('{}');
  });

  it('sends raw bytes with the caller headers and gives raw replies as an ArrayBuffer', async () => {
    enterDesktop();

    await invoke('desktop_save_download', new Uint8Array([1, 2, 255]), { headers: { 'x-file-name': 'a%20b.pdf' } });
    const pdf = await invoke('vault_read_pdf', { id: '7' });

    expect(seen[0]).toMatchObject({ contentType: 'application/octet-stream', fileName: 'a%20b.pdf' });
    expect([...seen[0]!.body]).toEqual([1, 2, 255]);
    expect(pdf).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(pdf as ArrayBuffer)]).toEqual([37, 80, 68, 70]);
  });

  it('rejects with the command message string unchanged, and "null" resolves to null', async () => {
    enterDesktop();

    await expect(invoke('vault_delete_items', { ids: ['1'] })).rejects.toBe('Too many papers in one delete');
    await expect(invoke('desktop_open_saved', { path: '/x' })).resolves.toBeNull();
  });

  it('rejects with a plain message when the frame cannot be reached, or outside the desktop', async () => {
    window.__FOLVENDRIX_DESKTOP__ = true;
    window.__FOLVENDRIX_BRIDGE__ = { ipcBase: 'http://127.0.0.1:1/', eventName: 'folvendrix:event' };
    const unreachable = await invoke('vault_list').catch((e: unknown) => e);
    delete window.__FOLVENDRIX_BRIDGE__;
    const outside = await invoke('vault_list').catch((e: unknown) => e);

    expect(typeof unreachable).toBe('string');
    expect(unreachable).toMatch(/desktop app/);
    expect(typeof outside).toBe('string');
  });

  it.each([
    ['JSON', () => invoke('auth_cache_unprotect', { value: [1, 2] })],
    ['raw', () => invoke('read_dropped_citation_file', { path: '/a.ris' })],
  ])('rejects a %s reply cut off mid-body as unanswered, not as an answer', async (_kind, call) => {
    enterDesktop();

    await expect(call()).rejects.toBe(BRIDGE_UNREACHABLE);
  });

  it('rejects a reply that came whole but is not JSON as malformed, not as unanswered', async () => {
    enterDesktop();

    await expect(invoke('auth_cache_available')).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('replies with a validator', () => {
  it('sends the held validator back and resolves "not modified" with the very value resolved before', async () => {
    enterDesktop();
    library.revision = 1;
    library.titles = ['A paper'];

    const first = await invoke('vault_list');
    const second = await invoke('vault_list');
    expect(second).toBe(first);
    expect(seen.map((s) => [s.ifNoneMatch, s.sentBytes > 0])).toEqual([
      [undefined, true],
      ['"run-1"', false],
    ]);

    // A change behind the page: a new body, then "not modified" against that one.
    library.revision = 2;
    library.titles = ['A paper', 'Another paper'];
    const third = await invoke('vault_list');
    expect(third).not.toBe(first);
    expect(third).toEqual({ items: [{ title: 'A paper' }, { title: 'Another paper' }] });
    expect(await invoke('vault_list')).toBe(third);
    expect(seen.slice(2).map((s) => [s.ifNoneMatch, s.sentBytes > 0])).toEqual([
      ['"run-1"', true],
      ['"run-2"', false],
    ]);
  });

  it('keeps nothing for replies without a validator, and forgets everything on reset', async () => {
    enterDesktop();
    library.revision = 5;
    await invoke('desktop_open_saved', { path: '/a' });
    await invoke('desktop_open_saved', { path: '/a' });
    await invoke('vault_list');
    resetBridgeForTests();
    await invoke('vault_list');
    expect(seen.map((s) => s.ifNoneMatch)).toEqual([undefined, undefined, undefined, undefined]);
  });
});

describe('native events', () => {
  it('subscribes each listener, dispatches by event name, and unsubscribes with its own id', async () => {
    enterDesktop();
    const a = vi.fn();
    const b = vi.fn();
    const stopA = await listen('vault-changed', a);
    await listen('vault-changed', b);
    const dispatch = (event: string, payload: unknown) => window.dispatchEvent(new CustomEvent('folvendrix:event', { detail: { event, payload } }));

    dispatch('vault-changed', { added: 1 });
    dispatch('something-else', {});
    await stopA();
    dispatch('vault-changed', { added: 2 });

    expect(a.mock.calls).toEqual([[{ added: 1 }]]);
    expect(b.mock.calls).toEqual([[{ added: 1 }], [{ added: 2 }]]);
    const listens = seen.filter((s) => s.path === 'plugin:event|listen').map((s) => JSON.parse(s.body.toString()));
    expect(listens).toEqual([{ event: 'vault-changed' }, { event: 'vault-changed' }]);
    const unlisten = seen.find((s) => s.path === 'plugin:event|unlisten');
    expect(JSON.parse(unlisten!.body.toString())).toEqual({ event: 'vault-changed', eventId: 1 });
  });

  it('follows file drops on the window', async () => {
    enterDesktop();
    const onDrop = vi.fn();
    const onLeave = vi.fn();
    await onFileDrop({ onDrop, onLeave });

    window.dispatchEvent(
      new CustomEvent('folvendrix:event', {
        detail: { event: 'folvendrix://drag-drop', payload: { paths: ['/a.ris'], position: { x: 1, y: 2 } } },
      }),
    );
    window.dispatchEvent(new CustomEvent('folvendrix:event', { detail: { event: 'folvendrix://drag-leave', payload: null } }));

    expect(onDrop).toHaveBeenCalledWith({ paths: ['/a.ris'], position: { x: 1, y: 2 } });
    expect(onLeave).toHaveBeenCalledTimes(1);
  });
});
