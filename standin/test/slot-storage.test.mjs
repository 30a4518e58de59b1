// The upload slots' own storage over HTTPS (what a local desktop build uploads to): links that
// carry their signature, the CA and server certificate written at start, refusals that store
// nothing, and the CORS the app's pages need.
import assert from 'node:assert/strict';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, beforeEach, describe, test } from 'node:test';

import { makePdf } from '../lib/pdf.mjs';
import { DEFAULT_BUCKET } from '../lib/slot-storage.mjs';
import { parseOptions } from '../lib/standins.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

const folder = mkdtempSync(join(tmpdir(), 'folvendrix-slot-storage-'));
after(() => rmSync(folder, { recursive: true, force: true }));
const caFile = join(folder, 'ca.pem');
const certFile = join(folder, 'cert.pem');
const s = useStandins({ storagePort: 0, storageCaOut: caFile, storageCertOut: certFile });
const DESKTOP_ORIGIN = 'folvendrix://localhost';

let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  await control(s(), 'storage/reset', {});
  ({ access_token: token } = await signIn(s()));
});

/** One HTTPS request trusting only `ca`: {status, headers, peer (the server's certificate, DER)}. */
function send(url, { method = 'PUT', headers = {}, body = '', ca = readFileSync(caFile) } = {}) {
  return new Promise((resolve, reject) => {
    const req = request(url, { method, headers, ca }, (res) => {
      const peer = res.socket.getPeerCertificate().raw;
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, peer }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const slots = async (files, endpoint = 'full_text/uploads') => {
  const { status, body } = await api(s(), endpoint, { token, method: 'POST', body: { files } });
  assert.equal(status, 200, JSON.stringify(body));
  return body.uploads;
};
const confirm = (id) => api(s(), 'full_text/uploads/confirm', { token, method: 'POST', body: { document_ids: [id] } });

describe('the upload slots on the HTTPS storage', () => {
  test('a slot links into the bucket with its signature; a PUT of the content type alone is stored byte for byte', async () => {
    const [slot] = await slots([{ filename: 'paper.pdf', size_bytes: 9 }]);
    const link = new URL(slot.upload_url);
    assert.equal(link.origin, `https://127.0.0.1:${s().storage.port}`);
    assert.equal(link.pathname, `/${DEFAULT_BUCKET}/${slot.document_id}`);
    assert.ok(link.searchParams.get('signature'));
    assert.deepEqual(slot.headers, { 'Content-Type': 'application/pdf' });

    const put = await send(slot.upload_url, { headers: slot.headers, body: '%PDF-1.4\n' });
    assert.equal(put.status, 200);
    // The certificate written out is the one the server presents (a web view pins exactly it).
    assert.deepEqual(put.peer, new X509Certificate(readFileSync(certFile)).raw);
    const { uploads } = await control(s(), 'storage/uploads');
    assert.deepEqual(uploads.map((u) => [u.document_id, u.status, u.body_sha256]), [
      [slot.document_id, 200, createHash('sha256').update('%PDF-1.4\n').digest('hex')],
    ]);
    assert.equal((await confirm(slot.document_id)).status, 200);
  });

  test('a PDF stored here is the one an extraction of it shows', async () => {
    const [slot] = await slots([{ filename: 'Tanaka 2020 empagliflozin.pdf', size_bytes: 9 }]);
    const pdf = makePdf(['Tanaka 2020 empagliflozin.', 'We enrolled 412 adults with type 2 diabetes.']);
    assert.equal((await send(slot.upload_url, { headers: slot.headers, body: pdf })).status, 200);
    assert.equal((await confirm(slot.document_id)).status, 200);
    await control(s(), 'extraction/pace', { manual: true });
    const made = await api(s(), 'extraction', { token, method: 'POST', body: { document_ids: [slot.document_id], review_title: 'SGLT2', research_question: '', brief: 'Study design and the number of patients' } });
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const [paper] = (await api(s(), `extraction/${made.body.job_id}`, { token })).body.documents;
    assert.equal(paper.study_key, 'Tanaka 2020 empagliflozin');
    const res = await fetch(`${s().api.base}api/v1/extraction/${made.body.job_id}/documents/${paper.id}/pdf`, { headers: { Authorization: `Bearer ${token}` } });
    assert.deepEqual(Buffer.from(await res.arrayBuffer()), pdf);
  });

  test('a link or type that is not the slot\'s is refused and stores nothing', async () => {
    const [slot] = await slots([{ filename: 'paper.pdf', size_bytes: 3 }]);
    const link = new URL(slot.upload_url);
    const other = (change) => {
      const url = new URL(link);
      change(url);
      return url.href;
    };
    const cases = [
      ['another signature', other((u) => u.searchParams.set('signature', 'forged')), slot.headers, 403],
      ['no signature', other((u) => u.searchParams.delete('signature')), slot.headers, 403],
      ['another content type', slot.upload_url, { 'Content-Type': 'text/plain' }, 403],
      ['no content type', slot.upload_url, {}, 403],
      ['an unknown document', other((u) => { u.pathname = `/${DEFAULT_BUCKET}/unknown`; }), slot.headers, 404],
      ['another bucket', other((u) => { u.pathname = `/other-bucket/${slot.document_id}`; }), slot.headers, 404],
    ];
    for (const [what, url, headers, status] of cases) {
      assert.equal((await send(url, { headers, body: 'abc' })).status, status, what);
    }
    assert.equal((await confirm(slot.document_id)).status, 409);
  });

  test('drug-safety slots name their files\' types, which the storage then asks for', async () => {
    const [text] = await slots([{ filename: 'notes.txt', size_bytes: 5 }], 'pv/uploads');
    assert.deepEqual(text.headers, { 'Content-Type': 'text/plain' });
    assert.equal((await send(text.upload_url, { headers: { 'Content-Type': 'application/pdf' }, body: 'notes' })).status, 403);
    assert.equal((await send(text.upload_url, { headers: text.headers, body: 'notes' })).status, 200);
  });

  test('the app\'s pages may PUT cross-origin; other origins get no preflight', async () => {
    const [slot] = await slots([{ filename: 'paper.pdf', size_bytes: 3 }]);
    const preflight = (origin) =>
      send(slot.upload_url, { method: 'OPTIONS', headers: { Origin: origin, 'Access-Control-Request-Method': 'PUT', 'Access-Control-Request-Headers': 'content-type' } });
    const allowed = await preflight(DESKTOP_ORIGIN);
    assert.equal(allowed.status, 204);
    assert.equal(allowed.headers['access-control-allow-origin'], DESKTOP_ORIGIN);
    assert.match(allowed.headers['access-control-allow-methods'], /\bPUT\b/);
    assert.equal((await preflight('https://elsewhere.example')).status, 403);
    const put = await send(slot.upload_url, { headers: { ...slot.headers, Origin: DESKTOP_ORIGIN }, body: 'abc' });
    assert.equal(put.headers['access-control-allow-origin'], DESKTOP_ORIGIN);
  });
});

describe('storage options', () => {
  test('no storage unless a port is given, by option or environment', () => {
    assert.equal(parseOptions([], {}).storagePort, null);
    assert.equal(parseOptions([], { STANDIN_STORAGE_PORT: '8004' }).storagePort, 8004);
    const o = parseOptions(['--storage-port', '0', '--storage-ca-out', 'ca.pem', '--storage-bucket', 'papers'], { STANDIN_STORAGE_PORT: '8004' });
    assert.deepEqual([o.storagePort, o.storageCaOut, o.storageBucket], [0, 'ca.pem', 'papers']);
    assert.throws(() => parseOptions(['--storage-port', 'https'], {}), /storage port/);
  });
});
