// Test controls, under /__control/ on the cloud service's port. They take JSON and answer JSON.
import { HttpError, parseJsonBody, readBody, sendJson } from './http.mjs';
import { FEATURE_CONTROLS } from './routes/index.mjs';
import { FORM_CONTROLS } from './routes/forms.mjs';
import { ORGANIZATION_CONTROLS } from './routes/organization-controls.mjs';
import { deliverNotification, fillNotifications } from './notifications.mjs';
import { BILLING_CONTROLS } from './routes/billing.mjs';
import { getPapersState, seedGetPapers } from './routes/get_papers.mjs';

function optionalString(value, name) {
  if (value !== undefined && typeof value !== 'string') throw new HttpError(400, { detail: `${name} must be a string` });
  return value;
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

const ROUTES = {
  ...FORM_CONTROLS,
  ...ORGANIZATION_CONTROLS,
  'GET /__control/health': () => ({ ok: true }),

  'POST /__control/reset': ({ ctx }) => {
    ctx.reset();
    return { reset: true };
  },

  'POST /__control/inject': ({ ctx, body }) => {
    const rules = Array.isArray(body) ? body : [body];
    const added = rules.map((rule) => ctx.hub.addRule(rule));
    return { pending: ctx.hub.rules.length, added: added.length };
  },

  'DELETE /__control/inject': ({ ctx }) => {
    ctx.hub.rules = [];
    return { pending: 0 };
  },

  'GET /__control/inject': ({ ctx }) => ({ rules: ctx.hub.rules }),

  'GET /__control/requests': ({ ctx, url }) => {
    const server = url.searchParams.get('server') ?? undefined;
    if (server !== undefined && server !== 'api' && server !== 'issuer') {
      throw new HttpError(400, { detail: 'server must be "api" or "issuer"' });
    }
    return ctx.hub.report({
      server,
      path: url.searchParams.get('path') ?? undefined,
      method: url.searchParams.get('method')?.toUpperCase() ?? undefined,
    });
  },

  'POST /__control/revoke': ({ ctx, body }) => {
    if (!isObject(body)) throw new HttpError(400, { detail: 'revoke needs a JSON object' });
    const input = {
      refreshToken: optionalString(body.refreshToken, 'refreshToken'),
      accessToken: optionalString(body.accessToken, 'accessToken'),
      sub: optionalString(body.sub, 'sub'),
      all: body.all === true,
    };
    if (input.refreshToken === undefined && input.accessToken === undefined && input.sub === undefined && !input.all) {
      throw new HttpError(400, { detail: 'name a refreshToken, an accessToken, a sub, or all: true' });
    }
    const revoked = ctx.issuer.revoke(input);
    // A user whose tokens are withdrawn loses the live connection too.
    ctx.live.revoke({ sub: input.sub, all: input.all });
    return revoked;
  },

  'GET /__control/tokens': ({ ctx }) => ctx.issuer.tokens(),

  'POST /__control/authorize-error': ({ ctx, body }) => {
    if (!isObject(body) || typeof body.error !== 'string' || body.error === '') {
      throw new HttpError(400, { detail: 'authorize-error needs an error code' });
    }
    const times = body.times ?? 1;
    if (!Number.isInteger(times) || times < 1) throw new HttpError(400, { detail: 'times must be a positive integer' });
    for (let i = 0; i < times; i += 1) {
      ctx.issuer.authorizeErrors.push({ error: body.error, error_description: optionalString(body.error_description, 'error_description') });
    }
    return { pending: ctx.issuer.authorizeErrors.length };
  },

  // Another person of the service: known to the issuer and the service, and the one the next
  // fresh sign-in is for. Their requests carry real tokens of their own.
  'POST /__control/sign-in-as': ({ ctx, body }) => {
    if (!isObject(body) || typeof body.sub !== 'string' || body.sub === '' || typeof body.email !== 'string') {
      throw new HttpError(400, { detail: 'sign-in-as needs a sub and an email' });
    }
    const user = {
      sub: body.sub,
      email: body.email,
      email_verified: true,
      name: optionalString(body.name, 'name') ?? body.email,
      given_name: optionalString(body.given_name, 'given_name'),
      family_name: optionalString(body.family_name, 'family_name'),
      updated_at: '2026-01-05T09:00:00.000Z',
    };
    if (!ctx.state.users.some((u) => u.sub === user.sub)) ctx.state.users.push(user);
    return { queued: ctx.issuer.signInNextAs(user), user };
  },

  'PATCH /__control/settings': ({ ctx, body }) => {
    if (!isObject(body)) throw new HttpError(400, { detail: 'settings needs a JSON object' });
    for (const name of ['accessTokenTtl', 'idTokenTtl', 'refreshTokenTtl']) {
      if (body[name] === undefined) continue;
      if (!Number.isInteger(body[name]) || body[name] < 0) throw new HttpError(400, { detail: `${name} must be whole seconds` });
      ctx.issuer.settings[name] = body[name];
    }
    return ctx.issuer.settings;
  },

  'POST /__control/seed': ({ ctx, body }) => {
    if (!isObject(body)) throw new HttpError(400, { detail: 'seed needs a JSON object' });
    for (const name of ['account', 'security']) {
      if (body[name] !== undefined && !isObject(body[name])) throw new HttpError(400, { detail: `${name} must be an object` });
    }
    for (const name of ['invitations', 'notifications']) {
      if (body[name] !== undefined && !(Array.isArray(body[name]) && body[name].every(isObject))) {
        throw new HttpError(400, { detail: `${name} must be a list of objects` });
      }
    }
    const sub = optionalString(body.sub, 'sub') ?? ctx.defaultSub;
    return ctx.state.seed(sub, body);
  },

  'GET /__control/state': ({ ctx, url }) => {
    const sub = url.searchParams.get('sub') ?? ctx.defaultSub;
    return { ...ctx.state.of(sub), verificationEmails: ctx.state.verificationEmails };
  },

  // The Get papers records: jobs with their results, monitors with their papers, uploads made.
  'POST /__control/get-papers': ({ ctx, body }) => {
    if (!isObject(body)) throw new HttpError(400, { detail: 'get-papers needs a JSON object' });
    return seedGetPapers(ctx.state.of(optionalString(body.sub, 'sub') ?? ctx.defaultSub), body);
  },

  'GET /__control/get-papers': ({ ctx, url }) => getPapersState(ctx.state.of(url.searchParams.get('sub') ?? ctx.defaultSub)),

  'GET /__control/ws': ({ ctx }) => ({ connections: ctx.live.list(), silent: ctx.live.silent, counts: ctx.live.counts }),

  // The next `times` ticket requests fail with `status` (503), a 429 carrying `retryAfter` seconds.
  'POST /__control/ws/fail-tickets': ({ ctx, body }) => {
    const input = isObject(body) ? body : {};
    const status = input.status ?? 503;
    const headers = input.retryAfter === undefined ? {} : { 'Retry-After': String(input.retryAfter) };
    ctx.hub.addRule({ method: 'POST', path: '/api/v1/ws_ticket', status, times: input.times ?? 1, headers });
    return { pending: ctx.hub.rules.length };
  },

  'POST /__control/ws/push': ({ ctx, body }) => {
    if (!isObject(body) || (typeof body.type !== 'string' && body.raw === undefined)) {
      throw new HttpError(400, { detail: 'push needs a type (with optional data) or raw text' });
    }
    return ctx.live.push({ type: body.type, data: body.data, raw: body.raw, sub: optionalString(body.sub, 'sub') });
  },

  'POST /__control/notifications': ({ ctx, body }) => deliverNotification(ctx, body),
  'POST /__control/notifications/fill': ({ ctx, body }) => fillNotifications(ctx, body),

  'POST /__control/ws/close': ({ ctx, body }) => {
    const input = isObject(body) ? body : {};
    const code = input.code ?? 1000;
    // The codes an endpoint may send: 1000 and the registered/application ranges.
    if (!(code === 1000 || (Number.isInteger(code) && code >= 3000 && code <= 4999))) {
      throw new HttpError(400, { detail: 'code must be 1000 or from 3000 to 4999; use terminate for a dropped connection' });
    }
    return ctx.live.close({ code, reason: String(input.reason ?? ''), sub: optionalString(input.sub, 'sub'), terminate: input.terminate === true });
  },

  ...BILLING_CONTROLS,

  'POST /__control/ws/silence': ({ ctx, body }) => {
    ctx.live.silent = isObject(body) ? body.silent !== false : true;
    return { silent: ctx.live.silent };
  },
};

/**
 * Only programs on this machine drive the controls: a request from a web page (it carries an
 * Origin) or for another host name (DNS rebinding) is refused.
 */
function refusedCaller(req, ctx) {
  if (req.headers.origin !== undefined) return 'Test controls do not take requests from web pages';
  const host = req.headers.host ?? '';
  if (host !== `127.0.0.1:${ctx.port()}` && host !== `localhost:${ctx.port()}`) return 'Test controls answer on 127.0.0.1 only';
  return null;
}

export async function handleControl(ctx, req, res, url) {
  try {
    const why = refusedCaller(req, ctx);
    if (why) throw new HttpError(403, { detail: why });
    const handler = ROUTES[`${req.method} ${url.pathname}`] ?? FEATURE_CONTROLS[`${req.method} ${url.pathname}`];
    if (!handler) throw new HttpError(404, { detail: `No control ${req.method} ${url.pathname}` });
    const raw = await readBody(req);
    const body = parseJsonBody(raw, { invalid: () => new HttpError(400, { detail: 'The body is not JSON' }) });
    sendJson(res, 200, handler({ ctx, body, url }));
  } catch (error) {
    if (error instanceof HttpError) sendJson(res, error.status, error.body);
    else {
      console.error('stand-in control:', error);
      sendJson(res, 500, { detail: String(error?.message ?? error) });
    }
  }
}
