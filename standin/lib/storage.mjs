// An object-storage stand-in that receives uploads to pre-signed links over HTTPS on
// loopback, with a certificate from a CA made for this run only. It records every upload
// request and answers as the test says.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

/** Makes a CA and a server certificate for names (DNS names; 127.0.0.1 is always added) in a new temporary folder. */
export async function makeCertificates(names) {
  const dir = await mkdtemp(join(tmpdir(), 'folvendrix-storage-'));
  const file = (name) => join(dir, name);
  const key = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  await run('openssl', ['req', '-x509', ...key, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
    '-subj', '/CN=Folvendrix storage stand-in CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  await run('openssl', ['req', ...key, '-keyout', file('server.key'), '-out', file('server.csr'),
    '-subj', '/CN=storage stand-in']);
  const alt = [...names.map((n) => `DNS:${n}`), 'IP:127.0.0.1'].join(',');
  await writeFile(file('server.ext'),
    `subjectAltName=${alt}\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n`);
  await run('openssl', ['x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('server.ext')]);
  // The CA's key is not needed once the server certificate is signed.
  await rm(file('ca.key'));
  return { dir, ca: file('ca.pem'), key: await readFile(file('server.key')), cert: await readFile(file('server.pem')) };
}

const DEFAULT_ANSWER = Object.freeze({ status: 200, headers: {}, body: '', silent: false });

/** The stand-in: uploads anywhere outside /__control/ are recorded and answered with the current answer. */
export class StorageStandIn {
  constructor() {
    this.requests = [];
    this.answer = { ...DEFAULT_ANSWER };
    this.held = new Set();
  }

  async start({ names = [], port = 0 } = {}) {
    this.certificates = await makeCertificates(names);
    const { key, cert } = this.certificates;
    this.server = createServer({ key, cert }, (req, res) => this.handle(req, res));
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', resolve);
    });
    this.port = this.server.address().port;
    return { port: this.port, ca: this.certificates.ca, control: `https://127.0.0.1:${this.port}/__control` };
  }

  async close() {
    for (const res of this.held) res.destroy();
    this.server.closeAllConnections?.();
    await new Promise((resolve) => this.server.close(resolve));
    await rm(this.certificates.dir, { recursive: true, force: true });
  }

  handle(req, res) {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      if (req.url.startsWith('/__control/')) return this.control(req, res, body);
      this.requests.push({
        method: req.method,
        url: req.url,
        host: req.headers.host ?? '',
        headers: req.rawHeaders.reduce((pairs, v, i, all) => (i % 2 ? pairs : [...pairs, [v, all[i + 1]]]), []),
        bodyLength: body.length,
        bodySha256: createHash('sha256').update(body).digest('hex'),
      });
      const answer = this.answer;
      if (answer.silent) {
        // Never answers; the connection ends when the client gives up or the stand-in stops.
        this.held.add(res);
        res.on('close', () => this.held.delete(res));
        return;
      }
      res.writeHead(answer.status, answer.headers);
      res.end(answer.body);
    });
  }

  control(req, res, body) {
    const reply = (status, value) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    const path = req.url.split('?')[0];
    if (req.method === 'GET' && path === '/__control/requests') return reply(200, { requests: this.requests });
    if (req.method === 'POST' && path === '/__control/answer') {
      let wanted;
      try {
        wanted = JSON.parse(body.toString('utf8') || '{}');
      } catch {
        return reply(400, { error: 'body is not JSON' });
      }
      this.answer = { ...DEFAULT_ANSWER, ...wanted };
      return reply(200, this.answer);
    }
    if (req.method === 'POST' && path === '/__control/reset') {
      this.requests = [];
      this.answer = { ...DEFAULT_ANSWER };
      return reply(200, { ok: true });
    }
    return reply(404, { error: 'no such control' });
  }
}
