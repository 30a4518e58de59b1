// Runs the end-to-end cases (cases/*.e2e.mjs) in one process around one set-up (harness.mjs).
// `node run.mjs` runs them all; `node run.mjs smoke sdk` only the files whose names hold a word;
// `--skip word` leaves out the files whose names hold it.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { pathToFileURL } from 'node:url';

import { setup, teardown } from './lib/harness.mjs';
import { e2eRoot } from './lib/paths.mjs';

const words = [];
const skipped = [];
for (let args = process.argv.slice(2); args.length > 0;) {
  const arg = args.shift();
  if (arg === '--skip') skipped.push(args.shift() ?? '');
  else words.push(arg);
}
const dir = join(e2eRoot, 'cases');
const files = readdirSync(dir)
  .filter((name) => name.endsWith('.e2e.mjs'))
  .filter((name) => words.length === 0 || words.some((w) => name.includes(w)))
  .filter((name) => !skipped.some((w) => w && name.includes(w)))
  .sort();
if (files.length === 0) throw new Error(`no case file matches ${words.join(' ')}`);

before(() => setup(), { timeout: 300_000 });
after(teardown);
for (const name of files) await import(pathToFileURL(join(dir, name)).href);
