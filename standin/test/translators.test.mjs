import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { TranslatorStandIn } from '../lib/translators.mjs';

function get(info, ca, path) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: info.port, path, ca }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('serves the location folder below the base and nothing outside it', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'translator-standin-test-'));
  const outside = await mkdtemp(join(tmpdir(), 'translator-standin-outside-'));
  await writeFile(join(dir, 'latest.json'), '{"version": 2}');
  await mkdir(join(dir, '2'));
  await writeFile(join(dir, '2', 'manifest.json'), '{"version": 2}');
  await writeFile(join(outside, 'secret.txt'), 'no');
  await symlink(join(outside, 'secret.txt'), join(dir, 'leak.txt'));
  const standIn = new TranslatorStandIn({ dir });
  const info = await standIn.start();
  try {
    const ca = await readFile(info.ca);
    assert.deepEqual(await get(info, ca, '/desktop/translators/latest.json'), { status: 200, body: '{"version": 2}' });
    assert.equal((await get(info, ca, '/desktop/translators/2/manifest.json')).status, 200);
    for (const path of ['/desktop/translators/3/manifest.json', '/latest.json', '/desktop/translators/leak.txt',
      '/desktop/translators/%2e%2e/x', '/desktop/translators/']) {
      assert.equal((await get(info, ca, path)).status, 404, path);
    }
    assert.equal(standIn.requests[0].path, '/desktop/translators/latest.json');
  } finally {
    await standIn.close();
    await rm(dir, { recursive: true, force: true });
    await rm(outside, { recursive: true, force: true });
  }
});
