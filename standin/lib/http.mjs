// Small HTTP helpers shared by the stand-ins: bodies, JSON answers, origins and CORS.

export class HttpError extends Error {
  constructor(status, body, headers = {}) {
    super(typeof body === 'string' ? body : JSON.stringify(body));
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

// The page takes citation files of up to 30 MB each; their records then travel as JSON (to
// deduplicate, to screen), which escaping can make larger than the file, so JSON bodies get room
// for twice that.
export const FILE_BYTES = 30 * 1024 * 1024;
export const MAX_BODY_BYTES = 2 * FILE_BYTES;

const megabytes = (n) => `${Math.round(n / (1024 * 1024)).toLocaleString('en-US')} MB`;

/**
 * The whole body, or a 413 naming the limit. An oversized body is still read to its end (and
 * dropped), so the client gets the answer instead of a cut connection; one past four times the
 * limit is cut off.
 */
export function readBody(req, limit = MAX_BODY_BYTES) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size <= limit) chunks.push(chunk);
      else if (size > 4 * limit) {
        reject(new HttpError(413, { detail: `The request is over ${megabytes(4 * limit)}; the service takes at most ${megabytes(limit)} in one request.` }));
        req.destroy();
      }
    });
    req.on('end', () => {
      if (size > limit) {
        reject(new HttpError(413, { detail: `The request is ${megabytes(size)}; the service takes at most ${megabytes(limit)} in one request.` }));
      } else resolve(Buffer.concat(chunks));
    });
    req.on('error', reject);
  });
}

export function sendJson(res, status, value, headers = {}) {
  const body = value === undefined ? '' : JSON.stringify(value);
  res.writeHead(status, {
    ...(body === '' ? {} : { 'Content-Type': 'application/json' }),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(body);
}

export function sendText(res, status, text, contentType = 'text/plain; charset=utf-8', headers = {}) {
  res.writeHead(status, { 'Content-Type': contentType, 'Cache-Control': 'no-store', ...headers });
  res.end(text);
}

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

/** A plain page for outcomes a browser shows to a person (refused sign-in, signed out). */
export function sendPage(res, status, title, message) {
  sendText(
    res,
    status,
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head>` +
      `<body><h1>${escapeHtml(title)}</h1><p>${escapeHtml(message)}</p></body></html>`,
    'text/html; charset=utf-8',
  );
}

/**
 * URL patterns of an allow-list: an exact URL where ":*" may stand for any port.
 * "http://127.0.0.1:*" admits "http://127.0.0.1:5173" but not "http://127.0.0.1:5173/x"
 * nor "http://127.0.0.1.evil.example:80".
 */
export function compilePatterns(patterns) {
  return patterns.map((pattern) => {
    const escaped = pattern.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/:\\\*/g, ':[0-9]{1,5}');
    return new RegExp(`^${escaped}$`);
  });
}

export function matchesAny(compiled, value) {
  return typeof value === 'string' && compiled.some((re) => re.test(value));
}

export const DEFAULT_APP_ORIGINS = ['http://127.0.0.1:*', 'http://localhost:*', 'folvendrix://localhost'];

const EXPOSED = ['Retry-After', 'X-Error-Code', 'Content-Disposition', 'WWW-Authenticate'];

/**
 * Sets CORS headers for an allowed Origin and answers preflights. Returns true when the request
 * was a preflight and has been answered.
 */
export function applyCors(req, res, allowedOrigins, extraExposed = []) {
  const origin = req.headers.origin;
  const allowed = matchesAny(allowedOrigins, origin);
  res.setHeader('Vary', 'Origin');
  if (allowed) {
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Access-Control-Expose-Headers', [...new Set([...EXPOSED, ...extraExposed])].join(', '));
  }
  const preflight = req.method === 'OPTIONS' && req.headers['access-control-request-method'] !== undefined;
  if (!preflight) return false;
  if (!allowed) {
    sendJson(res, 403, { detail: 'Origin not allowed' });
    return true;
  }
  res.writeHead(204, {
    'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
    'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? 'Authorization, Content-Type',
    'Access-Control-Max-Age': '600',
  });
  res.end();
  return true;
}

export function parseJsonBody(buffer, { invalid }) {
  if (buffer.length === 0) return undefined;
  try {
    return JSON.parse(buffer.toString('utf8'));
  } catch {
    throw invalid();
  }
}

export function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export function listen(server, port, host = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

export function closeServer(server) {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections?.();
  });
}
