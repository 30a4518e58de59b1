import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { parseOptions } from '../lib/standins.mjs';

const START = join(fileURLToPath(new URL('..', import.meta.url)), 'start.mjs');

function run(args, env = {}) {
  const child = spawn(process.execPath, [START, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => {
    stdout += d;
  });
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const exited = once(child, 'exit').then(([code]) => ({ code, stdout, stderr }));
  const firstLine = new Promise((resolve, reject) => {
    child.stdout.on('data', () => {
      if (stdout.includes('\n')) resolve(JSON.parse(stdout.slice(0, stdout.indexOf('\n'))));
    });
    exited.then((r) => reject(new Error(`exited ${r.code}: ${r.stderr}`)));
  });
  // Tests that expect an early exit never wait for the line.
  firstLine.catch(() => {});
  return { child, firstLine, exited };
}

describe('start.mjs', () => {
  test('prints one JSON line with where both listen, serves, and stops on SIGTERM', async () => {
    const { child, firstLine, exited } = run(['--api-port', '0', '--issuer-port', '0', '--client-id', 'c'.repeat(32)]);
    const info = await firstLine;
    assert.equal(info.clientId, 'c'.repeat(32));
    assert.match(info.api, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    const meta = await (await fetch(`${info.issuer}/.well-known/openid-configuration`)).json();
    assert.equal(meta.issuer, `${info.issuer}/`);
    assert.deepEqual(await (await fetch(`${info.control}/health`)).json(), { ok: true });
    child.kill('SIGTERM');
    const result = await exited;
    assert.equal(result.code, 0);
    assert.equal(result.stdout.trim().split('\n').length, 1, 'standard output carries only the JSON line');
    assert.match(result.stderr, /Cloud service stand-in/);
  });

  test('with a storage port, the line names the HTTPS storage and the certificate files it wrote', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'folvendrix-start-'));
    try {
      const ca = join(folder, 'ca.pem');
      const cert = join(folder, 'cert.pem');
      const { child, firstLine, exited } = run(['--api-port', '0', '--issuer-port', '0', '--storage-port', '0', '--storage-ca-out', ca, '--storage-cert-out', cert]);
      const info = await firstLine;
      assert.equal(info.storage, `https://127.0.0.1:${info.storagePort}/folvendrix-pdfs-prod`);
      assert.deepEqual([info.storageCa, info.storageCert], [ca, cert]);
      assert.ok(new X509Certificate(readFileSync(cert)).checkIssued(new X509Certificate(readFileSync(ca))));
      child.kill('SIGTERM');
      assert.equal((await exited).code, 0);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('a port in use stops it with a message', async () => {
    const blocker = createServer();
    blocker.listen(0, '127.0.0.1');
    await once(blocker, 'listening');
    const { exited } = run(['--api-port', String(blocker.address().port), '--issuer-port', '0']);
    const result = await exited;
    blocker.close();
    assert.equal(result.code, 1);
    assert.match(result.stderr, /could not start.*EADDRINUSE/i);
  });

  test('a bad option stops it before anything listens', async () => {
    assert.equal((await run(['--api-port', 'eighty']).exited).code, 2);
    assert.equal((await run(['--no-such-option']).exited).code, 2);
  });
});

describe('options', () => {
  test('the command line wins over the environment, which wins over the defaults', () => {
    const env = { STANDIN_API_PORT: '9100', STANDIN_ISSUER_PORT: '9101', STANDIN_AUDIENCE: 'aud-from-env' };
    const o = parseOptions(['--issuer-port', '0', '--allow-redirect', 'http://127.0.0.1:*/cb'], env);
    assert.equal(o.apiPort, 9100);
    assert.equal(o.issuerPort, 0);
    assert.equal(o.audience, 'aud-from-env');
    assert.deepEqual(o.redirectUris, ['http://127.0.0.1:*/cb']);
    const d = parseOptions([], {});
    assert.deepEqual([d.apiPort, d.issuerPort], [8000, 8001]);
  });
});
