// Builds the web application against the stand-ins, the way a release build is made but with
// the build settings pointing at loopback.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { e2eRoot, webRoot } from './paths.mjs';

const APP_PROBE = 'e2e-probe';

/**
 * `appProbe: true` adds the tests' own entry (fixtures/app-probe) to the build; it changes the
 * chunks (the modules it shares with the app move into a chunk of their own), so measurements of
 * the release build's chunks are made without it. `manifest: true` writes Vite's chunk graph
 * to .vite/manifest.json in the output.
 */
export async function buildWeb({ apiBase, authDomain, clientId, audience, appProbe = false, manifest = false }) {
  if (!existsSync(join(webRoot, 'node_modules'))) throw new Error('web/node_modules is missing: run npm ci in web/');
  const outDir = mkdtempSync(join(tmpdir(), 'folvendrix-e2e-web-'));
  const env = {
    ...process.env,
    NODE_ENV: 'production',
    VITE_API_BASE: apiBase,
    VITE_AUTH_DOMAIN: authDomain,
    VITE_AUTH_CLIENT_ID: clientId,
    VITE_AUTH_AUDIENCE: audience,
    // The payment form loads the provider's script (a fake routed in by the cases) with a test key.
    VITE_STRIPE_PUBLISHABLE_KEY: 'pk_test_standin',
    VITE_CONTACT_FORM_URL: `${apiBase.replace(/\/+$/, '')}/__forms/contact`,
  };
  const args = [join(e2eRoot, 'lib', 'vite-build.mjs'), outDir];
  if (manifest) args.push('--manifest');
  if (appProbe) args.push(`${APP_PROBE}=${join(e2eRoot, 'fixtures', 'app-probe', 'probe.ts')}`);
  // Vite refuses two builds of one project at once; the end-to-end suites may run side by side.
  const lock = join(webRoot, 'node_modules', '.folvendrix-web-build.lock');
  const child = spawn('flock', [lock, process.execPath, ...args], { cwd: webRoot, env, stdio: ['ignore', 'pipe', 'pipe'] });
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

/** The address of the tests' entry in a build made with `appProbe`, or null. */
export function appProbePath(outDir) {
  const name = readdirSync(join(outDir, 'assets')).find((file) => file.startsWith(`${APP_PROBE}-`) && file.endsWith('.js'));
  return name ? `/assets/${name}` : null;
}
