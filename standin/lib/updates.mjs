// The update feeds and their packages over HTTPS on loopback, with a certificate from a CA
// made for this run only. Each of the two feed paths answers as the test says; packages are
// stored through the control paths, or made and signed here with the stand-in's test key.
import { createHash, createPrivateKey, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { copyFile, rm } from 'node:fs/promises';
import { createServer } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { makeCertificates } from './storage.mjs';

export const FEED_PATHS = Object.freeze({
  release: '/releases/latest/download/latest.json',
  web: '/desktop/update.json',
});

const here = dirname(fileURLToPath(import.meta.url));
// Test material only: a key pair made once with `minisign -G -W` for this stand-in.
export const TEST_KEY_FILE = join(here, '..', 'test-material', 'update-standin.TEST-ONLY.key');
export const TEST_PUBLIC_KEY_FILE = join(here, '..', 'test-material', 'update-standin.pub');

/** The 152-character build setting that trusts the stand-in's test key. */
export function testPublicKeySetting() {
  return readFileSync(TEST_PUBLIC_KEY_FILE).toString('base64');
}

/** Reads an unencrypted minisign secret-key file: key id and an Ed25519 private key. */
export function readMinisignSecretKey(path) {
  const line = readFileSync(path, 'utf8').split('\n')[1];
  const raw = Buffer.from(line, 'base64');
  // "Ed", kdf "\0\0" (none), checksum "B2", salt 32, opslimit 8, memlimit 8, then key id 8,
  // secret key 64 (seed 32 + public 32), checksum 32.
  if (raw.length !== 158 || raw.toString('latin1', 0, 2) !== 'Ed' || raw[2] !== 0 || raw[3] !== 0) {
    throw new Error('not an unencrypted minisign secret key');
  }
  const keyId = raw.subarray(54, 62);
  const seed = raw.subarray(62, 94);
  const der = Buffer.concat([Buffer.from('302e020100300506032b657004220420', 'hex'), seed]);
  return { keyId, privateKey: createPrivateKey({ key: der, format: 'der', type: 'pkcs8' }) };
}

/** A minisign signature file for bytes, as base64 of its text; prehashed unless legacy. */
export function minisignSignature(key, bytes, { legacy = false, trustedComment } = {}) {
  const message = legacy ? bytes : createHash('blake2b512').update(bytes).digest();
  const signature = sign(null, message, key.privateKey);
  const line = Buffer.concat([Buffer.from(legacy ? 'Ed' : 'ED', 'latin1'), key.keyId, signature]).toString('base64');
  const comment = trustedComment ?? `timestamp:${Math.floor(Date.now() / 1000)}\tfile:package`;
  const global = sign(null, Buffer.concat([signature, Buffer.from(comment, 'utf8')]), key.privateKey).toString('base64');
  const text = `untrusted comment: signature from the update stand-in's test key\n${line}\ntrusted comment: ${comment}\n${global}\n`;
  return Buffer.from(text, 'utf8').toString('base64');
}

/** A harmless installer script for the running program: it notes the version it stands for. */
export function demoPackage(version) {
  return Buffer.from(`#!/bin/sh\n# Stand-in installer of version ${version}: it installs nothing.\n` +
    `echo "update stand-in: installer of ${version} ran" >&2\n`, 'utf8');
}

const DEFAULT_ANSWER = Object.freeze({ status: 404 });

export class UpdateStandIn {
  constructor({ keyFile = TEST_KEY_FILE } = {}) {
    this.key = readMinisignSecretKey(keyFile);
    this.reset();
  }

  reset() {
    this.requests = [];
    this.answers = { release: { ...DEFAULT_ANSWER }, web: { ...DEFAULT_ANSWER } };
    this.packages = new Map();
  }

  async start({ names = [], port = 0, caOut } = {}) {
    this.certificates = await makeCertificates(names);
    if (caOut) await copyFile(this.certificates.ca, caOut);
    const { key, cert } = this.certificates;
    this.held = new Set();
    this.server = createServer({ key, cert }, (req, res) => this.handle(req, res));
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', resolve);
    });
    this.port = this.server.address().port;
    this.origin = `https://127.0.0.1:${this.port}`;
    return {
      port: this.port,
      ca: this.certificates.ca,
      control: `${this.origin}/__control`,
      endpoints: [`${this.origin}${FEED_PATHS.release}`, `${this.origin}${FEED_PATHS.web}`],
      publicKey: testPublicKeySetting(),
    };
  }

  async close() {
    for (const res of this.held) res.destroy();
    this.server.closeAllConnections?.();
    await new Promise((resolve) => this.server.close(resolve));
    await rm(this.certificates.dir, { recursive: true, force: true });
  }

  /** Offers version on both feeds with a package made and signed here. */
  offer({ version, notes, pub_date, platform, legacy = false, feeds = ['release', 'web'] }) {
    const name = `folvendrix-${version}.sh`;
    const bytes = demoPackage(version);
    this.packages.set(name, { bytes, status: 200, stall: false });
    const entry = { url: `${this.origin}/packages/${encodeURIComponent(name)}`, signature: minisignSignature(this.key, bytes, { legacy }) };
    const feed = { version, ...(notes === undefined ? {} : { notes }), ...(pub_date === undefined ? {} : { pub_date }) };
    Object.assign(feed, platform ? { platforms: { [platform]: entry } } : entry);
    for (const which of feeds) this.answers[which] = { status: 200, feed };
    return { feed, sha256: createHash('sha256').update(bytes).digest('hex') };
  }

  handle(req, res) {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const path = req.url.split('?')[0];
      if (path.startsWith('/__control/')) return this.control(req, res, path, body);
      this.requests.push({ method: req.method, path, query: req.url.slice(path.length),
        accept: req.headers.accept ?? '', userAgent: req.headers['user-agent'] ?? '' });
      const which = Object.keys(FEED_PATHS).find((k) => FEED_PATHS[k] === path);
      if (which) return this.answer(res, this.answers[which]);
      if (path.startsWith('/packages/')) return this.servePackage(res, decodeURIComponent(path.slice('/packages/'.length)));
      res.writeHead(404);
      res.end();
    });
  }

  hold(res) {
    // Never answers; the connection ends when the client gives up or the stand-in stops.
    this.held.add(res);
    res.on('close', () => this.held.delete(res));
  }

  answer(res, answer) {
    if (answer.silent) return this.hold(res);
    const headers = { ...(answer.headers ?? {}) };
    let body = '';
    if (answer.feed !== undefined) {
      body = JSON.stringify(answer.feed);
      headers['Content-Type'] ??= 'application/json';
    } else if (answer.body !== undefined) {
      body = answer.body;
      if (answer.contentType) headers['Content-Type'] = answer.contentType;
    }
    res.writeHead(answer.status ?? 200, headers);
    res.end(answer.status === 204 ? undefined : body);
  }

  servePackage(res, name) {
    const stored = this.packages.get(name);
    if (!stored || stored.status !== 200) {
      res.writeHead(stored?.status ?? 404);
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': stored.bytes.length });
    if (stored.stall || stored.cut) {
      // Half the package, then nothing more, or the connection closed.
      const half = stored.bytes.subarray(0, Math.floor(stored.bytes.length / 2));
      if (stored.cut) return res.write(half, () => res.destroy());
      res.write(half);
      return this.hold(res);
    }
    res.end(stored.bytes);
  }

  control(req, res, path, body) {
    const reply = (status, value) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    const json = () => JSON.parse(body.toString('utf8') || '{}');
    try {
      if (req.method === 'GET' && path === '/__control/requests') return reply(200, { requests: this.requests });
      if (req.method === 'POST' && path === '/__control/reset') {
        this.reset();
        return reply(200, { ok: true });
      }
      // {feed: "release"|"web", status?, feed?, body?, contentType?, headers?, silent?}
      if (req.method === 'POST' && path === '/__control/answer') {
        const { endpoint, ...answer } = json();
        if (!(endpoint in this.answers)) return reply(400, { error: 'endpoint must be "release" or "web"' });
        this.answers[endpoint] = answer;
        return reply(200, answer);
      }
      if (req.method === 'POST' && path === '/__control/offer') return reply(200, this.offer(json()));
      // Both feeds say there is no update.
      if (req.method === 'POST' && path === '/__control/withdraw') {
        this.answers = { release: { status: 204 }, web: { status: 204 } };
        return reply(200, { ok: true });
      }
      // PUT the raw bytes; ?status=N answers downloads with that status, ?stall=1 stops half-way,
      // ?cut=1 sends half and closes the connection.
      if (req.method === 'PUT' && path.startsWith('/__control/packages/')) {
        const name = decodeURIComponent(path.slice('/__control/packages/'.length));
        const query = new URLSearchParams(req.url.slice(path.length));
        this.packages.set(name, { bytes: body, status: Number(query.get('status') ?? 200), stall: query.get('stall') === '1', cut: query.get('cut') === '1' });
        return reply(200, { url: `${this.origin}/packages/${encodeURIComponent(name)}`,
          sha256: createHash('sha256').update(body).digest('hex') });
      }
      return reply(404, { error: 'no such control' });
    } catch (error) {
      return reply(400, { error: error.message });
    }
  }
}
