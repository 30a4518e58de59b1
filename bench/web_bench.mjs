// Web app measurements (printed, never asserted): the gzip size of the chunks a first paint needs
// and of each lazily loaded route; the files the desktop's first screen loads (the entry, the
// shell and the Library page, with their style sheets) raw and gzipped, against a page built in
// the same run from only Vite, React and the component library (its whole style sheet, a title,
// a line of text and a button); and the time from navigation to the started marker in headless
// Chromium, signed out and signed in. Uses the end-to-end harness (tests/e2e, its npm packages
// and web/'s) for the stand-ins, the release-shaped build and the browser.
//
//     node bench/web_bench.mjs [loads]        # loads per case, default 9 (after one warm-up)
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';
import { median } from './lib/measure.mjs';

const LOADS = Number(process.argv[2] ?? 9);
const SHELL_SOURCE = 'shell/app/startup/bootstrap.tsx';
const FIRST_SCREEN_SOURCE = 'library/LibraryPage.tsx';
const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');

function kib(bytes) {
  return `${(bytes / 1024).toFixed(1)} KiB`;
}

/** The chunks of a manifest entry: its file, its CSS, and the chunks it imports statically. */
function closure(manifest, key, skip = new Set()) {
  const files = new Set();
  const visit = (k) => {
    const chunk = manifest[k];
    if (!chunk || skip.has(chunk.file) || files.has(chunk.file)) return;
    files.add(chunk.file);
    for (const css of chunk.css ?? []) files.add(css);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  visit(key);
  return files;
}

function sizes(dir, files) {
  return [...files].map((file) => {
    const bytes = readFileSync(join(dir, file));
    return { file, raw: bytes.length, gzip: gzipSync(bytes).length };
  });
}

function printGroup(title, rows) {
  const total = rows.reduce((sum, r) => sum + r.gzip, 0);
  console.log(`${title}: ${kib(total)} gzip`);
  for (const r of rows) console.log(`    ${r.file.padEnd(44)} ${kib(r.gzip).padStart(10)} gzip  ${kib(r.raw).padStart(10)} raw`);
}

/** Builds the floor page with web/'s packages; the raw and gzip bytes of the files it loads. */
async function peerPage() {
  const require = createRequire(join(web, 'package.json'));
  const { build } = require('vite');
  const react = require('@vitejs/plugin-react');
  const dir = mkdtempSync(join(web, 'node_modules', '.peer-page-'));
  try {
    writeFileSync(join(dir, 'index.html'), '<!doctype html><html><head><script type="module" src="./main.tsx"></script></head><body><div id="root"></div></body></html>');
    writeFileSync(
      join(dir, 'main.tsx'),
      `import '@mantine/core/styles.css';
import { Button, MantineProvider, Text, Title } from '@mantine/core';
import { createRoot } from 'react-dom/client';
createRoot(document.getElementById('root')!).render(<MantineProvider><Title>Library</Title><Text>One page.</Text><Button>Open</Button></MantineProvider>);\n`,
    );
    const out = join(dir, 'dist');
    mkdirSync(out);
    await build({ root: dir, configFile: false, logLevel: 'silent', plugins: [(react.default ?? react)()], build: { outDir: out, emptyOutDir: true } });
    return sizes(out, readdirSync(join(out, 'assets')).map((file) => `assets/${file}`));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function reportChunks(dir, peer) {
  const manifest = JSON.parse(readFileSync(join(dir, '.vite', 'manifest.json'), 'utf8'));
  const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
  const entry = closure(manifest, entryKey);
  const shell = closure(manifest, SHELL_SOURCE, entry);
  printGroup('entry (index.html)', sizes(dir, entry));
  printGroup('shell', sizes(dir, shell));
  const library = closure(manifest, FIRST_SCREEN_SOURCE, new Set([...entry, ...shell]));
  printGroup("the Library page, the desktop's first screen", sizes(dir, library));
  const first = sizes(dir, [...entry, ...shell, ...library]);
  const sum = (rows, key) => rows.reduce((total, r) => total + r[key], 0);
  console.log(
    `first screen in all: ${kib(sum(first, 'raw'))} raw, ${kib(sum(first, 'gzip'))} gzip; ` +
      `Vite + React + component library page: ${kib(sum(peer, 'raw'))} raw, ${kib(sum(peer, 'gzip'))} gzip; ` +
      `ratio ${(sum(first, 'raw') / sum(peer, 'raw')).toFixed(2)} raw, ${(sum(first, 'gzip') / sum(peer, 'gzip')).toFixed(2)} gzip`,
  );

  const routes = (manifest[SHELL_SOURCE].dynamicImports ?? []).filter((k) => manifest[k]?.isDynamicEntry);
  const routeFiles = new Set(routes.map((k) => manifest[k].file));
  console.log(`lazy route chunks: ${routes.length} routes, ${routeFiles.size} chunks${routeFiles.size === routes.length ? ' (one per route)' : ' (NOT one per route)'}`);
  const shared = new Set();
  const loaded = new Set([...entry, ...shell]);
  for (const key of routes) {
    // A route's own chunk with its own style sheet; what it shares with other routes comes after.
    const own = sizes(dir, [manifest[key].file, ...(manifest[key].css ?? [])]);
    const gzip = own.reduce((sum, r) => sum + r.gzip, 0);
    console.log(`    ${key.replace(/^.*\//, '').replace(/\.tsx?$/, '').padEnd(22)} ${manifest[key].file.padEnd(40)} ${kib(gzip).padStart(10)} gzip`);
    for (const imported of manifest[key].imports ?? []) {
      for (const file of closure(manifest, imported, loaded)) shared.add(file);
    }
  }
  if (shared.size) printGroup('shared by lazy routes', sizes(dir, shared));
}

/** Times loads of `path` in fresh contexts: navigation to the started marker, and to `shown`. */
async function timeLoads({ path, shown, storageState }) {
  const started = [];
  const visible = [];
  for (let i = 0; i <= LOADS; i += 1) {
    const session = await harness.open({ path: null, storageState });
    await session.context.addInitScript((selector) => {
      const marks = (window.__benchMarks = {});
      const look = () => {
        if (marks.started === undefined && document.documentElement?.dataset.folvendrixStarted === '1') marks.started = performance.now();
        if (marks.shown === undefined && document.querySelector(selector)) marks.shown = performance.now();
      };
      new MutationObserver(look).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-folvendrix-started'] });
    }, shown);
    await session.page.goto(path);
    await session.page.locator(shown).first().waitFor({ timeout: 30_000 });
    const marks = await session.page.evaluate(() => window.__benchMarks);
    await session.close();
    if (i === 0) continue; // warm-up: the browser's first load of the app
    started.push(marks.started);
    visible.push(marks.shown);
  }
  return { started, visible };
}

function printTimes(label, shownLabel, { started, visible }) {
  const fmt = (values) => `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;
  console.log(`${label}: started marker ${fmt(started)}`);
  console.log(`${' '.repeat(label.length)}  ${shownLabel} ${fmt(visible)}`);
}

const builtAt = performance.now();
await setup({ appProbe: false, manifest: true });
try {
  if (!harness.webDir) throw new Error('the bench builds the app itself: unset E2E_WEB_DIST');
  console.log(`web build against the stand-ins, with the browser started: ${((performance.now() - builtAt) / 1000).toFixed(1)} s`);
  reportChunks(harness.webDir, await peerPage());

  console.log(`\nnavigation to data-folvendrix-started="1", headless Chromium, ${LOADS} loads each in a fresh context`);
  const signedOut = await timeLoads({ path: '/workspace', shown: '[data-sign-in-gate="sign-in"]' });
  printTimes('signed out /workspace', 'gate shown    ', signedOut);

  const first = await harness.open({ path: '/workspace' });
  await signInFromGate(first.page);
  await waitForSignedIn(first.page);
  const storageState = await first.context.storageState();
  await first.close();
  const signedIn = await timeLoads({ path: '/workspace', shown: '[data-signed-in-layout] main h1', storageState });
  printTimes('signed in /workspace ', 'page shown    ', signedIn);
} finally {
  await teardown();
}
