#!/usr/bin/env node
// Runs the local stand-ins of the cloud service and its identity provider in the foreground.
// Standard output gets one JSON line with where they listen (tests read it); people read the
// lines on standard error.
import { orgAdminControls } from './lib/routes/org_admin.mjs';
import { platformAdminControls } from './lib/routes/platform_admin.mjs';
import { parseOptions, startStandins } from './lib/standins.mjs';

let options;
try {
  options = parseOptions(process.argv.slice(2));
} catch (error) {
  console.error(error.message);
  process.exit(2);
}
if (options.help) {
  console.log(options.help);
  process.exit(0);
}

let standins;
try {
  standins = await startStandins(options);
} catch (error) {
  console.error(`Stand-ins could not start: ${error.message}`);
  process.exit(1);
}
// The test user as an admin of one fixture organisation, to show the admin console offline.
if (options.orgAdmin) orgAdminControls['POST /__control/org-admin']({ ctx: { state: standins.internals.state, defaultSub: standins.user.sub }, body: { fixture: options.orgAdmin } });
if (options.staff) platformAdminControls['POST /__control/platform-staff']({ ctx: { state: standins.internals.state, defaultSub: standins.user.sub }, body: {} });

// Ready for a stop before the line says so: whoever reads the line may signal at once.
let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await standins.close();
  process.exit(0);
}
process.on('SIGINT', stop);
process.on('SIGTERM', stop);

const { api, issuer, clientId, audience, user } = standins;
process.stdout.write(
  `${JSON.stringify({
    api: api.base,
    apiPort: api.port,
    issuer: issuer.url,
    issuerPort: issuer.port,
    clientId,
    audience,
    control: standins.control,
    user: { sub: user.sub, email: user.email },
    ...(standins.storage ? { storage: standins.storage.base, storagePort: standins.storage.port, storageCa: standins.storage.ca, storageCert: standins.storage.cert } : {}),
  })}\n`,
);
console.error(`Cloud service stand-in:     ${api.base}api/v1/  (WebSocket ${api.base.replace('http', 'ws')}api/v1/ws)`);
console.error(`Identity provider stand-in: ${issuer.url}/  (client id ${clientId}, audience ${audience})`);
if (standins.storage) console.error(`Upload storage stand-in:    ${standins.storage.base}/  (CA ${options.storageCaOut ?? standins.storage.ca})`);
console.error(`Signs in as ${user.email} without a login form. Build the web app with:`);
console.error(`  VITE_API_BASE=${api.base} VITE_AUTH_DOMAIN=${issuer.url} VITE_AUTH_CLIENT_ID=${clientId} VITE_AUTH_AUDIENCE=${audience}`);
console.error('Ctrl+C stops them.');

