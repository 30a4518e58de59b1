// Runs web/'s own Vite (its config file as is) in a process of its own, so the build sees only
// the environment web-build.mjs gives it. Arguments: the output folder, "--manifest" to also
// write .vite/manifest.json (chunk graph, for measurements), then optional extra entries as
// name=path, built beside index.html and keeping their exports.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { webRoot } from './paths.mjs';

const [outDir, ...rest] = process.argv.slice(2);
const manifest = rest.includes('--manifest');
const extra = rest.filter((arg) => arg !== '--manifest');
const { build } = await import(pathToFileURL(join(webRoot, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);
const entries = Object.fromEntries(extra.map((arg) => arg.split('=')));
await build({
  root: webRoot,
  configFile: join(webRoot, 'vite.config.ts'),
  logLevel: 'warn',
  build: {
    outDir,
    emptyOutDir: true,
    manifest,
    ...(extra.length
      ? { rolldownOptions: { input: { index: join(webRoot, 'index.html'), ...entries }, preserveEntrySignatures: 'exports-only' } }
      : {}),
  },
});
