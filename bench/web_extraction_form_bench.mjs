// Typing in a large extraction form (printed, never asserted): a form of 60 fields and 3 tables
// of 8 columns, rendered in a DOM from web/'s jsdom; per keystroke in a field's description the
// time until the box shows the key, and per leaving the box the time until the whole editor has
// taken the text. Runs the page's own editor, bundled with web/'s bundler, signed in through a
// minimal sign-in client.
//
//     node bench/web_extraction_form_bench.mjs [fields] [keystrokes] [rounds]   # defaults 60, 40, 3
import { performance } from 'node:perf_hooks';

import { importEntry, installDom, WEB } from './lib/jsdom-react.mjs';

const FIELDS = Number(process.argv[2] ?? 60);
const KEYS = Number(process.argv[3] ?? 40);
const ROUNDS = Number(process.argv[4] ?? 3);

const dom = installDom({ extra: ['localStorage', 'Event', 'FocusEvent', 'InputEvent', 'KeyboardEvent'], replace: ['localStorage'] });
dom.window.HTMLElement.prototype.scrollIntoView = () => {};
// Growing text boxes listen for web fonts, which a DOM without layout does not have.
Object.defineProperty(dom.window.document, 'fonts', { value: new dom.window.EventTarget() });

// Settings the shell reads at start; nothing here reaches a service.
const BENCH_ENV = {
  PROD: false, DEV: false, MODE: 'bench',
  VITE_API_BASE: 'https://bench.invalid/', VITE_AUTH_DOMAIN: 'bench.invalid', VITE_AUTH_CLIENT_ID: 'bench', VITE_AUTH_AUDIENCE: 'bench',
  VITE_PUBLIC_WEB_ORIGIN: 'https://bench.invalid', VITE_PAYMENT_HOSTS: '', VITE_CONTACT_FORM_URL: 'https://bench.invalid/form', VITE_EXTENSION_STORE_URL: 'https://bench.invalid/store',
};

const web = WEB;

function loadEntry() {
  return importEntry('extraction', `import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { SessionProvider } from '${web}/shell/kit/session/SessionProvider';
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
`, { env: BENCH_ENV });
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
