// For benchmarks that mount the app's React components in Node: a jsdom page as the globals
// React and Mantine expect, and the components bundled with web/'s packages from a small entry.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const WEB = join(ROOT, 'web');
const require = createRequire(join(WEB, 'package.json'));

const BASE_GLOBALS = ['window', 'document', 'navigator', 'HTMLElement', 'Element', 'Node', 'getComputedStyle', 'requestAnimationFrame', 'cancelAnimationFrame', 'MutationObserver'];

/** Installs a jsdom page's globals (plus `extra`; names in `replace` even when Node has its own). */
export function installDom({ extra = [], replace = [] } = {}) {
  const { JSDOM } = require('jsdom');
  const dom = new JSDOM('<!doctype html><html><body></body></html>', { pretendToBeVisual: true, url: 'http://localhost/' });
  const replaced = new Set(['navigator', ...replace]);
  for (const name of [...BASE_GLOBALS, ...extra]) {
    if (!(name in globalThis) || replaced.has(name)) Object.defineProperty(globalThis, name, { value: dom.window[name], configurable: true, writable: true });
  }
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  // The component kit's own timers update state outside act; that is no finding of a benchmark.
  const consoleError = console.error;
  console.error = (first, ...rest) => (String(first).includes('not wrapped in act') ? undefined : consoleError(first, ...rest));
  dom.window.matchMedia = () => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} });
  globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} };
  dom.window.ResizeObserver = globalThis.ResizeObserver;
  return dom;
}

/**
 * Bundles `source` (a TSX entry that may import from web/) for Node and imports it. The entry is
 * written inside web/node_modules so its packages resolve from there; `env` becomes
 * `import.meta.env`. KEEP_BENCH_BUNDLE=1 keeps the bundle for a look.
 */
export async function importEntry(name, source, { env } = {}) {
  const { build } = require('rolldown');
  const dir = mkdtempSync(join(WEB, 'node_modules', `.${name}-bench-`));
  const entry = join(dir, 'entry.tsx');
  writeFileSync(entry, source);
  const file = join(dir, 'entry.mjs');
  await build({
    input: entry,
    cwd: WEB,
    platform: 'node',
    external: [/^node:/],
    output: { file, format: 'esm', codeSplitting: false },
    plugins: [{ name: 'no-css', load: (id) => (id.endsWith('.css') ? { code: 'export {};', moduleType: 'js' } : null) }],
    transform: env ? { jsx: 'react-jsx', define: { 'import.meta.env': JSON.stringify(env) } } : { jsx: 'react-jsx' },
    resolve: { conditionNames: ['import', 'module', 'default'] },
    logLevel: 'silent',
  });
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    if (!process.env.KEEP_BENCH_BUNDLE) rmSync(dir, { recursive: true, force: true });
  }
}
