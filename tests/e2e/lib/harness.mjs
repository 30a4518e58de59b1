// One set-up for the whole run: the stand-ins on free ports, the web app built against them
// and served on loopback, and one headless Chromium. Each test opens its own browser context.
import { rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { launchChromium } from './browser.mjs';
import { PAYMENT_HOSTS, startPaymentPages } from './payment-pages.mjs';
import { FakeDesktop } from './desktop.mjs';
import { e2eRoot } from './paths.mjs';
import { startStandins } from './standins.mjs';
import { serveStatic } from './static-server.mjs';
import { loadFactor } from './until.mjs';
import { appProbePath, buildWeb } from './web-build.mjs';

const require = createRequire(import.meta.url);
let env = null;

/**
 * `appProbe: false` builds exactly what a release build holds, without the tests' entry that
 * lets cases call the service through the app's own client (`harness.appProbeUrl`); `manifest`
 * also writes the build's chunk graph (bench/web_bench.mjs reads it).
 */
export async function setup({ appProbe = true, manifest = false } = {}) {
  const standins = await startStandins();
  env = { standins };
  if (process.env.E2E_WEB_DIST) {
    // A build made elsewhere; its settings do not name these stand-ins, so only tests that
    // need no service (smoke) can pass with it.
    env.app = await serveStatic(process.env.E2E_WEB_DIST);
  } else {
    env.webDir = await buildWeb({
      apiBase: standins.api,
      authDomain: standins.issuer,
      clientId: standins.clientId,
      audience: standins.audience,
      appProbe,
      manifest,
    });
    env.appProbe = appProbe ? appProbePath(env.webDir) : null;
    env.app = await serveStatic(env.webDir);
  }
  // A page of its own origin that drives the identity provider's real SPA SDK directly.
  env.probe = await serveStatic(join(e2eRoot, 'fixtures', 'sdk-probe'), {
    extra: { '/sdk.js': require.resolve('@auth0/auth0-spa-js/dist/auth0-spa-js.production.js') },
  });
  env.paymentPages = await startPaymentPages();
  env.browser = await launchChromium(env.paymentPages.chromiumArgs);
}

export async function teardown() {
  if (!env) return;
  await env.browser?.close();
  await env.paymentPages?.close();
  await env.app?.close();
  await env.probe?.close();
  await env.standins?.stop();
  if (env.webDir) rmSync(env.webDir, { recursive: true, force: true });
  env = null;
}

function need() {
  if (!env) throw new Error('the e2e harness is not set up (run the tests through run.mjs)');
  return env;
}

export const harness = {
  get standins() {
    return need().standins;
  },
  get control() {
    return need().standins.control;
  },
  get appUrl() {
    return need().app.url;
  },
  /** The hosted checkout and set-up pages' stand-in (its `visits`). */
  get paymentPages() {
    return need().paymentPages;
  },
  get probeUrl() {
    return need().probe.url;
  },
  /** The built app's folder (null when E2E_WEB_DIST serves one made elsewhere). */
  get webDir() {
    return need().webDir ?? null;
  },
  /** Path of the tests' entry in the app's build: import it in the app's page (lib/session.mjs). */
  get appProbeUrl() {
    const { appProbe } = need();
    if (!appProbe) throw new Error('this build has no test entry (E2E_WEB_DIST, or set up with appProbe: false)');
    return appProbe;
  },

  /**
   * Opens a page in a fresh browser context. mode "browser" is a plain browser; mode "desktop"
   * adds the frame's globals and answers its commands with `desktop` (a FakeDesktop, made
   * when not given). `storageState` (Playwright's) starts the context with cookies and storage.
   * Returns {context, page, desktop, errors, close}.
   */
  async open({ mode = 'browser', path = '/', desktop, origin = need().app.url, wait = 'load', storageState } = {}) {
    const context = await need().browser.newContext({ baseURL: origin, ...(storageState ? { storageState } : {}) });
    // Playwright's own 30 s for each wait and action, longer while the machine is busy.
    context.setDefaultTimeout(30_000 * loadFactor());
    let fake = null;
    if (mode === 'desktop') {
      fake = desktop ?? new FakeDesktop();
      await fake.attach(context, origin);
    } else if (mode !== 'browser') {
      throw new Error(`unknown mode ${mode}`);
    }
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    if (path !== null) await page.goto(path, { waitUntil: wait });
    return { context, page, desktop: fake, errors, close: () => context.close() };
  },
};

/** Opens a page for one test and closes it when the test ends. */
export async function openFor(t, options) {
  const session = await harness.open(options);
  t.after(() => session.close());
  return session;
}
