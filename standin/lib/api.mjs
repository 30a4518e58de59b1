// The cloud service stand-in: /api/v1/... with bearer tokens checked against the issuer's
// JWKS, the service's error bodies, its WebSocket and the test controls under /__control/.
import { createServer } from 'node:http';

import { handleControl } from './control.mjs';
import { HttpError, applyCors, delay, parseJsonBody, readBody, sendJson } from './http.mjs';
import { injectedBody } from './hub.mjs';
import { JwtError, verifyJwt } from './jwt.mjs';
import { Live } from './live.mjs';
import { intQuery, invalid, notFound, objectBody, nameField } from './routes/helpers.mjs';
import { handleFormService } from './routes/forms.mjs';
import { FEATURE_ROUTES } from './routes/index.mjs';

const PREFIX = '/api/v1/';
const THEMES = ['auto', 'light', 'sepia', 'dark'];

/**
 * Route table: [method, pattern, handler, { public }]. Patterns are relative to /api/v1/;
 * ":name" matches one path segment, given to the handler decoded.
 */
const ROUTES = [
  ['GET', 'user/credits', ({ record }) => [200, record.account]],
  ['GET', 'user/security', ({ record }) => [200, record.security]],
  [
    'PATCH',
    'user/preferences',
    ({ record, body }) => {
      const input = objectBody(body);
      const next = {};
      if ('theme_preference' in input) {
        if (!THEMES.includes(input.theme_preference)) {
          throw invalid('theme_preference', `Input should be ${THEMES.map((t) => `'${t}'`).join(', ')}`, 'enum');
        }
        next.theme_preference = input.theme_preference;
      }
      if ('notify_shared_rerun' in input) {
        if (typeof input.notify_shared_rerun !== 'boolean') {
          throw invalid('notify_shared_rerun', 'Input should be a valid boolean', 'bool_type');
        }
        next.notify_shared_rerun = input.notify_shared_rerun;
      }
      Object.assign(record.account, next);
      return [200, record.account];
    },
  ],
  [
    'PATCH',
    'user/profile',
    ({ record, body }) => {
      const input = objectBody(body);
      const next = {};
      for (const field of ['first_name', 'last_name', 'institution']) {
        const value = nameField(input, field);
        if (value !== undefined) next[field] = value;
      }
      Object.assign(record.account, next);
      return [200, record.account];
    },
  ],
  ['GET', 'user/invitations', ({ record }) => [200, { invitations: record.invitations }]],
  [
    'POST',
    'user/invitations/:id/accept',
    ({ record, params }) => {
      const invitation = record.invitations.find((inv) => inv.id === params.id);
      if (!invitation) throw notFound('Invitation');
      if (record.account.org_role) {
        throw new HttpError(409, {
          detail: {
            message: 'You already belong to an organization. Leave it before joining another.',
            code: 'already_in_organization',
            problems: [`member of ${record.account.organization_name ?? 'an organization'}`],
          },
        });
      }
      record.invitations = record.invitations.filter((inv) => inv !== invitation);
      Object.assign(record.account, {
        org_role: invitation.org_role ?? 'researcher',
        organization_name: invitation.organization_name ?? null,
        organization_logo_url: invitation.organization_logo_url ?? null,
      });
      return [200, { organization_name: invitation.organization_name ?? null, org_role: record.account.org_role }];
    },
  ],
  [
    'POST',
    'user/invitations/:id/decline',
    ({ record, params }) => {
      const before = record.invitations.length;
      record.invitations = record.invitations.filter((inv) => inv.id !== params.id);
      if (record.invitations.length === before) throw notFound('Invitation');
      return [204];
    },
  ],
  [
    'GET',
    'notifications',
    ({ record, url }) => {
      const limit = intQuery(url, 'limit', 30, 1, 200);
      const offset = intQuery(url, 'offset', 0, 0, 1_000_000);
      return [200, { notifications: record.notifications.slice(offset, offset + limit), total: record.notifications.length }];
    },
  ],
  [
    'POST',
    'notifications/clear',
    ({ record, body }) => {
      const input = objectBody(body);
      const before = record.notifications.length;
      if (input.all === true) record.notifications = [];
      else if (Array.isArray(input.ids)) record.notifications = record.notifications.filter((n) => !input.ids.includes(n.id));
      else if (typeof input.job_id === 'string') {
        // A project's notices: those naming the job, of the kinds asked for (all kinds without a list).
        const kinds = Array.isArray(input.kinds) ? input.kinds : null;
        const aboutJob = (n) => n.job_id === input.job_id || (typeof n.link === 'string' && n.link.includes(`job=${input.job_id}`));
        record.notifications = record.notifications.filter((n) => !(aboutJob(n) && (kinds === null || kinds.includes(n.kind))));
      } else throw invalid('all', 'Give all: true or a list of ids', 'missing');
      return [200, { cleared: before - record.notifications.length }];
    },
  ],
  [
    'DELETE',
    'notifications/:id',
    ({ record, params }) => {
      const before = record.notifications.length;
      record.notifications = record.notifications.filter((n) => n.id !== params.id);
      if (record.notifications.length === before) throw notFound('Notification');
      return [204];
    },
  ],
  ['POST', 'ws_ticket', ({ sub, live }) => [200, live.issueTicket(sub)]],
  [
    'POST',
    'account/resend-verification',
    ({ body, state }) => {
      const input = objectBody(body);
      if (typeof input.email !== 'string' || !input.email.includes('@')) {
        throw invalid('email', 'value is not a valid email address');
      }
      state.verificationEmails.push({ email: input.email.trim(), at: Date.now() });
      return [204];
    },
    { public: true },
  ],
];

