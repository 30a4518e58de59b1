import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { request } from 'node:https';
import { test } from 'node:test';

import { StorageStandIn } from '../lib/storage.mjs';

// One request to the stand-in with its CA, as name (resolved to 127.0.0.1).
function send(info, ca, { method = 'PUT', path = '/', body = '', name = '127.0.0.1', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', servername: name === '127.0.0.1' ? undefined : name, port: info.port, method,
      path, ca, headers: { Host: name, ...headers } }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('records uploads over HTTPS with its own CA and answers as told', async () => {
  const standIn = new StorageStandIn();
  const info = await standIn.start({ names: ['papers.acct.storage.test'] });
  try {
    const ca = await readFile(info.ca);
    assert.equal((await send(info, ca, { path: '/a.pdf?sig=1', body: 'pdf', name: 'papers.acct.storage.test' })).status, 200);

    const answer = JSON.stringify({ status: 301, headers: { Location: 'https://elsewhere.test/' } });
    assert.equal((await send(info, ca, { method: 'POST', path: '/__control/answer', body: answer })).status, 200);
    const moved = await send(info, ca, { path: '/b.pdf', body: 'x'.repeat(1000) });
    assert.equal(moved.status, 301);
    assert.equal(moved.headers.location, 'https://elsewhere.test/');

    const { requests } = JSON.parse((await send(info, ca, { method: 'GET', path: '/__control/requests' })).text);
    assert.deepEqual(requests.map((r) => [r.method, r.url, r.host, r.bodyLength]),
      [['PUT', '/a.pdf?sig=1', 'papers.acct.storage.test', 3], ['PUT', '/b.pdf', '127.0.0.1', 1000]]);
    // A name the certificate was not made for is refused by a checking client.
    await assert.rejects(send(info, ca, { name: 'other.storage.test' }));
  } finally {
    await standIn.close();
  }
  assert.equal(existsSync(info.ca), false, 'the CA is removed when the stand-in stops');
});
