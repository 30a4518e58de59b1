// Builds the web application against the stand-ins, the way a release build is made but with
// the build settings pointing at loopback.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { webRoot } from './paths.mjs';

export async function buildWeb({ apiBase, authDomain, clientId, audience }) {
  if (!existsSync(join(webRoot, 'node_modules'))) throw new Error('web/node_modules is missing: run npm ci in web/');
  const outDir = mkdtempSync(join(tmpdir(), 'folvendrix-e2e-web-'));
  const env = {
    ...process.env,
    NODE_ENV: 'production',
    VITE_API_BASE: apiBase,
    VITE_AUTH_DOMAIN: authDomain,
    VITE_AUTH_CLIENT_ID: clientId,
    VITE_AUTH_AUDIENCE: audience,
  };
  const child = spawn('npx', ['--no-install', 'vite', 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: webRoot,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => {
    output += d;
  });
  child.stderr.on('data', (d) => {
    output += d;
  });
  const code = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', resolve);
  });
  if (code !== 0) throw new Error(`web build failed (${code}):\n${output}`);
  if (!existsSync(join(outDir, 'index.html'))) throw new Error(`web build wrote no index.html:\n${output}`);
  return outDir;
}
