#!/usr/bin/env node
// Runs the update-feed stand-in in the foreground: HTTPS on 127.0.0.1 with a CA made for this
// run. Standard output gets one JSON line {port, ca, control, endpoints, publicKey} once it listens.
//
//   node standin/updates.mjs [--port N] [--ca-out FILE] [--offer VERSION] [--notes TEXT]
import { parseArgs } from 'node:util';

import { UpdateStandIn } from './lib/updates.mjs';

let values;
try {
  ({ values } = parseArgs({
    args: process.argv.slice(2),
    options: {
      port: { type: 'string' }, 'ca-out': { type: 'string' }, offer: { type: 'string' }, notes: { type: 'string' },
      name: { type: 'string', multiple: true }, help: { type: 'boolean' },
    },
  }));
} catch (error) {
  console.error(error.message);
  process.exit(2);
}
if (values.help) {
  console.log('Usage: node updates.mjs [--port N] [--ca-out FILE] [--offer VERSION] [--notes TEXT] [--name HOST]...\n' +
    'Port 0 (the default) picks a free one. --ca-out copies the CA certificate there. --offer publishes\n' +
    'VERSION on both feeds with a harmless installer script signed by the stand-in\'s test key.');
  process.exit(0);
}

const standIn = new UpdateStandIn();
let info;
try {
  info = await standIn.start({ names: values.name ?? [], port: Number(values.port ?? 0), caOut: values['ca-out'] });
  if (values.offer) standIn.offer({ version: values.offer, notes: values.notes ?? '' });
} catch (error) {
  console.error(`Update stand-in could not start: ${error.message}`);
  process.exit(1);
}
console.error(`Update stand-in: ${info.endpoints.join(' then ')} (CA ${values['ca-out'] ?? info.ca})`);

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await standIn.close();
  process.exit(0);
}
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
// Only once a stop is handled: whoever reads the line may signal at once.
process.stdout.write(`${JSON.stringify(info)}\n`);
