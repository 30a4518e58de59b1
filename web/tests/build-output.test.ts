// The desktop embeds the build output and serves it under a content security policy
// that admits only same-origin scripts plus the hashes of inline scripts it finds.
// These checks hold the built pages to what that policy lets run.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runInNewContext } from 'node:vm';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { LAYOUT_STORAGE_KEY } from '../library/layout/pane-layout';
import { COLOR_SCHEME_STORAGE_KEY, PAPER_STORAGE_KEY } from '../shell/kit/settings/constants';

const webRoot = join(dirname(fileURLToPath(import.meta.url)), '..');
let outDir = '';

beforeAll(() => {
  outDir = mkdtempSync(join(tmpdir(), 'folvendrix-web-build-'));
  // The real command line, in a production environment rather than the test runner's.
  execFileSync(process.execPath, [join(webRoot, 'node_modules/vite/bin/vite.js'), 'build', '--outDir', outDir, '--emptyOutDir', '--manifest', '--logLevel', 'error'], {
    cwd: webRoot,
    env: { ...process.env, NODE_ENV: 'production' },
    stdio: 'pipe',
  });
}, 120_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

function page(name: string): Document {
  return new DOMParser().parseFromString(readFileSync(join(outDir, name), 'utf8'), 'text/html');
}

/** Script elements with text content: each needs its own hash in the policy. */
function inlineScripts(doc: Document): HTMLScriptElement[] {
  return [...doc.scripts].filter((script) => script.textContent !== '');
}

function eventHandlerAttributes(doc: Document): string[] {
  return [...doc.querySelectorAll('*')].flatMap((element) => [...element.attributes].filter((attr) => attr.name.startsWith('on')).map((attr) => `${element.tagName}.${attr.name}`));
}

function references(doc: Document): string[] {
  return [...doc.querySelectorAll('[src], [href]')].map((element) => element.getAttribute('src') ?? element.getAttribute('href') ?? '');
}

function outputFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => `/${relative(outDir, join(entry.parentPath, entry.name))}`);
}

describe.each(['index.html', 'connector-approval.html'])('%s', (name) => {
  it('refers only to files of the build, by absolute path from the root', () => {
    const refs = references(page(name));

    expect(refs.length).toBeGreaterThan(0);
    for (const ref of refs) {
      expect(ref).toMatch(/^\/[^/]/);
      expect(existsSync(join(outDir, ref))).toBe(true);
    }
  });

  it('has no inline event handlers', () => {
    expect(eventHandlerAttributes(page(name))).toEqual([]);
  });
});

interface InlineRun {
  desktop?: boolean;
  path?: string;
  search?: string;
  systemDark?: boolean;
  stored?: Record<string, string | null>;
  storage?: 'blocked';
}

/** The built page with its inline script run as a page would run it, before any module. */
function runInlineScript({ desktop = false, path = '/', search = '', systemDark = false, stored = {}, storage }: InlineRun): Document {
  const doc = page('index.html');
  const [script] = inlineScripts(doc);
  const localStorage = {
    getItem: (key: string) => {
      if (storage === 'blocked') throw new Error('SecurityError');
      return stored[key] ?? null;
    },
  };
  const matchMedia = (query: string) => ({ matches: query === '(prefers-color-scheme: dark)' && systemDark });
  const window = desktop ? { __FOLVENDRIX_DESKTOP__: true, matchMedia } : { matchMedia };
  runInNewContext(script?.textContent ?? '', { localStorage, document: doc, window, matchMedia, location: { pathname: path, search } });
  return doc;
}

