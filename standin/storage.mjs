#!/usr/bin/env node
// Runs the object-storage stand-in in the foreground: HTTPS on 127.0.0.1 with a CA made for
// this run. Standard output gets one JSON line {port, ca, control} once it listens.
//
//   node standin/storage.mjs --name ACCOUNT.example.test --name BUCKET.ACCOUNT.example.test [--port N]
import { parseArgs } from 'node:util';

import { StorageStandIn } from './lib/storage.mjs';

let values;
try {
  ({ values } = parseArgs({
    args: process.argv.slice(2),
    options: { name: { type: 'string', multiple: true }, port: { type: 'string' }, help: { type: 'boolean' } },
  }));
} catch (error) {
  console.error(error.message);
  process.exit(2);
}
if (values.help) {
  console.log('Usage: node storage.mjs [--name HOST]... [--port N]\n' +
    'HOST: a name the certificate is made for (127.0.0.1 always is). Port 0 (the default) picks a free one.');
  process.exit(0);
}

const standIn = new StorageStandIn();
let info;
try {
  info = await standIn.start({ names: values.name ?? [], port: Number(values.port ?? 0) });
} catch (error) {
  console.error(`Storage stand-in could not start: ${error.message}`);
  process.exit(1);
}
console.error(`Storage stand-in: https://127.0.0.1:${info.port}/ (CA ${info.ca})`);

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
