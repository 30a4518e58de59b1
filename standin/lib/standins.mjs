// Starts the identity-provider stand-in and the cloud-service stand-in in this process.
import { parseArgs } from 'node:util';

import { CloudService } from './api.mjs';
import { DEFAULT_APP_ORIGINS, closeServer, compilePatterns, listen } from './http.mjs';
import { Hub } from './hub.mjs';
import { Issuer } from './issuer.mjs';
import { createSigningKey } from './jwt.mjs';
import { DEFAULT_BUCKET, SlotStorage } from './slot-storage.mjs';
import { DEFAULT_USER, ServiceState } from './state.mjs';
import { DEFAULT_STEP_MS } from './records/pace.mjs';

// Client id and audience are those the web app's development settings name.
export const DEFAULTS = Object.freeze({
  apiPort: 8000,
  issuerPort: 8001,
  clientId: 'fvLocalStandInSpaClient000000001',
  audience: 'https://api.folvendrix.com',
  accessTokenTtl: 3600,
  idTokenTtl: 36000,
  refreshTokenTtl: 30 * 24 * 3600,
  jobStepMs: DEFAULT_STEP_MS,
});

const USAGE = `Usage: node start.mjs [options]
  --api-port N          cloud service port (env STANDIN_API_PORT; default 8000; 0 picks a free one)
  --issuer-port N       identity provider port (env STANDIN_ISSUER_PORT; default 8001; 0 picks a free one;
                        "api" serves it on the cloud service's port, at the paths outside /api/)
  --client-id ID        the app's client id (env STANDIN_CLIENT_ID)
  --audience AUD        the service's audience (env STANDIN_AUDIENCE)
  --access-token-ttl S  access-token lifetime in seconds (env STANDIN_ACCESS_TOKEN_TTL; default 3600)
  --allow-redirect URL  an allowed sign-in callback / sign-out address, repeatable; ":*" means any port
                        (default: http://127.0.0.1:*, http://localhost:*, folvendrix://localhost)
  --allow-origin URL    an origin allowed by CORS, repeatable, same form and default
  --user JSON           claims of the test user, merged over the built-in one
  --org-admin NAME      the test user administers a fixture organisation (subscription, contract, trial, phi)
  --staff               the test user is platform staff (env STANDIN_STAFF=1), to show the platform console
  --job-step-ms MS      how long each step of submitted work takes (env STANDIN_JOB_STEP_MS; default 2500);
                        POST /__control/jobs/manual {"manual": true} holds it for the step controls
  --storage-port N      serve the upload slots' storage over HTTPS on this port (env STANDIN_STORAGE_PORT;
                        0 picks a free one; default: none, the slots point at the service's own storage/{id})
  --storage-ca-out FILE     where that storage's CA certificate is written at start
  --storage-cert-out FILE   where its server certificate is written at start (what a web view trusts)
  --storage-bucket NAME     the bucket of its links' paths (default ${DEFAULT_BUCKET})
Prints one JSON line on standard output once both listen.`;