function compileRoute([method, pattern, handler, flags = {}]) {
  const names = [];
  const source = pattern
    .split('/')
    .map((segment) => {
      // ":name" is a whole segment; "export.:format" a literal start and a named rest.
      const at = segment.indexOf(':');
      const literal = (at < 0 ? segment : segment.slice(0, at)).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      if (at < 0) return literal;
      names.push(segment.slice(at + 1));
      return `${literal}([^/]+)`;
    })
    .join('/');
  return { method, re: new RegExp(`^${source}$`), names, handler, public: flags.public === true, rawBody: flags.rawBody === true };
}

const RAW_BODY_BYTES = 64 * 1024 * 1024;
const MULTIPART_FORM_BYTES = 4 * 1024 * 1024;
const COMPILED = [...ROUTES, ...FEATURE_ROUTES].map(compileRoute);

function findRoute(method, endpoint) {
  let pathKnown = false;
  for (const route of COMPILED) {
    const m = route.re.exec(endpoint);
    if (!m) continue;
    pathKnown = true;
    if (route.method !== method) continue;
    const params = {};
    route.names.forEach((name, i) => {
      try {
        params[name] = decodeURIComponent(m[i + 1]);
      } catch {
        throw new HttpError(400, { detail: 'Malformed path' });
      }
    });
    return { route, params };
  }
  return { pathKnown };
}

export class CloudService {
  /**
   * @param {object} config audience, issuerUrl (for iss and the JWKS), origins (compiled),
   *   isAccessTokenRevoked(jti).
   */
  constructor(config, { hub, state, control }) {
    this.config = config;
    this.hub = hub;
    this.state = state;
    this.control = control;
    this.url = '';
    this.jwks = new Map();
    this.live = new Live({ origins: config.origins });
    this.server = createServer((req, res) => {
      this.handle(req, res).catch((error) => this.fail(res, error));
    });
    this.server.on('upgrade', (req, socket, head) => {
      this.upgrade(req, socket, head).catch(() => socket.destroy());
    });
  }

  fail(res, error) {
    if (res.headersSent) {
      res.destroy();
      return;
    }
    if (error instanceof HttpError) {
      sendJson(res, error.status, typeof error.body === 'string' ? { detail: error.body } : error.body, error.headers);
    } else {
      console.error('cloud service stand-in:', error);
      sendJson(res, 500, { detail: 'The service stand-in failed.' });
    }
  }

  async findKey(kid) {
    if (!this.jwks.has(kid)) {
      // A key id we have not seen: the issuer may have new keys, so read its set again.
      const res = await fetch(`${this.config.issuerUrl}/.well-known/jwks.json`);
      if (!res.ok) throw new JwtError('issuer keys could not be read');
      const { keys } = await res.json();
      this.jwks = new Map(keys.map((k) => [k.kid, k]));
    }
    return this.jwks.get(kid) ?? null;
  }

  async authenticate(req) {
    const header = req.headers.authorization;
    const m = /^Bearer ([^\s]+)$/.exec(header ?? '');
    if (!m) throw new HttpError(401, { detail: 'Not authenticated' }, { 'WWW-Authenticate': 'Bearer' });
    const refuse = () =>
      new HttpError(401, { detail: 'Could not validate credentials' }, { 'WWW-Authenticate': 'Bearer error="invalid_token"' });
    let claims;
    try {
      claims = await verifyJwt(m[1], {
        findKey: (kid) => this.findKey(kid),
        issuer: `${this.config.issuerUrl}/`,
        audience: this.config.audience,
      });
    } catch (error) {
      if (error instanceof JwtError) throw refuse();
      throw error;
    }
    if (this.config.isAccessTokenRevoked(claims.jti)) throw refuse();
    return claims;
  }

