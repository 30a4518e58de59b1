// The service's object storage for its upload slots, on a port of its own: HTTPS on loopback
// under a CA made at start (written out for the desktop, with the server's own certificate for
// its web view), taking PUTs to `/{bucket}/{document}?expires=…&signature=…`. A link's
// signature and the content type its slot names are all a PUT needs, as with pre-signed links.
import { copyFile, rm } from 'node:fs/promises';
import { createServer } from 'node:https';
import { join } from 'node:path';

import { applyCors, closeServer, listen, readBody, sendJson } from './http.mjs';
import { STORAGE_REFUSALS, receiveUpload } from './routes/new-screening.mjs';
import { makeCertificates } from './storage.mjs';

export const DEFAULT_BUCKET = 'folvendrix-pdfs-prod';
const UPLOAD_BYTES = 64 * 1024 * 1024;

const mediaType = (value) => String(value ?? '').split(';')[0].trim().toLowerCase();

export class SlotStorage {
  /** `origins`: the compiled CORS allow-list of the app's pages. */
  constructor({ origins, bucket = DEFAULT_BUCKET }) {
    if (!/^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/.test(bucket)) throw new Error(`not a bucket name: ${JSON.stringify(bucket)}`);
    this.origins = origins;
    this.bucket = bucket;
  }

  /** Listens on 127.0.0.1:port; the CA and the server certificate are copied to caOut and certOut first. */
  async start({ port = 0, caOut, certOut } = {}) {
    this.certificates = await makeCertificates([]);
    const { key, cert, ca, dir } = this.certificates;
    const serverPem = join(dir, 'server.pem');
    try {
      if (caOut) await copyFile(ca, caOut);
      if (certOut) await copyFile(serverPem, certOut);
      this.server = createServer({ key, cert }, (req, res) => {
        this.handle(req, res).catch((error) => {
          if (res.headersSent) res.destroy();
          else sendJson(res, error.status ?? 500, { detail: error.status ? error.message : 'The storage stand-in failed.' });
        });
      });
      this.port = await listen(this.server, port);
    } catch (error) {
      await rm(dir, { recursive: true, force: true });
      throw error;
    }
    // Where links point: the origin and the bucket's path.
    this.base = `https://127.0.0.1:${this.port}/${this.bucket}`;
    this.ca = caOut ?? ca;
    this.cert = certOut ?? serverPem;
  }

  async close() {
    if (this.server) await closeServer(this.server);
    if (this.certificates) await rm(this.certificates.dir, { recursive: true, force: true });
  }

  async handle(req, res) {
    if (applyCors(req, res, this.origins)) return;
    const url = new URL(req.url, 'https://127.0.0.1');
    const prefix = `/${this.bucket}/`;
    const id = url.pathname.startsWith(prefix) ? decodeURIComponent(url.pathname.slice(prefix.length)) : '';
    if (req.method !== 'PUT' || id === '' || id.includes('/')) return sendJson(res, 404, { detail: 'NoSuchKey' });
    const raw = await readBody(req, UPLOAD_BYTES);
    const status = receiveUpload(id, { raw, rawHeaders: req.rawHeaders, url }, (doc) =>
      url.searchParams.get('signature') === doc.slot && mediaType(req.headers['content-type']) === mediaType(doc.contentType));
    if (status !== 200) return sendJson(res, status, { detail: STORAGE_REFUSALS[status] });
    res.writeHead(200, { 'Content-Length': 0 });
    res.end();
  }
}
