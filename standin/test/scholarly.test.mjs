import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { request } from 'node:https';
import { test } from 'node:test';

import { HOSTS, ScholarlyStandIn } from '../lib/scholarly.mjs';

// Sends to the stand-in's port with the given Host header and SNI name.
function send(info, ca, { host = '127.0.0.1', method = 'GET', path = '/', body = '' } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', servername: host === '127.0.0.1' ? undefined : host, port: info.port, method,
      path, ca, headers: { host } }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('answers unknown works as the services do and serves what it is told per host', async () => {
  const standIn = new ScholarlyStandIn();
  const info = await standIn.start({ names: ['repo.example.org'] });
  try {
    const ca = await readFile(info.ca);
    const openalex = await send(info, ca, { host: HOSTS.openalex, path: '/works/doi:10.1/x?mailto=a@b.example' });
    assert.equal(openalex.status, 404);
    assert.match(openalex.headers['content-type'], /json/);
    JSON.parse(openalex.body.toString());
    const crossref = await send(info, ca, { host: HOSTS.crossref, path: '/works/10.1/x' });
    assert.equal(crossref.status, 404);
    assert.equal(crossref.body.toString(), 'Resource not found.');

    const post = (value) => send(info, ca, { method: 'POST', path: '/__control/answer', body: JSON.stringify(value) });
    assert.equal((await post({ host: 'repo.example.org', path: '/a.pdf', pdf: 2048 })).status, 200);
    assert.equal((await post({ host: HOSTS.europepmc, path: '/articles/PMC1', status: 302, location: 'https://repo.example.org/a.pdf' })).status, 200);
    const pdf = await send(info, ca, { host: 'repo.example.org', path: '/a.pdf' });
    assert.equal(pdf.body.length, 2048);
    assert.equal(pdf.body.subarray(0, 5).toString(), '%PDF-');
    assert.equal(pdf.body.subarray(-6).toString(), '%%EOF\n');
    const hop = await send(info, ca, { host: HOSTS.europepmc, path: '/articles/PMC1?pdf=render' });
    assert.equal(hop.status, 302);
    assert.equal(hop.headers.location, 'https://repo.example.org/a.pdf');

    const seen = JSON.parse((await send(info, ca, { path: '/__control/requests' })).body);
    assert.deepEqual(seen.requests.map((r) => r.host + r.path), [
      `${HOSTS.openalex}/works/doi:10.1/x`, `${HOSTS.crossref}/works/10.1/x`, 'repo.example.org/a.pdf', `${HOSTS.europepmc}/articles/PMC1`]);
    assert.equal(seen.requests[0].query, 'mailto=a@b.example');
  } finally {
    await standIn.close();
  }
});
