#!/usr/bin/env node
// Runs the scholarly-services stand-in in the foreground: HTTPS on 127.0.0.1 with a CA made for
// this run. Standard output gets one JSON line {port, ca, hosts, control} once it listens.
//
//   node standin/scholarly.mjs [--port N] [--name HOST]...
import { parseArgs } from 'node:util';

import { ScholarlyStandIn } from './lib/scholarly.mjs';

let values;
try {
  ({ values } = parseArgs({ args: process.argv.slice(2), options: { port: { type: 'string' }, name: { type: 'string', multiple: true } } }));
} catch (error) {
  console.error(error.message);
  process.exit(2);
}
const standIn = new ScholarlyStandIn();
let info;
try {
  info = await standIn.start({ names: values.name ?? [], port: Number(values.port ?? 0) });
} catch (error) {
  console.error(`Scholarly stand-in could not start: ${error.message}`);
  process.exit(1);
}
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
