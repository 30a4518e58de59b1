// What the test controls change and read across both servers: request counts and log, and
// the queue of injected answers.
import { HttpError } from './http.mjs';

const LOG_LIMIT = 1000;
const SERVERS = new Set(['api', 'issuer', 'any']);

function pathMatches(rulePath, path) {
  if (rulePath === undefined) return true;
  if (rulePath.endsWith('*')) return path.startsWith(rulePath.slice(0, -1));
  return rulePath === path;
}

function validateRule(input) {
  if (input === null || typeof input !== 'object' || Array.isArray(input)) {
    throw new HttpError(400, { detail: 'inject needs a JSON object' });
  }
  const rule = {
    server: input.server ?? 'api',
    method: input.method === undefined ? undefined : String(input.method).toUpperCase(),
    path: input.path === undefined ? undefined : String(input.path),
    times: input.times ?? 1,
    status: input.status,
    body: input.body,
    form: input.form,
    message: input.message,
    code: input.code,
    problems: input.problems,
    contentType: input.contentType,
    headers: input.headers ?? {},
    delayMs: input.delayMs ?? 0,
    drop: input.drop ?? false,
  };
  if (!SERVERS.has(rule.server)) throw new HttpError(400, { detail: 'server must be "api", "issuer" or "any"' });
  if (!Number.isInteger(rule.times) || rule.times < 1) throw new HttpError(400, { detail: 'times must be a positive integer' });
  if (rule.status !== undefined && !(Number.isInteger(rule.status) && rule.status >= 100 && rule.status <= 599)) {
    throw new HttpError(400, { detail: 'status must be an HTTP status number' });
  }
  if (!Number.isFinite(rule.delayMs) || rule.delayMs < 0 || rule.delayMs > 120_000) {
    throw new HttpError(400, { detail: 'delayMs must be between 0 and 120000' });
  }
  if (typeof rule.headers !== 'object' || rule.headers === null || Array.isArray(rule.headers)) {
    throw new HttpError(400, { detail: 'headers must be an object of names to values' });
  }
  for (const [name, value] of Object.entries(rule.headers)) {
    // A header name or value with line breaks would split the answer.
    if (!/^[A-Za-z0-9!#$%&'*+.^_`|~-]+$/.test(name) || /[\r\n]/.test(String(value))) {
      throw new HttpError(400, { detail: `header ${JSON.stringify(name)} is not valid` });
    }
  }
  if (rule.form !== undefined && !['string', 'list', 'object', 'html', 'empty'].includes(rule.form)) {
    throw new HttpError(400, { detail: 'form must be one of string, list, object, html, empty' });
  }
  if (typeof rule.drop !== 'boolean') throw new HttpError(400, { detail: 'drop must be true or false' });
  if (rule.drop && rule.status !== undefined) throw new HttpError(400, { detail: 'a dropped connection has no status' });
  if (rule.status === undefined && (rule.body !== undefined || rule.form !== undefined)) {
    throw new HttpError(400, { detail: 'a body or form needs a status' });
  }
  if (rule.status === undefined && !rule.drop && Object.keys(rule.headers).length === 0 && rule.delayMs === 0) {
    throw new HttpError(400, { detail: 'inject needs a status, headers, delayMs or drop' });
  }
  return rule;
}

const REASONS = {
  400: 'Bad request',
  401: 'Not authenticated',
  403: 'Forbidden',
  404: 'Not Found',
  409: 'Conflict',
  422: 'Unprocessable entity',
  429: 'Too many requests',
  500: 'Internal server error',
  502: 'Bad gateway',
  503: 'Service unavailable',
};

/** The answer an injected status stands for: [contentType or null, body text]. */
export function injectedBody(rule) {
  const message = rule.message ?? REASONS[rule.status] ?? 'Injected failure';
  if (rule.body !== undefined) {
    if (typeof rule.body === 'string') return [rule.contentType ?? 'text/plain; charset=utf-8', rule.body];
    return [rule.contentType ?? 'application/json', JSON.stringify(rule.body)];
  }
  switch (rule.form) {
    case 'empty':
      return [null, ''];
    case 'html':
      return ['text/html; charset=utf-8', `<!doctype html><html><body><h1>${rule.status} ${message}</h1></body></html>`];
    case 'list':
      return ['application/json', JSON.stringify({ detail: [{ loc: ['body', 'value'], msg: message, type: 'value_error' }] })];
    case 'object':
      return [
        'application/json',
        JSON.stringify({ detail: { message, code: rule.code ?? 'injected', problems: rule.problems ?? [] } }),
      ];
    default:
      return ['application/json', JSON.stringify({ detail: message })];
  }
}

export class Hub {
  constructor() {
    this.reset();
  }

  reset() {
    this.counts = { api: new Map(), issuer: new Map() };
    this.log = [];
    this.rules = [];
  }

  record(server, req, url) {
    const key = `${req.method} ${url.pathname}`;
    const counts = this.counts[server];
    counts.set(key, (counts.get(key) ?? 0) + 1);
    this.log.push({
      server,
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      origin: req.headers.origin ?? null,
      authorization: req.headers.authorization !== undefined,
      at: Date.now(),
    });
    if (this.log.length > LOG_LIMIT) this.log.splice(0, this.log.length - LOG_LIMIT);
  }

  addRule(input) {
    const rule = validateRule(input);
    this.rules.push(rule);
    return rule;
  }

  /** Takes one use of the first rule that matches this request, if any. */
  take(server, method, path) {
    const index = this.rules.findIndex(
      (rule) =>
        (rule.server === 'any' || rule.server === server) &&
        (rule.method === undefined || rule.method === method) &&
        pathMatches(rule.path, path),
    );
    if (index < 0) return null;
    const rule = this.rules[index];
    rule.times -= 1;
    if (rule.times === 0) this.rules.splice(index, 1);
    return rule;
  }

  report({ server, path, method }) {
    const servers = server ? [server] : ['api', 'issuer'];
    const counts = {};
    for (const name of servers) {
      counts[name] = {};
      for (const [key, n] of this.counts[name] ?? []) {
        const [m, p] = [key.slice(0, key.indexOf(' ')), key.slice(key.indexOf(' ') + 1)];
        if ((path === undefined || pathMatches(path, p)) && (method === undefined || method === m)) counts[name][key] = n;
      }
    }
    const requests = this.log.filter(
      (entry) =>
        servers.includes(entry.server) &&
        (path === undefined || pathMatches(path, entry.path)) &&
        (method === undefined || method === entry.method),
    );
    const total = Object.values(counts).reduce((sum, byKey) => sum + Object.values(byKey).reduce((a, b) => a + b, 0), 0);
    return { total, counts, requests };
  }
}