describe('application page', () => {
  it('loads the app as one hashed module script and keeps exactly one inline script', () => {
    const doc = page('index.html');
    const external = [...doc.scripts].filter((script) => script.hasAttribute('src'));

    expect(inlineScripts(doc)).toHaveLength(1);
    expect(external).toHaveLength(1);
    expect(external[0]?.type).toBe('module');
    expect(external[0]?.getAttribute('src')).toMatch(/^\/assets\/index-[\w-]+\.js$/);
    expect(external[0]?.textContent).toBe('');
  });

  it.each([
    { stored: 'sepia', expected: 'sepia' },
    { stored: 'Sepia', expected: null },
    { stored: 'dark', expected: null },
    { stored: null, expected: null },
  ])('inline script turns paper mode on before the bundle runs only for $stored', ({ stored, expected }) => {
    const doc = runInlineScript({ stored: { [PAPER_STORAGE_KEY]: stored } });

    expect(doc.documentElement.getAttribute('data-ren-paper')).toBe(expected);
  });

  it('inline script never stops the page when storage is blocked', () => {
    let doc: Document | null = null;

    expect(() => (doc = runInlineScript({ desktop: true, storage: 'blocked' }))).not.toThrow();
    expect(doc!.documentElement.hasAttribute('data-ren-paper')).toBe(false);
    expect(doc!.documentElement.getAttribute('data-first-screen')).toBe('light');
  });

  it.each([
    { case: 'the desktop at "/"', desktop: true, path: '/', expected: 'light' },
    { case: 'the desktop at "/library"', desktop: true, path: '/library', expected: 'light' },
    { case: 'the desktop at "/vault", stored dark', desktop: true, path: '/vault', scheme: 'dark', expected: 'dark' },
    { case: 'the desktop, "auto" with a dark system', desktop: true, scheme: 'auto', systemDark: true, expected: 'dark' },
    { case: 'the desktop, "auto" with a light system', desktop: true, scheme: 'auto', systemDark: false, expected: 'light' },
    { case: 'the desktop in paper mode', desktop: true, paper: 'sepia', expected: 'sepia' },
    { case: 'the desktop in paper mode, stored dark', desktop: true, paper: 'sepia', scheme: 'dark', expected: 'dark' },
    { case: 'the desktop at "/" with a query, which waits for sign-in', desktop: true, search: '?code=1', expected: null },
    { case: 'the desktop at another page', desktop: true, path: '/workspace', expected: null },
    { case: 'a browser at "/"', desktop: false, expected: null },
  ])("inline script draws the Library page's outline first for $case", ({ desktop, path, search, scheme, systemDark, paper, expected }) => {
    const doc = runInlineScript({ desktop, path, search, systemDark, stored: { [COLOR_SCHEME_STORAGE_KEY]: scheme ?? null, [PAPER_STORAGE_KEY]: paper ?? null } });

    expect(doc.documentElement.getAttribute('data-first-screen')).toBe(expected);
    expect(doc.getElementById('first-screen')?.getAttribute('aria-hidden')).toBe('true');
  });

  it.each([
    { layout: '{"sidebar":231.4,"listShare":0.4}', sidebar: '231px', list: '40%' },
    { layout: '{"sidebar":"wide","listShare":null}', sidebar: '', list: '' },
    { layout: 'not json', sidebar: '', list: '' },
    { layout: 'null', sidebar: '', list: '' },
  ])('the outline takes the panes the user left, from $layout', ({ layout, sidebar, list }) => {
    const doc = runInlineScript({ desktop: true, stored: { [LAYOUT_STORAGE_KEY]: layout } });

    expect(doc.documentElement.getAttribute('data-first-screen')).toBe('light');
    expect(doc.documentElement.style.getPropertyValue('--first-sidebar')).toBe(sidebar);
    expect(doc.documentElement.style.getPropertyValue('--first-list')).toBe(list);
  });

  it('every page is a chunk of its own, and the first paint needs no page chunk', () => {
    const doc = page('index.html');
    const entry = [...doc.scripts].find((script) => script.hasAttribute('src'))?.getAttribute('src') ?? '';
    const entryCode = readFileSync(join(outDir, entry), 'utf8');
    const chunks = outputFiles(outDir).filter((file) => file.endsWith('.js'));

    for (const page of ['Billing', 'Workspace', 'LibraryPage', 'LoginStart', 'VerifyEmailResult']) {
      expect(chunks.filter((file) => file.startsWith(`/assets/${page}-`))).toHaveLength(1);
    }
    // The entry only knows the shell by a dynamic import, so it can show the failure page.
    expect(entryCode).toMatch(/import\(/);
    expect(entryCode).not.toContain('Your research workspace');
  });
});

interface ManifestChunk {
  file: string;
  css?: string[];
  imports?: string[];
  isEntry?: boolean;
}

function manifest(): Record<string, ManifestChunk> {
  return JSON.parse(readFileSync(join(outDir, '.vite/manifest.json'), 'utf8')) as Record<string, ManifestChunk>;
}

/** The files the desktop's first screen loads: the entry, the shell and the Library page, with what they import. */
function firstScreenFiles(): Set<string> {
  const chunks = manifest();
  const files = new Set<string>();
  const visit = (key: string) => {
    const chunk = chunks[key];
    if (!chunk || files.has(chunk.file)) return;
    files.add(chunk.file);
    for (const css of chunk.css ?? []) files.add(css);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  for (const key of ['index.html', 'shell/app/startup/bootstrap.tsx', 'library/LibraryPage.tsx']) {
    expect(chunks[key], key).toBeDefined();
    visit(key);
  }
  return files;
}

/** The component library's class names a text uses (`m_` and eight hex digits). */
function libraryClasses(text: string): string[] {
  return [...new Set(text.match(/m_[0-9a-f]{8}/g) ?? [])];
}

describe('first screen', () => {
  it.each([
    ['the sign-in library', 'node_modules/@auth0/auth0-spa-js/dist/auth0-spa-js.production.esm.js'],
    ['citation parsing', 'library/citations/parse-citations.ts'],
    ['PDF reading', 'node_modules/pdfjs-dist/legacy/build/pdf.mjs'],
    ['the workspace', 'workspace/Workspace.tsx'],
    ["the organisation's console", 'extraction_safety_admin/org_admin/AdminConsole.tsx'],
    ['the platform console', 'extraction_safety_admin/platform_admin/PlatformAdmin.tsx'],
    ['the signed-in frame', 'shell/app/frame/ProtectedLayout/index.ts'],
  ])('loads without %s, which is a chunk of its own', (_what, source) => {
    const chunk = manifest()[source];

    expect(chunk, source).toBeDefined();
    expect(firstScreenFiles()).not.toContain(chunk?.file);
  });

  it("holds none of the payment provider's code", () => {
    const holding = (file: string) => readFileSync(join(outDir, file), 'utf8').includes('js.stripe.com');
    const scripts = outputFiles(outDir).filter((file) => file.endsWith('.js'));

    expect(scripts.filter((file) => holding(file.slice(1))).length).toBeGreaterThan(0);
    expect([...firstScreenFiles()].filter(holding)).toEqual([]);
  });

  it("styles every library component its scripts use from the page's first style sheet, in the order of the whole sheet", () => {
    const files = [...firstScreenFiles()];
    const firstSheet = references(page('index.html')).find((ref) => ref.endsWith('.css')) ?? '';
    const first = readFileSync(join(outDir, firstSheet), 'utf8');
    const whole = outputFiles(outDir)
      .filter((file) => file.endsWith('.css'))
      .map((file) => readFileSync(join(outDir, file), 'utf8'))
      .reduce((largest, text) => (libraryClasses(text).length > libraryClasses(largest).length ? text : largest), '');
    const styled = new Set(whole.match(/(?<=\.)m_[0-9a-f]{8}/g));
    const used = files.filter((file) => file.endsWith('.js')).flatMap((file) => libraryClasses(readFileSync(join(outDir, file), 'utf8')));

    expect(styled.size).toBeGreaterThan(libraryClasses(first).length);
    expect([...new Set(used.filter((name) => styled.has(name) && !first.includes(`.${name}`)))]).toEqual([]);
    const order = libraryClasses(first)
      .filter((name) => styled.has(name))
      .map((name) => whole.indexOf(`.${name}`));
    expect(order).toEqual([...order].sort((a, b) => a - b));
  });
});

describe('approval page', () => {
  it('runs no inline script and uses its own files at the root', () => {
    const doc = page('connector-approval.html');

    expect(inlineScripts(doc)).toEqual([]);
    expect(references(doc)).toEqual(expect.arrayContaining(['/connector-approval.css', '/connector-approval.js', '/brand/folvendrix-logo.png']));
    expect(doc.body.textContent).toContain('Connect this browser?');
    expect([...doc.querySelectorAll('button')].map((button) => [button.type, button.textContent])).toEqual([
      ['button', 'Cancel'],
      ['button', 'Connect'],
    ]);
  });
});

it('puts both pages at the root and every bundle under /assets/ with a content hash', () => {
  const files = outputFiles(outDir);
  const bundles = files.filter((file) => /\.(m?js|css)$/.test(file) && !file.startsWith('/connector-approval.'));

  expect(files).toEqual(expect.arrayContaining(['/index.html', '/connector-approval.html', '/favicon.svg']));
  expect(bundles.length).toBeGreaterThan(0);
  for (const file of bundles) {
    expect(file).toMatch(/^\/assets\/[\w.-]+-[\w-]{8}\.(m?js|css)$/);
  }
});
