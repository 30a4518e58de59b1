import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { FEED_PATHS, TEST_PUBLIC_KEY_FILE, UpdateStandIn } from '../lib/updates.mjs';

const run = promisify(execFile);

function send(info, ca, { method = 'GET', path = '/', body = '' } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: info.port, method, path, ca }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('offers a signed package on both feeds, withdraws it and answers as told', async () => {
  const standIn = new UpdateStandIn();
  const info = await standIn.start();
  const dir = await mkdtemp(join(tmpdir(), 'update-standin-test-'));
  try {
    const ca = await readFile(info.ca);
    assert.equal(info.publicKey.length, 152);
    const post = (what, value) => send(info, ca, { method: 'POST', path: `/__control/${what}`, body: JSON.stringify(value) });

    assert.equal((await post('offer', { version: '1.6.0', notes: 'n' })).status, 200);
    for (const path of Object.values(FEED_PATHS)) {
      const feed = JSON.parse((await send(info, ca, { path })).body);
      assert.equal(feed.version, '1.6.0');
      // The package verifies with the real tool against the stand-in's public key.
      const pkg = await send(info, ca, { path: new URL(feed.url).pathname });
      await writeFile(join(dir, 'p'), pkg.body);
      await writeFile(join(dir, 'p.minisig'), Buffer.from(feed.signature, 'base64'));
      await run('minisign', ['-V', '-q', '-p', TEST_PUBLIC_KEY_FILE, '-m', join(dir, 'p'), '-x', join(dir, 'p.minisig')]);
    }

    await post('withdraw', {});
    assert.equal((await send(info, ca, { path: FEED_PATHS.release })).status, 204);
    await post('answer', { endpoint: 'web', status: 500 });
    assert.equal((await send(info, ca, { path: FEED_PATHS.web })).status, 500);
    const put = await send(info, ca, { method: 'PUT', path: '/__control/packages/x.sh?status=404', body: 'abc' });
    assert.equal((await send(info, ca, { path: new URL(JSON.parse(put.body).url).pathname })).status, 404);

    const { requests } = JSON.parse((await send(info, ca, { path: '/__control/requests' })).body);
    assert.deepEqual(requests.map((r) => r.path).slice(-3), [FEED_PATHS.release, FEED_PATHS.web, '/packages/x.sh']);
    assert.equal((await post('answer', { endpoint: 'nowhere' })).status, 400);
  } finally {
    await rm(dir, { recursive: true, force: true });
    await standIn.close();
  }
});