  /** Applies an injected answer for this request; true when it answered in full. */
  async inject(req, res, method, path) {
    const rule = this.hub.take('api', method, path);
    if (!rule) return false;
    if (rule.delayMs > 0) await delay(rule.delayMs);
    if (rule.drop) {
      // The connection ends with no answer at all, as when a network path breaks.
      req.socket.destroy();
      return true;
    }
    const names = Object.keys(rule.headers);
    for (const name of names) res.setHeader(name, String(rule.headers[name]));
    if (names.length > 0 && res.hasHeader('Access-Control-Allow-Origin')) {
      res.setHeader('Access-Control-Expose-Headers', `${res.getHeader('Access-Control-Expose-Headers')}, ${names.join(', ')}`);
    }
    if (rule.status === undefined) return false;
    const [type, body] = injectedBody(rule);
    res.writeHead(rule.status, { ...(type ? { 'Content-Type': type } : {}), 'Cache-Control': 'no-store' });
    res.end(body);
    return true;
  }

  async handle(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/__control/')) return handleControl(this.control, req, res, url);
    if (url.pathname.startsWith('/__forms/')) return handleFormService(this.state, req, res, url);
    // One-port mode: everything outside the API is the identity provider's.
    if (this.config.sharedIssuer && !url.pathname.startsWith('/api/')) return this.config.sharedIssuer.serve(req, res);

    this.hub.record('api', req, url);
    if (applyCors(req, res, this.config.origins)) return;
    if (await this.inject(req, res, req.method, url.pathname)) return;

    if (!url.pathname.startsWith(PREFIX)) throw new HttpError(404, { detail: 'Not Found' });
    const endpoint = url.pathname.slice(PREFIX.length);
    const { route, params, pathKnown } = findRoute(req.method, endpoint);
    if (!route) throw new HttpError(pathKnown ? 405 : 404, { detail: pathKnown ? 'Method Not Allowed' : 'Not Found' });

    let sub = null;
    let record = null;
    if (!route.public) {
      ({ sub } = await this.authenticate(req));
      record = this.state.of(sub);
      if (record.account.is_active === false) {
        throw new HttpError(403, { detail: 'This account has been deactivated.' }, { 'X-Error-Code': 'account_deactivated' });
      }
    }
    // Routes taking files (multipart citation files, storage uploads) read their own bodies, up
    // to 64 MB; other multipart forms (logos up to 2 MB plus the form's framing) come parsed;
    // everything else is JSON.
    const contentType = req.headers['content-type'] ?? '';
    const multipart = !route.rawBody && contentType.startsWith('multipart/form-data');
    const raw = await readBody(req, route.rawBody ? RAW_BODY_BYTES : multipart ? MULTIPART_FORM_BYTES : undefined);
    const form = multipart ? await new Response(raw, { headers: { 'content-type': contentType } }).formData() : null;
    const body = route.rawBody || form
      ? undefined
      : parseJsonBody(raw, {
          invalid: () => new HttpError(422, { detail: [{ loc: ['body'], msg: 'JSON decode error', type: 'json_invalid' }] }),
        });
    const context = {
      sub, record, params, body, form, url, state: this.state, live: this.live, raw, headers: req.headers, rawHeaders: req.rawHeaders,
      // The calling page's origin, and this service's own.
      origin: req.headers.origin ?? null, self: `http://${req.headers.host ?? '127.0.0.1'}`, base: this.url,
      // The upload slots' own storage (https, origin and bucket path), when one runs.
      storage: this.config.storage ?? null,
    };
    // A handler may answer later (a held answer of a test control).
    const [status, value, headers = {}] = await route.handler(context);
    if (Buffer.isBuffer(value)) {
      const type = headers['Content-Type'] ?? 'application/pdf';
      const disposition = headers['Content-Disposition'] ? { 'Content-Disposition': headers['Content-Disposition'] } : {};
      res.writeHead(status, { 'Content-Type': type, 'Content-Length': value.length, 'Cache-Control': 'no-store', ...disposition });
      res.end(value);
      return;
    }
    sendJson(res, status, value);
  }

  async upgrade(req, socket, head) {
    const url = new URL(req.url, 'http://127.0.0.1');
    this.hub.record('api', req, url);
    const refuse = (status, text) => {
      socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    if (url.pathname !== `${PREFIX}ws`) return refuse(404, 'Not Found');
    const rule = this.hub.take('api', 'GET', url.pathname);
    if (rule?.delayMs) await delay(rule.delayMs);
    if (rule?.status !== undefined) return refuse(rule.status, 'Injected');
    const status = this.live.refusal(req);
    if (status !== null) return refuse(status, 'Forbidden');
    // Refused before the upgrade, so the client sees a failed attempt and asks for a new ticket.
    const sub = this.live.takeTicket(url);
    if (sub === null) return refuse(401, 'Unauthorized');
    this.live.accept(req, socket, head, sub);
  }
}
