import { readFileSync, readdirSync } from 'node:fs';
import { availableParallelism, freemem } from 'node:os';
import { extname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

import react from '@vitejs/plugin-react';
import { defaultClientConditions, type Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

import { loadScale } from './tests/load-scale';

const APPROVAL_DIR = fileURLToPath(new URL('./connector_approval/', import.meta.url));
const APPROVAL_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

/** Output path ("/a/b.ext") to source file of every file of the approval window's page. */
function approvalFiles(): Map<string, string> {
  const files = new Map<string, string>();
  for (const entry of readdirSync(APPROVAL_DIR, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile() || /\.test\.tsx?$/.test(entry.name)) continue;
    const source = join(entry.parentPath, entry.name);
    files.set(`/${relative(APPROVAL_DIR, source).split(sep).join('/')}`, source);
  }
  return files;
}

// The approval window loads no bundle: its files go to the output root unchanged, so they keep
// their fixed names and the page needs no inline script under the desktop's policy.
function approvalPage(): Plugin {
  return {
    name: 'folvendrix-approval-page',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const source = approvalFiles().get((request.url ?? '').split('?')[0] ?? '');
        if (!source) return next();
        response.setHeader('Content-Type', APPROVAL_TYPES[extname(source)] ?? 'application/octet-stream');
        response.end(readFileSync(source));
      });
    },
    generateBundle() {
      for (const [path, source] of approvalFiles()) {
        this.emitFile({ type: 'asset', fileName: path.slice(1), source: readFileSync(source) });
      }
    },
  };
}

// The features' entry files (the only files other rooms and the app import of a feature) only
// re-export: the app's route table imports them for the routes and plug-ins, and a page's code
// stays in that page's chunk instead of joining the first screen. The layering test keeps them so.
const FEATURE_ENTRY = /\/web\/(library|workspace|get_papers|shell\/account|extraction_safety_admin\/[^/]+)\/index\.ts$/;

// The desktop serves this output from its own scheme root, so every URL is absolute
// from "/" and hashed bundles live under /assets/. index.html is the only entry;
// public/ (the sample citation files, the icon) is copied as is, and so is the approval
// window's page from connector_approval/.
export default defineConfig({
  base: '/',
  plugins: [react(), approvalPage()],
  resolve: {
    // The build's own default, spelled out so the tests get it too: left unset, Vitest resolves
    // react-router to its CommonJS file while react-router/dom, loaded by Node, pulls in the ESM
    // one, and the two copies do not share router context (an <Outlet> then renders nothing).
    conditions: [...defaultClientConditions],
    alias: { 'node-fetch': fileURLToPath(new URL('./shell/kit/fetch/node-fetch-in-browser.ts', import.meta.url)) },
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    sourcemap: false,
    rolldownOptions: { treeshake: { moduleSideEffects: (id: string) => !FEATURE_ENTRY.test(id) } },
  },
  // The development build of the desktop loads its pages from this port.
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    setupFiles: ['./tests/setup.ts'],
    // Room for the longer waits of tests/setup.ts on a busy machine, more while it is busier.
    testTimeout: 60000 * loadScale(),
    // Each worker's page, kit and app modules take some hundreds of MiB: workers by the free
    // memory (a GiB each) as well as by the cores, so a machine short of memory is not pushed
    // into swap or the out-of-memory killer.
    maxWorkers: Math.max(1, Math.min(availableParallelism() - 1, Math.floor(freemem() / 2 ** 30))),
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
