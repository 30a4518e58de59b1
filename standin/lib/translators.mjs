// The translator download location over HTTPS on loopback, with a certificate from a CA made
// for this run: latest.json and the bundle files below /desktop/translators/, read from a
// folder laid out as the location is (latest.json, then one folder per version).
import { readFile, realpath } from 'node:fs/promises';
import { createServer } from 'node:https';
import { join, sep } from 'node:path';
import { copyFile } from 'node:fs/promises';

import { makeCertificates } from './storage.mjs';

export const TRANSLATOR_BASE_PATH = '/desktop/translators/';

export class TranslatorStandIn {
  constructor({ dir }) {
    this.dir = dir;
    this.requests = [];
  }

  async start({ names = [], port = 0, caOut } = {}) {
    this.certificates = await makeCertificates(names);
    if (caOut) await copyFile(this.certificates.ca, caOut);
    const { key, cert } = this.certificates;
    this.root = await realpath(this.dir);
    this.server = createServer({ key, cert }, (req, res) => {
      this.handle(req, res).catch(() => this.reply(res, 500, 'stand-in failure'));
    });
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', resolve);
    });
    this.port = this.server.address().port;
    return { port: this.port, ca: this.certificates.ca, base: `https://127.0.0.1:${this.port}${TRANSLATOR_BASE_PATH}` };
  }

  reply(res, status, body, type = 'text/plain') {
    res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body) });
    res.end(body);
  }

  async handle(req, res) {
    const path = decodeURIComponent(new URL(req.url, 'https://stand-in').pathname);
    this.requests.push({ method: req.method, path });
    if (req.method !== 'GET' || !path.startsWith(TRANSLATOR_BASE_PATH)) return this.reply(res, 404, 'not found');
    const below = path.slice(TRANSLATOR_BASE_PATH.length);
    if (below === '' || below.includes('..')) return this.reply(res, 404, 'not found');
    let file;
    try {
      file = await realpath(join(this.root, below));
    } catch {
      return this.reply(res, 404, 'not found');
    }
    if (!file.startsWith(this.root + sep)) return this.reply(res, 404, 'not found');
    const body = await readFile(file);
    const type = below.endsWith('.json') ? 'application/json' : below.endsWith('.js') ? 'application/javascript' : 'text/plain';
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length });
    res.end(body);
  }

  async close() {
    await new Promise((resolve) => this.server.close(resolve));
  }
}