function port(value, name) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${name} must be a port number, not ${JSON.stringify(value)}`);
  return n;
}

function seconds(value, name) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0) throw new Error(`${name} must be whole seconds, not ${JSON.stringify(value)}`);
  return n;
}

function milliseconds(value, name) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0) throw new Error(`${name} must be whole milliseconds, not ${JSON.stringify(value)}`);
  return n;
}

/** Options from the command line over the environment over the defaults. */
export function parseOptions(argv, env = process.env) {
  const { values } = parseArgs({
    args: argv,
    options: {
      'api-port': { type: 'string' },
      'issuer-port': { type: 'string' },
      'client-id': { type: 'string' },
      audience: { type: 'string' },
      'access-token-ttl': { type: 'string' },
      'allow-redirect': { type: 'string', multiple: true },
      'allow-origin': { type: 'string', multiple: true },
      user: { type: 'string' },
      'org-admin': { type: 'string' },
      staff: { type: 'boolean' },
      'job-step-ms': { type: 'string' },
      'storage-port': { type: 'string' },
      'storage-ca-out': { type: 'string' },
      'storage-cert-out': { type: 'string' },
      'storage-bucket': { type: 'string' },
      help: { type: 'boolean' },
    },
    strict: true,
  });
  if (values.help) return { help: USAGE };
  let user;
  if (values.user !== undefined) {
    try {
      user = JSON.parse(values.user);
    } catch {
      throw new Error('--user must be a JSON object of claims');
    }
  }
  return {
    apiPort: port(values['api-port'] ?? env.STANDIN_API_PORT ?? DEFAULTS.apiPort, 'api port'),
    issuerPort: (() => {
      const value = values['issuer-port'] ?? env.STANDIN_ISSUER_PORT ?? DEFAULTS.issuerPort;
      return value === 'api' ? 'api' : port(value, 'issuer port');
    })(),
    clientId: values['client-id'] ?? env.STANDIN_CLIENT_ID ?? DEFAULTS.clientId,
    orgAdmin: values['org-admin'] ?? env.STANDIN_ORG_ADMIN ?? null,
    staff: values.staff === true || env.STANDIN_STAFF === '1',
    audience: values.audience ?? env.STANDIN_AUDIENCE ?? DEFAULTS.audience,
    accessTokenTtl: seconds(values['access-token-ttl'] ?? env.STANDIN_ACCESS_TOKEN_TTL ?? DEFAULTS.accessTokenTtl, 'access token ttl'),
    jobStepMs: milliseconds(values['job-step-ms'] ?? env.STANDIN_JOB_STEP_MS ?? DEFAULT_STEP_MS, 'job step'),
    storagePort: (() => {
      const value = values['storage-port'] ?? env.STANDIN_STORAGE_PORT;
      return value === undefined || value === '' ? null : port(value, 'storage port');
    })(),
    storageCaOut: values['storage-ca-out'],
    storageCertOut: values['storage-cert-out'],
    storageBucket: values['storage-bucket'],
    redirectUris: values['allow-redirect'],
    origins: values['allow-origin'],
    user,
  };
}

export async function startStandins(options = {}) {
  const o = { ...DEFAULTS, ...options };
  if (o.apiPort !== 0 && o.apiPort === o.issuerPort) throw new Error('the two stand-ins need two ports');
  const user = { ...DEFAULT_USER, ...(o.user ?? {}) };
  if (typeof user.sub !== 'string' || user.sub === '') throw new Error('the test user needs a sub');
  const origins = compilePatterns(o.origins ?? DEFAULT_APP_ORIGINS);
  const callbacks = compilePatterns(o.redirectUris ?? DEFAULT_APP_ORIGINS);

  const hub = new Hub();
  const state = new ServiceState([user], { jobStepMs: o.jobStepMs, manualJobs: o.manualJobs === true });
  const issuer = new Issuer(
    {
      clientId: o.clientId,
      audience: o.audience,
      user,
      accessTokenTtl: o.accessTokenTtl,
      idTokenTtl: o.idTokenTtl,
      refreshTokenTtl: o.refreshTokenTtl,
      redirectUris: callbacks,
      logoutUrls: callbacks,
      origins,
      key: createSigningKey(),
    },
    hub,
  );
  const shared = o.issuerPort === 'api';
  let issuerPort = 0;
  if (!shared) {
    issuerPort = await listen(issuer.server, o.issuerPort);
    issuer.url = `http://127.0.0.1:${issuerPort}`;
  }

  let apiPort = 0;
  const control = {
    hub,
    state,
    issuer,
    defaultSub: user.sub,
    port: () => apiPort,
    reset() {
      hub.reset();
      state.reset();
      issuer.reset();
      control.live.reset();
    },
  };
  // Started before the service, whose upload slots then point at it.
  let storage = null;
  if (Number.isInteger(o.storagePort)) {
    storage = new SlotStorage({ origins, bucket: o.storageBucket ?? DEFAULT_BUCKET });
    try {
      await storage.start({ port: o.storagePort, caOut: o.storageCaOut, certOut: o.storageCertOut });
    } catch (error) {
      await storage.close();
      if (!shared) await closeServer(issuer.server);
      throw error;
    }
  }
  const api = new CloudService(
    {
      audience: o.audience,
      storage: storage?.base ?? null,
      // In one-port mode the issuer's address is known only once the service listens.
      get issuerUrl() {
        return issuer.url;
      },
      sharedIssuer: shared ? issuer : null,
      origins,
      isAccessTokenRevoked: (jti) => issuer.isAccessTokenRevoked(jti),
    },
    { hub, state, control },
  );
  control.live = api.live;
  try {
    apiPort = await listen(api.server, o.apiPort);
  } catch (error) {
    await storage?.close();
    if (!shared) await closeServer(issuer.server);
    throw error;
  }
  api.url = `http://127.0.0.1:${apiPort}`;
  if (shared) {
    issuer.url = api.url;
    issuerPort = apiPort;
  }

  return {
    api: { port: apiPort, url: api.url, base: `${api.url}/` },
    issuer: { port: issuerPort, url: issuer.url },
    clientId: o.clientId,
    audience: o.audience,
    user,
    control: `${api.url}/__control`,
    storage: storage ? { port: storage.port, base: storage.base, ca: storage.ca, cert: storage.cert } : null,
    internals: { hub, state, issuer, api },
    async close() {
      api.live.shutdown();
      await Promise.all([closeServer(api.server), shared ? null : closeServer(issuer.server), storage?.close()]);
    },
  };
}
