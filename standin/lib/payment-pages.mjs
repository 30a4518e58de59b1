// The payment provider's hosted checkout and billing set-up pages, over HTTPS on loopback with
// a certificate for the provider's host names (a test browser is pointed here and trusts only
// this certificate). "Pay" and "Cancel" go back to the addresses the service stand-in gave.
import { X509Certificate, createHash } from 'node:crypto';
import { rm } from 'node:fs/promises';
import { createServer } from 'node:https';

import { makeCertificates } from './storage.mjs';

const escape = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function webAddress(value) {
  try {
    const url = new URL(value ?? '');
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

function page(kind, id, success, cancel) {
  const title = kind === 'setup' ? 'Set up billing' : 'Complete your purchase';
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title} (stand-in)</title>
<style>body{font-family:system-ui,sans-serif;background:#f6f9fc;display:grid;place-items:center;min-height:100vh;margin:0}
main{background:#fff;border-radius:12px;padding:32px 40px;box-shadow:0 8px 24px #0002;min-width:320px}
a{display:inline-block;margin:16px 12px 0 0;padding:10px 18px;border-radius:6px;text-decoration:none}
.pay{background:#635bff;color:#fff}.cancel{color:#635bff;border:1px solid #635bff}</style></head>
<body><main data-hosted-page="${escape(kind)}"><h1>${title}</h1><p>Session ${escape(id)}</p>
<a class="pay" href="${escape(success)}">Pay</a><a class="cancel" href="${escape(cancel)}">Cancel</a></main></body></html>`;
}

export class PaymentPagesStandIn {
  constructor() {
    this.visits = [];
  }

  async start({ names, port = 0 }) {
    this.certificates = await makeCertificates(names);
    const { key, cert } = this.certificates;
    // What a browser is told to trust: the SHA-256 of this certificate's public key.
    const spki = new X509Certificate(cert).publicKey.export({ type: 'spki', format: 'der' });
    this.spkiHash = createHash('sha256').update(spki).digest('base64');
    this.server = createServer({ key, cert }, (req, res) => this.handle(req, res));
    await new Promise((resolve) => this.server.listen(port, '127.0.0.1', resolve));
    this.port = this.server.address().port;
    return this;
  }

  handle(req, res) {
    const url = new URL(req.url, 'https://127.0.0.1');
    const match = /^\/c\/(pay|setup)\/([\w-]+)$/.exec(url.pathname);
    const success = webAddress(url.searchParams.get('success_url'));
    const cancel = webAddress(url.searchParams.get('cancel_url'));
    if (req.method !== 'GET' || !match || !success || !cancel) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('No such page');
      return;
    }
    this.visits.push({ kind: match[1], id: match[2], host: req.headers.host });
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(page(match[1], match[2], success, cancel));
  }

  async close() {
    await new Promise((resolve) => this.server?.close(resolve));
    if (this.certificates) await rm(this.certificates.dir, { recursive: true, force: true });
  }
}
