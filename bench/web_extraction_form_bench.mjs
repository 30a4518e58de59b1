// Typing in a large extraction form (printed, never asserted): a form of 60 fields and 3 tables
// of 8 columns, rendered in a DOM from web/'s jsdom; per keystroke in a field's description the
// time until the box shows the key, and per leaving the box the time until the whole editor has
// taken the text. Runs the page's own editor, bundled with web/'s bundler, signed in through a
// minimal sign-in client.
//
//     node bench/web_extraction_form_bench.mjs [fields] [keystrokes] [rounds]   # defaults 60, 40, 3
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(root, 'web', 'package.json'));
const { build } = require('rolldown');
const { JSDOM } = require('jsdom');

const FIELDS = Number(process.argv[2] ?? 60);
const KEYS = Number(process.argv[3] ?? 40);
const ROUNDS = Number(process.argv[4] ?? 3);

const dom = new JSDOM('<!doctype html><html><body></body></html>', { pretendToBeVisual: true, url: 'http://localhost/' });
for (const name of ['window', 'document', 'navigator', 'HTMLElement', 'Element', 'Node', 'getComputedStyle', 'requestAnimationFrame', 'cancelAnimationFrame', 'MutationObserver', 'localStorage', 'Event', 'FocusEvent', 'InputEvent', 'KeyboardEvent']) {
  if (!(name in globalThis) || name === 'navigator' || name === 'localStorage') Object.defineProperty(globalThis, name, { value: dom.window[name], configurable: true, writable: true });
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;
const consoleError = console.error;
console.error = (first, ...rest) => (String(first).includes('not wrapped in act') ? undefined : consoleError(first, ...rest));
dom.window.matchMedia = () => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} });
globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} };
dom.window.ResizeObserver = globalThis.ResizeObserver;
dom.window.HTMLElement.prototype.scrollIntoView = () => {};
// Growing text boxes listen for web fonts, which a DOM without layout does not have.
Object.defineProperty(dom.window.document, 'fonts', { value: new dom.window.EventTarget() });

// Settings the shell reads at start; nothing here reaches a service.
const BENCH_ENV = {
  PROD: false, DEV: false, MODE: 'bench',
  VITE_API_BASE: 'https://bench.invalid/', VITE_AUTH_DOMAIN: 'bench.invalid', VITE_AUTH_CLIENT_ID: 'bench', VITE_AUTH_AUDIENCE: 'bench',
  VITE_PUBLIC_WEB_ORIGIN: 'https://bench.invalid', VITE_PAYMENT_HOSTS: '', VITE_CONTACT_FORM_URL: 'https://bench.invalid/form', VITE_EXTENSION_STORE_URL: 'https://bench.invalid/store',
};

async function loadEntry() {
  const web = join(root, 'web');
  const dir = mkdtempSync(join(web, 'node_modules', '.extraction-bench-'));
  const entry = join(dir, 'entry.tsx');
  writeFileSync(
    entry,
    `import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { SessionProvider } from '${web}/shell/session/SessionProvider';
import { ExtractionFormEditor } from '${web}/extraction_safety_admin/extraction/ExtractionFormEditor';
const user = { sub: 'bench|user' };
const client = {
  loginWithRedirect: async () => {}, handleRedirectCallback: async () => ({}), checkSession: async () => {},
  getUser: async () => user, getTokenSilently: async () => 'token', logout: async () => {},
};
export async function mount(state) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(
    <MemoryRouter><MantineProvider env="test"><SessionProvider client={client}>
      <ExtractionFormEditor state={state} onChanged={() => {}} />
    </SessionProvider></MantineProvider></MemoryRouter>,
  ));
  await act(async () => { for (let i = 0; i < 5; i += 1) await new Promise((r) => setTimeout(r, 0)); });
  return { host, unmount() { root.unmount(); host.remove(); } };
}
export { act };
`,
  );
  const file = join(dir, 'entry.mjs');
  await build({
    input: entry,
    cwd: web,
    platform: 'node',
    external: [/^node:/],
    output: { file, format: 'esm', codeSplitting: false },
    plugins: [{ name: 'no-css', load: (id) => (id.endsWith('.css') ? { code: 'export {};', moduleType: 'js' } : null) }],
    transform: { jsx: 'react-jsx', define: { 'import.meta.env': JSON.stringify(BENCH_ENV) } },
    resolve: { conditionNames: ['import', 'module', 'default'] },
    logLevel: 'silent',
  });
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    if (!process.env.KEEP_BENCH_BUNDLE) rmSync(dir, { recursive: true, force: true });
  }
}

function bigState(n) {
  const fields = Array.from({ length: n }, (_, i) => ({ field: `field_${i + 1}`, description: `What field ${i + 1} holds.`, judgement: 'Say not reported when silent.' }));
  const table = (t) => ({
    title: `Table ${t}.`,
    caption: '',
    columns: Array.from({ length: 8 }, (_, c) => ({ header: `Column ${c + 1}`, fields: [`field_${((t * 8 + c) % n) + 1}`, `field_${((t * 8 + c + 7) % n) + 1}`] })),
  });
  return {
    job: { id: 'bench-job', job_type: 'data_extraction', status: 'running', access: 'owner' },
    stage: 'form_ready', form_status: 'ready', form_error: null, form_hash: 'h', form_drafts: 1, max_form_drafts: 3, figures_enabled: true, can_edit: true,
    form: { review_title: 'Bench', review_question: '', unit_of_analysis: '', protocol: 'Rules.', fields, tables: [table(0), table(1), table(2)], figure: null, study_label_field: 'field_1' },
    documents: [], pilot_size: 5, credits_charged: 0, credits_to_run: 0, floor_applied: false,
    report_criteria_text: null, report_criteria_approved: true, report_criteria_origin: null, source: null, report: null,
  };
}

const { mount, act } = await loadEntry();
const setValue = Object.getOwnPropertyDescriptor(dom.window.HTMLTextAreaElement.prototype, 'value').set;
const keys = [];
const commits = [];
for (let round = 0; round < ROUNDS; round += 1) {
  const view = await mount(bigState(FIELDS));
  const boxes = [...view.host.querySelectorAll('textarea')].filter((t) => t.closest('[data-field]'));
  const box = boxes[Math.floor(boxes.length / 2)];
  let text = box.value;
  for (let k = 0; k < KEYS; k += 1) {
    text += 'x';
    const t0 = performance.now();
    await act(async () => {
      setValue.call(box, text);
      box.dispatchEvent(new dom.window.Event('input', { bubbles: true }));
    });
    if (box.value !== text) throw new Error('the keystroke did not show');
    keys.push(performance.now() - t0);
  }
  const t0 = performance.now();
  await act(async () => {
    box.dispatchEvent(new dom.window.FocusEvent('focusout', { bubbles: true }));
  });
  commits.push(performance.now() - t0);
  view.unmount();
}
keys.sort((a, b) => a - b);
const at = (q) => keys[Math.min(keys.length - 1, Math.floor(q * keys.length))].toFixed(2);
console.log(`${FIELDS} fields, 3 tables of 8 columns, ${KEYS} keystrokes x ${ROUNDS} rounds`);
console.log(`keystroke to shown text: median ${at(0.5)} ms, p95 ${at(0.95)} ms`);
console.log(`leaving the box (editor takes the text): best ${Math.min(...commits).toFixed(2)} ms`);
process.exit(0);
