// Typing in the Library's reference forms in headless Chromium (printed, never asserted): with
// 10,000 references listed, each keystroke in the reading pane's form and in the "Add reference"
// dialog's, from the key to the frame that shows it, p50 / p95 / max; keys come 30 ms apart, as
// a fast typist's do. The library is answered once in full and then, as the program does for an
// unchanged library, "not modified" to each quiet reload. Uses the end-to-end harness (tests/e2e,
// its npm packages and web/'s) for the release-shaped build and the browser.
//
//     node bench/web_library_form_bench.mjs [references] [keys]   # defaults 10000 and 60
import { FakeDesktop, IPC_BASE } from '../tests/e2e/lib/desktop.mjs';
import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';

const REFERENCES = Number(process.argv[2] ?? 10_000);
const KEYS = Number(process.argv[3] ?? 60);

const words = 'randomised controlled trial of patients with chronic kidney disease and outcomes in a cohort meta analysis'.split(' ');
const text = (count, seed) => Array.from({ length: count }, (_, at) => words[(at * 7 + seed) % words.length]).join(' ');
const collections = Array.from({ length: 40 }, (_, at) => ({
  id: `c${at}`,
  name: `Topic ${at + 1}`,
  pinned: false,
  last_used: null,
}));
const listing = JSON.stringify({
  items: Array.from({ length: REFERENCES }, (_, at) => ({
    id: `00000000-0000-4000-8000-${String(at).padStart(12, '0')}`,
    title: `Reference ${at}: ${text(12, at)}`,
    authors: 'Ramírez, Léa; Okafor, Amara; Novak, Inés',
    year: String(1995 + (at % 30)),
    doi: `10.1000/lib.${at}`,
    abstract_text: text(220, at),
    collection: '',
    filename: '',
    size: 0,
    hash: `manual:${at}`,
    added: '2024-01-01 00:00:00',
    journal: 'Journal of Clinical Evidence',
    url: '',
    citation_json: JSON.stringify({
      title: text(12, at),
      abstract: text(150, at),
    }),
    collection_ids: [`c${at % 40}`, `c${(at * 7) % 40}`],
  })),
  collections,
  links: [],
  root: '/home/tester/Folvendrix',
  watch_folder: '',
  watch_error: '',
});

const pct = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];
const ms = (value) => `${value.toFixed(1)} ms`;

/** Times each key typed into the focused field: from its keydown to the second frame after it. */
async function typeTimed(page, keys) {
  await page.evaluate(() => {
    window.__keyTimes = [];
    if (window.__keyTimed) return;
    window.__keyTimed = true;
    document.addEventListener(
      'keydown',
      (event) => {
        const start = event.timeStamp;
        requestAnimationFrame(() => requestAnimationFrame(() => window.__keyTimes.push(performance.now() - start)));
      },
      true,
    );
  });
  await page.keyboard.type(keys, { delay: 30 });
  await page.waitForFunction((count) => window.__keyTimes.length >= count, keys.length);
  return page.evaluate(() => window.__keyTimes);
}

function print(label, times) {
  console.log(`${label}: p50 ${ms(pct(times, 0.5))}, p95 ${ms(pct(times, 0.95))}, max ${ms(Math.max(...times))} over ${times.length} keys`);
}

await setup({ appProbe: false });
try {
  const desktop = new FakeDesktop();
  desktop.handle('connector_status', () => ({
    status: 'Ready',
    browsers: [],
    last_seen: 0,
  }));
  const { page, context, close } = await harness.open({
    mode: 'desktop',
    path: null,
    desktop,
  });
  await context.route(`${IPC_BASE}vault_list`, (route) => {
    const headers = {
      'Access-Control-Allow-Origin': route.request().headers().origin ?? '*',
      'Access-Control-Allow-Headers': '*',
      'Access-Control-Expose-Headers': 'ETag',
    };
    if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers });
    if (route.request().headers()['if-none-match'] === '"listing-1"')
      return route.fulfill({
        status: 304,
        headers: { ...headers, ETag: '"listing-1"' },
      });
    return route.fulfill({
      status: 200,
      headers: {
        ...headers,
        'Content-Type': 'application/json',
        ETag: '"listing-1"',
      },
      body: listing,
    });
  });
  await page.setViewportSize({ width: 1280, height: 850 });
  await page.goto('/library');
  const keys = 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(4).slice(0, KEYS);

  await page
    .getByRole('button', { name: /^Reference 0:/ })
    .first()
    .click({ timeout: 60_000 });
  const title = page.getByRole('textbox', { name: /^Title/ });
  await title.click();
  await page.keyboard.press('End');
  print(`reading pane's form, ${REFERENCES.toLocaleString('en')} references listed, key to painted frame`, await typeTimed(page, keys));

  await page.getByRole('button', { name: 'More' }).click();
  await page.getByRole('menuitem', { name: 'Add reference' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add a reference' });
  await dialog.getByRole('textbox', { name: /^Title/ }).click();
  print(`"Add reference" dialog's form, ${REFERENCES.toLocaleString('en')} references listed, key to painted frame`, await typeTimed(page, keys));
  await close();
} finally {
  await teardown();
}
