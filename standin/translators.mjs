#!/usr/bin/env node
// Runs the translator download stand-in in the foreground: HTTPS on 127.0.0.1 with a CA made
// for this run, serving --dir (latest.json and one folder per bundle version) below
// /desktop/translators/. Standard output gets one JSON line {port, ca, base} once it listens.
//
//   node standin/translators.mjs --dir DIR [--port N] [--ca-out FILE] [--name HOST]...
import { parseArgs } from 'node:util';

import { TranslatorStandIn } from './lib/translators.mjs';

let values;
try {
  ({ values } = parseArgs({
    args: process.argv.slice(2),
    options: { dir: { type: 'string' }, port: { type: 'string' }, 'ca-out': { type: 'string' },
      name: { type: 'string', multiple: true } },
  }));
} catch (error) {
  console.error(error.message);
  process.exit(2);
}
if (!values.dir) {
  console.error('Usage: node translators.mjs --dir DIR [--port N] [--ca-out FILE] [--name HOST]...');
  process.exit(2);
}
const standIn = new TranslatorStandIn({ dir: values.dir });
let info;
try {
  info = await standIn.start({ names: values.name ?? [], port: Number(values.port ?? 0), caOut: values['ca-out'] });
} catch (error) {
  console.error(`Translator stand-in could not start: ${error.message}`);
  process.exit(1);
}
console.error(`Translator stand-in: ${info.base} (CA ${values['ca-out'] ?? info.ca})`);
const stop = async () => {
  await standIn.close();
  process.exit(0);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
// Only once a stop is handled: whoever reads the line may signal at once.
process.stdout.write(`${JSON.stringify(info)}\n`);
