// The faked desktop frame keeps the page contract the real frame gives, so tests that run the
// app in desktop mode test the app and not a looser fake.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { FakeDesktop } from '../lib/desktop.mjs';
import { harness, openFor } from '../lib/harness.mjs';

/** Calls a command from inside the page, as the app's bridge client does. */
function invoke(page, command, args = {}, raw) {
  return page.evaluate(
    async ({ command, args, raw }) => {
      const { ipcBase } = window.__FOLVENDRIX_BRIDGE__;
      const init = raw
        ? { method: 'POST', headers: { 'Content-Type': 'application/octet-stream', ...raw.headers }, body: new Uint8Array(raw.bytes) }
        : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) };
      const res = await fetch(ipcBase + encodeURIComponent(command), init);
      const type = res.headers.get('content-type');
      const value = type === 'application/octet-stream' ? [...new Uint8Array(await res.arrayBuffer())] : await res.json();
      return { status: res.status, type, value };
    },
    { command, args, raw },
  );
}

describe('desktop fake', () => {
  test('sets the two globals in the app page only, frozen', async (t) => {
    const { context, page } = await openFor(t, { mode: 'desktop' });
    const globals = await page.evaluate(() => ({
      marker: window.__FOLVENDRIX_DESKTOP__,
      bridge: window.__FOLVENDRIX_BRIDGE__,
      frozen: Object.isFrozen(window.__FOLVENDRIX_BRIDGE__),
    }));
    assert.deepEqual(globals, { marker: true, bridge: { ipcBase: 'http://desktop-bridge.test/', eventName: 'folvendrix:event' }, frozen: true });

    // Another origin in the same window (the identity provider's pages, say) gets neither.
    const elsewhere = await context.newPage();
    await elsewhere.goto(harness.probeUrl);
    assert.equal(await elsewhere.evaluate(() => '__FOLVENDRIX_DESKTOP__' in window || '__FOLVENDRIX_BRIDGE__' in window), false);
  });

  test('answers JSON, raw bytes and failures as the contract says', async (t) => {
    const desktop = new FakeDesktop();
    const { page } = await openFor(t, { mode: 'desktop', desktop });
    assert.deepEqual(await invoke(page, 'plugin:app|version'), { status: 200, type: 'application/json', value: '1.4.3' });
    assert.deepEqual(await invoke(page, 'plugin:event|unlisten', { event: 'x', eventId: 9 }), { status: 200, type: 'application/json', value: null });
    const refused = await invoke(page, 'desktop_open_external', { url: 'file:///etc/passwd' });
    assert.deepEqual(refused, { status: 400, type: 'application/json', value: 'Only web pages can be opened in the browser' });

    const saved = await invoke(page, 'desktop_save_download', undefined, { headers: { 'x-file-name': encodeURIComponent('my #1 paper.pdf') }, bytes: [1, 2, 3] });
    assert.equal(saved.value, '/home/tester/Downloads/my #1 paper.pdf');
    assert.deepEqual([...desktop.saved[0].bytes], [1, 2, 3]);
  });

  test('seals reversibly, hides the text, and another desktop user cannot unseal', async (t) => {
    const desktop = new FakeDesktop();
    const { page } = await openFor(t, { mode: 'desktop', desktop });
    const secret = JSON.stringify({ body: { refresh_token: 'rt-very-secret-value' } });
    const sealed = (await invoke(page, 'auth_cache_protect', { value: secret })).value;
    assert.ok(Array.isArray(sealed) && sealed.every((n) => Number.isInteger(n) && n >= 0 && n <= 255));
    assert.ok(!Buffer.from(sealed).toString('latin1').includes('rt-very-secret-value'));
    assert.equal((await invoke(page, 'auth_cache_unprotect', { value: sealed })).value, secret);

    const other = await openFor(t, { mode: 'desktop', desktop: new FakeDesktop() });
    const foreign = await invoke(other.page, 'auth_cache_unprotect', { value: sealed });
    assert.equal(foreign.status, 400);
    assert.match(foreign.value, /could not unlock/);
  });

  test('delivers native events only to names the page subscribed to', async (t) => {
    const desktop = new FakeDesktop();
    const { page } = await openFor(t, { mode: 'desktop', desktop });
    await page.evaluate(() => {
      window.__seen = [];
      window.addEventListener('folvendrix:event', (e) => window.__seen.push(e.detail));
    });
    assert.equal(await desktop.emit(page, 'vault-changed', { added: 1 }), false);
    const id = (await invoke(page, 'plugin:event|listen', { event: 'vault-changed' })).value;
    assert.equal(typeof id, 'number');
    assert.equal(await desktop.emit(page, 'vault-changed', { added: 2 }), true);
    await invoke(page, 'plugin:event|unlisten', { event: 'vault-changed', eventId: id });
    assert.equal(await desktop.emit(page, 'vault-changed', { added: 3 }), false);
    assert.deepEqual(await page.evaluate(() => window.__seen), [{ event: 'vault-changed', payload: { added: 2 } }]);
  });
});
