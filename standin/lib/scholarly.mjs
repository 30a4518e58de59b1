// The open scholarly services of the free-copy phase on one HTTPS loopback port, told apart by
// the Host header: OpenAlex works, Crossref works, Europe PMC renders and PubMed Central PDFs,
// plus any repository host a record points to. Each answer is set by a test through the control
// paths; unset paths answer as the services do for an unknown work. Bodies can be oversize,
// chunked, slow or dropped half-way, to exercise the client's limits.
import { createServer } from 'node:https';
import { rm } from 'node:fs/promises';

import { makeCertificates } from './storage.mjs';

export const HOSTS = Object.freeze({
  openalex: 'api.openalex.org',
  crossref: 'api.crossref.org',
  europepmc: 'europepmc.org',
  pmc: 'www.ncbi.nlm.nih.gov',
});

/** A small but complete PDF of n bytes (at least 40): "%PDF-1.7", filler, "%%EOF". */
export function pdfBytes(n = 1024, fill = 'x') {
  const head = Buffer.from('%PDF-1.7\n');
  const tail = Buffer.from('\n%%EOF\n');
  const size = Math.max(n, head.length + tail.length);
  const out = Buffer.alloc(size, fill);
  head.copy(out, 0);
  tail.copy(out, size - tail.length);
  return out;
}

/** What an unknown work gets: OpenAlex's JSON 404, Crossref's plain-text 404, a 404 page elsewhere. */
function defaultAnswer(host) {
  if (host === HOSTS.openalex) return { status: 404, contentType: 'application/json', body: JSON.stringify({ error: 'NotFoundError', message: 'The requested resource could not be found.' }) };
  if (host === HOSTS.crossref) return { status: 404, contentType: 'text/plain', body: 'Resource not found.' };
  return { status: 404, contentType: 'text/html', body: '<html><body>Not found</body></html>' };
}

export class ScholarlyStandIn {
  constructor() {
    this.reset();
    this.connections = 0;
    this.held = new Set();
  }

  reset() {
    this.answers = new Map();  // "host path?query" or "host path" -> answer
    this.requests = [];
    this.inFlight = new Map();
    this.maxInFlight = {};
    this.connections = 0;
    this.controlRequests = 0;
  }

  async start({ names = [], port = 0 } = {}) {
    this.certificates = await makeCertificates([...Object.values(HOSTS), ...names]);
    const { key, cert } = this.certificates;
    this.server = createServer({ key, cert }, (req, res) => this.handle(req, res));
    this.server.on('connection', () => { this.connections += 1; });
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', resolve);
    });
    this.port = this.server.address().port;
    return { port: this.port, ca: this.certificates.ca, hosts: HOSTS, control: `https://127.0.0.1:${this.port}/__control` };
  }

  async close() {
    for (const res of this.held) res.destroy();
    this.server.closeAllConnections?.();
    await new Promise((resolve) => this.server.close(resolve));
    await rm(this.certificates.dir, { recursive: true, force: true });
  }

  handle(req, res) {
    const host = (req.headers.host ?? '').replace(/:\d+$/, '').toLowerCase();
    const [path, query = ''] = req.url.split(/\?(.*)/s);
    if (path.startsWith('/__control/')) {
      this.controlRequests += 1;
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => this.control(req, res, path, Buffer.concat(chunks)));
      return;
    }
    const record = { host, path, query, accept: req.headers.accept ?? '', userAgent: req.headers['user-agent'] ?? '',
      acceptEncoding: req.headers['accept-encoding'] ?? '' };
    this.requests.push(record);
    const now = (this.inFlight.get(host) ?? 0) + 1;
    this.inFlight.set(host, now);
    this.maxInFlight[host] = Math.max(this.maxInFlight[host] ?? 0, now);
    let done = false;
    const end = () => {
      if (done) return;
      done = true;
      this.inFlight.set(host, this.inFlight.get(host) - 1);
    };
    res.on('close', end);
    res.on('finish', end);
    const answer = this.answers.get(`${host} ${path}?${query}`) ?? this.answers.get(`${host} ${path}`) ?? defaultAnswer(host);
    const go = () => this.answer(res, answer);
    if (answer.delayMs) setTimeout(go, answer.delayMs); else go();
  }

  hold(res) {
    this.held.add(res);
    res.on('close', () => this.held.delete(res));
  }

  /**
   * answer: {status, contentType, headers, body (text) | json | pdf: n | bytes: n (of "a"),
   * location, chunked, declared (a Content-Length to send instead), dropAfter (bytes, then
   * the connection is cut), silent (no answer at all), delayMs}
   */
  answer(res, answer) {
    if (answer.silent) return this.hold(res);
    let body = Buffer.alloc(0);
    if (answer.pdf !== undefined) body = pdfBytes(answer.pdf);
    else if (answer.bytes !== undefined) body = Buffer.alloc(answer.bytes, answer.fill ?? 'a');
    else if (answer.json !== undefined) body = Buffer.from(JSON.stringify(answer.json));
    else if (answer.body !== undefined) body = Buffer.from(answer.body, answer.base64 ? 'base64' : 'utf8');
    const headers = { ...(answer.headers ?? {}) };
    if (answer.contentType) headers['Content-Type'] = answer.contentType;
    else if (answer.json !== undefined) headers['Content-Type'] = 'application/json';
    else if (answer.pdf !== undefined) headers['Content-Type'] = 'application/pdf';
    if (answer.location) headers.Location = answer.location;
    if (answer.declared !== undefined) headers['Content-Length'] = String(answer.declared);
    else if (!answer.chunked) headers['Content-Length'] = String(body.length);
    res.writeHead(answer.status ?? 200, headers);
    if (answer.declared !== undefined && answer.declared > body.length && answer.dropAfter === undefined) {
      // A length promised and never sent: only a client that reads the body waits here.
      res.write(body);
      return this.hold(res);
    }
    if (answer.dropAfter !== undefined) {
      res.write(body.subarray(0, answer.dropAfter), () => setTimeout(() => res.socket?.destroy(), 20));
      return;
    }
    if (answer.chunked) {
      const chunk = 65536;
      for (let at = 0; at < body.length; at += chunk) res.write(body.subarray(at, at + chunk));
      return res.end();
    }
    res.end(body);
  }

  control(req, res, path, body) {
    const reply = (status, value) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    try {
      if (req.method === 'GET' && path === '/__control/requests') {
        // Each control request comes on a connection of its own, which is not counted.
        return reply(200, { requests: this.requests, maxInFlight: this.maxInFlight,
          connections: this.connections - this.controlRequests });
      }
      if (req.method === 'POST' && path === '/__control/reset') {
        this.reset();
        return reply(200, { ok: true });
      }
      // {host, path, query?, ...answer}; with a query, the answer holds for that query only.
      if (req.method === 'POST' && path === '/__control/answer') {
        const { host, path: at, query, ...answer } = JSON.parse(body.toString('utf8') || '{}');
        if (typeof host !== 'string' || typeof at !== 'string') return reply(400, { error: 'host and path are required' });
        this.answers.set(query === undefined ? `${host.toLowerCase()} ${at}` : `${host.toLowerCase()} ${at}?${query}`, answer);
        return reply(200, { ok: true });
      }
      return reply(404, { error: 'no such control' });
    } catch (error) {
      return reply(400, { error: error.message });
    }
  }
}
