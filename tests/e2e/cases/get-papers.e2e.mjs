// The Get papers page in a real browser against the stand-ins, with the desktop faked: a
// scripted library and a scripted run whose papers the test moves through their states, the
// saved PDFs read with the app's PDF library and filed through the faked library commands.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { beforeEach, describe, test } from 'node:test';

import { makePdf } from '../../../standin/lib/pdf.mjs';
import { SEEDED } from '../../../standin/lib/routes/workspace.mjs';
import { FakeDesktop, RawBytes } from '../lib/desktop.mjs';
import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

// The seeded drug monitor, listed first.
const MONITOR = SEEDED.monitorDrug;

// Installed by scripts/setup.sh (libtasn1-doc): real bytes with no DOI on page 1.
const REAL_PDF = '/usr/share/doc/libtasn1-doc/libtasn1.pdf';
const SHOTS = process.env.E2E_SHOTS ?? null;

const today = () => {
  const d = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

function libraryItem(id, over = {}) {
  return {
    id,
    title: `Reference ${id}`,
    authors: 'Okafor N; Lindqvist E',
    year: '2024',
    doi: '',
    abstract_text: '',
    collection: '',
    filename: '',
    size: 0,
    hash: '',
    added: '2026-12-01 10:00:00',
    journal: 'Sleep Medicine',
    url: '',
    citation_json: '',
    collection_ids: [],
    ...over,
  };
}

const IDLE = {
  status: 'idle',
  pause_reason: null,
  message: '',
  done: 0,
  total: 0,
  delay_seconds: 20,
  daily_cap: 100,
  browser_seen: false,
  free_total: 0,
  free_pending: 0,
  free_found: 0,
  pace_seconds: null,
  paused_domains: [],
  counts: {},
  items: [],
};

/** The run as the native commands would report it; the test changes it step by step. */
class ScriptedRun {
  constructor(desktop) {
    this.record = structuredClone(IDLE);
    this.starts = [];
    desktop.handle('retrieval_status', () => this.record);
    desktop.handle('retrieval_start', ({ items, settings }) => {
      this.starts.push({ items, settings });
      this.record = {
        ...structuredClone(IDLE),
        status: 'running',
        total: items.length,
        delay_seconds: settings.delay_seconds,
        daily_cap: settings.daily_cap,
        free_total: items.length,
        free_pending: items.length,
        items: items.map((i) => ({
          id: i.id,
          title: i.title,
          state: 'queued',
          source: '',
          reason: '',
          message: '',
          url: i.doi ? `https://doi.org/${i.doi}` : '',
          domain: '',
          free_checking: true,
          resting: false,
          free_try: '',
          oa_status: '',
          vault_ids: [],
          diag: null,
        })),
      };
      return this.record;
    });
    desktop.handle('retrieval_pause', () => (this.record = { ...this.record, status: 'paused' }));
    desktop.handle('retrieval_continue', () => (this.record = { ...this.record, status: 'running' }));
    desktop.handle('retrieval_stop', () => (this.record = { ...this.record, status: 'stopped' }));
  }

  /** Changes the run: `items` maps a paper id to the fields it takes. */
  set({ items = {}, ...fields }) {
    this.record = {
      ...this.record,
      ...fields,
      items: this.record.items.map((item) => ({ ...item, ...(items[item.id] ?? {}) })),
    };
  }
}

/** A faked desktop with a connected browser, a library the test edits and PDFs by item id. */
function desktopWith({ items = [], collections = [] } = {}) {
  const desktop = new FakeDesktop();
  const library = { items, collections, pdfs: new Map() };
  desktop.handle('connector_status', () => ({ status: 'Ready', browsers: [{ id: 'b1', name: 'Chrome', created: 1 }], last_seen: 0 }));
  desktop.handle('vault_list', () => ({
    items: library.items,
    collections: library.collections,
    links: [],
    root: '/home/tester/Folvendrix',
    watch_folder: null,
    watch_error: null,
  }));
  desktop.handle('vault_read_pdf', ({ id }) => {
    const bytes = library.pdfs.get(id);
    if (!bytes) throw 'That PDF is not in your library.';
    return new RawBytes(bytes);
  });
  desktop.handle('vault_save_collection', ({ name }) => {
    const id = `col_${library.collections.length + 1}`;
    library.collections.push({ id, name, pinned: false, last_used: null });
    return id;
  });
  desktop.handle('vault_collect_items', () => null);
  desktop.handle('vault_touch_collection', () => null);
  desktop.handle('vault_attach_pdf', () => null);
  desktop.handle('vault_upload_pdf', () => null);
  const run = new ScriptedRun(desktop);
  return { desktop, library, run };
}

/** Saves a PDF into the faked library, as the run would, with `text` on its first page. */
function savePdf(library, id, text, pages = 1) {
  const bytes = makePdf([text, ...Array.from({ length: pages - 1 }, (_, i) => `Page ${i + 2}`)]);
  library.pdfs.set(id, bytes);
  library.items = [...library.items, libraryItem(id, { title: 'Saved PDF', filename: `${id}.pdf`, size: bytes.length })];
}

async function openPage(t, desktop, { source, project } = {}) {
  const session = await openFor(t, { mode: 'desktop', path: null, desktop });
  await session.context.addInitScript(
    ({ source, project }) => {
      if (source && localStorage.getItem('folvendrix.retrieval.source') === null) localStorage.setItem('folvendrix.retrieval.source', source);
      if (project && localStorage.getItem('folvendrix.retrieval.project') === null) localStorage.setItem('folvendrix.retrieval.project', project);
    },
    { source, project },
  );
  await session.page.goto('/get-papers');
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  await session.page.getByRole('heading', { level: 1, name: 'Get papers' }).waitFor();
  return session;
}

/** Waits for a condition the page reaches through the faked desktop or the stand-in. */
async function until(check, tries = 200) {
  for (let i = 0; i < tries; i += 1) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
}

const rowOf = (page, key) => page.locator(`.get-papers__row[data-key="${key}"]`);
const shot = async (page, name) => {
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/${name}.png`, fullPage: true });
};

describe('get papers', () => {
  beforeEach(() => harness.control.reset());

  test('in a browser the address is the not-found page', async (t) => {
    const { page } = await openFor(t, { mode: 'browser', path: '/get-papers' });
    await page.locator('[data-not-found]').waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Get papers' }).count(), 0);
  });

  test('a pasted list runs, free copies arrive and go into the day’s list in its own letter case', async (t) => {
    const day = today();
    const { desktop, library, run } = desktopWith({
      collections: [{ id: 'col_old', name: `PASTED LIST ${day}`, pinned: false, last_used: null }],
    });
    const { page, errors } = await openPage(t, desktop, { source: 'paste' });

    const box = page.getByRole('textbox', { name: 'Papers to get' });
    await box.waitFor();
    await box.fill(['https://doi.org/10.5555/Free.1).', '12345', '1234', '10.5555/closed.2 PMID 99999', '10.5555/free.1'].join('\n'));
    await page.getByText('1 line has no DOI or PMID and was left out.').waitFor();
    assert.deepEqual(await page.locator('.get-papers__row').evaluateAll((rows) => rows.map((r) => r.dataset.key)), [
      'paste:10.5555/free.1',
      'paste:12345',
      'paste:10.5555/closed.2',
    ]);
    await page.getByText('3 papers · about 1 min at this pace').or(page.getByText('3 papers · about a minute at this pace')).waitFor();

    await page.getByRole('button', { name: 'Start' }).click();
    await page.getByText('Free copies — downloading directly · 0 of 3').waitFor();
    await page.getByText('Your access — Waiting for free copies · 0 of 3').waitFor();
    assert.equal(run.starts.length, 1);
    const [{ items, settings }] = run.starts;
    assert.deepEqual(settings, { delay_seconds: 20, daily_cap: 100, library_link: '', day });
    assert.deepEqual(items[0], { id: 'paste:10.5555/free.1', title: '10.5555/free.1', doi: '10.5555/free.1', pmid: '', pmcid: '' });
    assert.deepEqual(items[1], { id: 'paste:12345', title: 'PMID 12345', doi: '', pmid: '12345', pmcid: '' });
    const started = desktop.calls.findIndex((c) => c.command === 'retrieval_start');
    assert.ok(desktop.calls.slice(0, started).some((c) => c.command === 'vault_list'), 'the library is read before the start');

    // The free copy of the first paper arrives; the others wait for the browser.
    savePdf(library, 'v_free', 'Free copy\nhttps://doi.org/10.5555/FREE.1');
    const hostile = '<img src=x onerror="window.__owned=1">';
    run.set({
      done: 1,
      free_pending: 0,
      free_found: 1,
      items: {
        'paste:10.5555/free.1': { state: 'saved', source: 'free', free_checking: false, vault_ids: ['v_free'] },
        'paste:12345': { free_checking: false },
        'paste:10.5555/closed.2': { free_checking: false },
      },
    });
    await rowOf(page, 'paste:10.5555/free.1').getByText('Free copy found').waitFor();
    await page.getByText('Your access — Waiting for your browser').waitFor();
    await page.getByText(/Waiting for your browser… \d+ s/).waitFor();
    await page.getByRole('note', { name: 'Filed PDFs' }).getByText(`1 PDF filed in “PASTED LIST ${day}”.`).waitFor();
    const collect = desktop.callsOf('vault_collect_items');
    assert.deepEqual(collect.map((c) => c.args), [{ collectionId: 'col_old', itemIds: ['v_free'], remove: false }]);
    assert.equal(desktop.callsOf('vault_save_collection').length, 0);

    run.set({
      status: 'finished',
      done: 3,
      items: {
        'paste:12345': { state: 'no_access', reason: hostile, domain: 'pub.example', url: 'https://pub.example/a', diag: { final_url: `https://pub.example/${hostile}`, translator: hostile } },
        'paste:10.5555/closed.2': { state: 'no_pdf', oa_status: 'closed', reason: 'no_translator', url: 'javascript:alert(1)' },
      },
    });
    await page.getByText('Done · 1 saved · 1 not found · 1 need your access').waitFor();
    const closed = rowOf(page, 'paste:10.5555/closed.2');
    await closed.getByText("Not free anywhere (closed access). We found no PDF on the publisher's page.").waitFor();
    const access = rowOf(page, 'paste:12345');
    await access.getByRole('button', { name: 'Details' }).click();
    await access.getByText(`pub.example/${hostile}`).waitFor();
    assert.equal(await access.locator('img, a').count(), 0, 'service texts stay text; the final page is no link');
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    await access.getByRole('button', { name: 'Open' }).click();
    await closed.getByRole('button', { name: 'Open' }).click();
    await until(() => desktop.callsOf('desktop_open_external').length === 2);
    assert.deepEqual(
      desktop.callsOf('desktop_open_external').map((c) => c.args.url),
      ['https://pub.example/a', 'javascript:alert(1)'],
      'the address goes to the frame, which opens only web pages',
    );
    await shot(page, 'get-papers-paste');
    assert.deepEqual(errors.map(String), []);
  });

  test('library references: one saved onto itself, one merged by its DOI, others wait for a tick', async (t) => {
    const { desktop, library, run } = desktopWith({
      items: [
        libraryItem('r_none', { title: 'No identifiers at all' }),
        libraryItem('r_one', { title: 'Spindle density and memory', doi: 'https://doi.org/10.5555/ONE' }),
        libraryItem('r_two', { title: 'Orexin and driving', doi: '10.5555/two' }),
        libraryItem('r_have', { title: 'Already has its file', doi: '10.5555/have', filename: 'have.pdf' }),
      ],
    });
    const { page, errors } = await openPage(t, desktop, { source: 'library' });
    await page.getByText('3 without a PDF').waitFor();
    assert.deepEqual(await page.locator('.get-papers__row').evaluateAll((rows) => rows.map((r) => r.dataset.key)), ['r_one', 'r_two', 'r_none']);
    await rowOf(page, 'r_none').getByText('No DOI or PMID to open').waitFor();
    assert.equal(await rowOf(page, 'r_none').getByRole('checkbox').isDisabled(), true);
    // Library references are not ticked in advance.
    assert.equal(await page.getByRole('button', { name: 'Start' }).isDisabled(), true);
    await page.getByRole('button', { name: 'Select all' }).click();
    await page.getByRole('button', { name: 'Start' }).click();
    await page.getByText('Free copies — downloading directly · 0 of 2').waitFor();
    assert.deepEqual(run.starts[0].items.map((i) => [i.id, i.doi]), [['r_one', '10.5555/one'], ['r_two', '10.5555/two']]);

    savePdf(library, 'p_two', 'Orexin and driving\ndoi:10.5555/TWO');
    savePdf(library, 'p_wrong', 'Another paper entirely\n10.5555/two', 3);
    library.pdfs.set('p_real', readFileSync(REAL_PDF));
    library.items = [...library.items, libraryItem('p_real', { filename: 'libtasn1.pdf', size: 1 })];
    run.set({
      status: 'finished',
      done: 2,
      free_pending: 0,
      items: {
        r_one: { state: 'saved', source: 'browser', free_checking: false, vault_ids: ['r_one', 'p_wrong', 'p_real'] },
        r_two: { state: 'saved', source: 'free', free_checking: false, vault_ids: ['p_two'] },
      },
    });
    const review = page.getByRole('region', { name: 'Review saved PDFs' });
    await review.getByText('This looks like a different paper (DOI). 3 pages.').waitFor();
    await review.getByText(/^Could not confirm this is the right paper\. \d+ pages\.$/).waitFor({ timeout: 20_000 });
    await page.getByRole('note', { name: 'Filed PDFs' }).getByText('2 PDFs filed.').waitFor();
    assert.deepEqual(desktop.callsOf('vault_attach_pdf').map((c) => c.args), [{ refId: 'r_two', pdfId: 'p_two' }]);

    const wrong = review.locator('.get-papers__entry').filter({ hasText: 'different paper' });
    assert.equal(await wrong.getByRole('combobox', { name: 'Which paper is this PDF?' }).inputValue(), 'Orexin and driving');
    await wrong.getByRole('checkbox').check();
    await review.getByRole('button', { name: 'File 1 PDF' }).waitFor();
    const unsure = review.locator('.get-papers__entry').filter({ hasText: 'Could not confirm' });
    await unsure.getByRole('combobox', { name: 'Which paper is this PDF?' }).click();
    await page.getByRole('option', { name: 'Orexin and driving' }).click();
    await unsure.getByRole('checkbox').check();
    await review.getByText('Two PDFs are set for one paper.').waitFor();
    assert.equal(await review.getByRole('button', { name: 'File 2 PDFs' }).isDisabled(), true);
    await shot(page, 'get-papers-library');
    assert.deepEqual(errors.map(String), []);
  });

  test('a monitor: skipped papers stay out, and nothing is sent until the button', async (t) => {
    const { desktop, library, run } = desktopWith();
    const { page, errors } = await openPage(t, desktop, { source: 'monitor' });
    // The desktop sends the stored PDF to the slot itself, with the slot's headers.
    const slots = new Map();
    page.on('response', async (response) => {
      if (!response.url().endsWith('/api/v1/full_text/uploads') || response.request().method() !== 'POST') return;
      for (const slot of (await response.json()).uploads) slots.set(slot.upload_url, slot.headers);
    });
    desktop.handle('vault_upload_pdf', async ({ id, uploadUrl }) => {
      let headers;
      await until(() => (headers = slots.get(uploadUrl)) !== undefined);
      const res = await fetch(uploadUrl, { method: 'PUT', headers, body: library.pdfs.get(id) });
      if (!res.ok) throw `Storage refused the upload (${res.status}).`;
      return null;
    });
    await page.getByText('Dec 7 – Dec 20').waitFor();
    const skipped = page.locator('.get-papers__row').filter({ hasText: 'Marked skip' });
    await page.locator('.get-papers__row').first().waitFor();
    assert.equal(await skipped.count(), 0, 'skipped papers are hidden');
    await page.getByRole('switch', { name: 'Show skipped' }).check({ force: true });
    await skipped.first().waitFor();
    assert.equal(await skipped.first().getByRole('checkbox').isChecked(), false);
    await page.getByRole('button', { name: 'Select all' }).click();
    assert.equal(await skipped.first().getByRole('checkbox').isChecked(), false, '"Select all" leaves skipped papers out');
    await page.getByRole('button', { name: 'Marked Get' }).click();

    await page.getByRole('button', { name: 'Start' }).click();
    await page.getByText(/Free copies — downloading directly/).waitFor();
    const first = run.starts[0].items[0];
    savePdf(library, 'm_pdf', `Monitor paper\n${first.doi}`, 2);
    run.set({ status: 'finished', free_pending: 0, items: { [first.id]: { state: 'saved', source: 'free', free_checking: false, vault_ids: ['m_pdf'] } } });
    const review = page.getByRole('region', { name: 'Review saved PDFs' });
    await review.getByText('Check the PDFs before they are sent').waitFor();
    await review.getByText('Matched by DOI. 2 pages.').waitFor();
    const uploads = () => harness.control.requests({ server: 'api', method: 'POST', path: '/api/v1/full_text/uploads' });
    assert.equal((await uploads()).requests.length, 0, 'nothing is sent before the button');
    assert.equal(desktop.callsOf('vault_upload_pdf').length, 0);
    const listReads = async () =>
      (await harness.control.requests({ server: 'api', method: 'GET', path: `/api/v1/pv/monitors/${MONITOR}/to_retrieve` })).requests.length;
    const readsBefore = await listReads();

    await review.getByRole('button', { name: 'Send 1 PDF' }).click();
    await page.getByRole('region', { name: 'Review saved PDFs' }).waitFor({ state: 'detached' });
    const state = await harness.control.call('GET', 'get-papers');
    assert.equal(state.uploads.length, 1);
    const [upload] = state.uploads;
    assert.deepEqual({ filename: upload.filename, confirmed: upload.confirmed, page_count: upload.page_count }, {
      filename: 'm_pdf.pdf',
      confirmed: true,
      page_count: 2,
    });
    assert.deepEqual(state.attached, [{ monitor_id: MONITOR, item_id: first.id, document_id: upload.document_id }]);
    const [sent] = desktop.callsOf('vault_upload_pdf');
    assert.equal(sent.args.id, 'm_pdf');
    assert.match(sent.args.uploadUrl, new RegExp(`/storage/${upload.document_id}\\?`));
    await until(async () => (await listReads()) > readsBefore);
    assert.ok((await listReads()) > readsBefore, "the monitor's papers are read again");
    await shot(page, 'get-papers-monitor');
    assert.deepEqual(errors.map(String), []);
  });

  test('a project of 1,200 papers is read in three pages under its encoded id', async (t) => {
    await harness.control.call('POST', 'get-papers', {
      jobs: [
        { id: 'a/b', title: 'Slash project', resultCount: 1200, completed_at: '2026-12-01T00:00:00Z' },
        { id: '..', title: 'Dots project', resultCount: 3, completed_at: '2026-01-01T00:00:00Z' },
      ],
    });
    const { desktop } = desktopWith({
      items: [libraryItem('held', { title: 'x', doi: '10.5555/sleep.2020.0001', filename: 'held.pdf' })],
    });
    const { page, errors } = await openPage(t, desktop, { source: 'project' });
    await page.getByText('1,200 included').waitFor();
    await page.getByText('1–25 of 1200').or(page.getByText('1–25 of 1,200')).waitFor();
    const resultReads = async () =>
      (await harness.control.requests({ server: 'api', method: 'GET' })).requests.filter((r) => r.path.includes('/results/'));
    const reads = await resultReads();
    assert.deepEqual(
      reads.map((r) => [r.path, r.query.limit, r.query.offset, r.query.include_reasoning]),
      [
        ['/api/v1/jobs/a%2Fb/results/', '500', '0', 'false'],
        ['/api/v1/jobs/a%2Fb/results/', '500', '500', 'false'],
        ['/api/v1/jobs/a%2Fb/results/', '500', '1000', 'false'],
      ],
    );
    const held = rowOf(page, 'res_1');
    await held.getByText(/Already in your library/).waitFor();
    assert.equal(await held.getByRole('checkbox').isChecked(), false);
    assert.equal(await rowOf(page, 'res_2').getByRole('checkbox').isChecked(), true);
    await shot(page, 'get-papers-project');

    await page.getByRole('combobox', { name: 'Review project' }).click();
    await page.getByRole('option', { name: 'Dots project' }).click();
    await page.getByText("Could not load the project's papers.").waitFor();
    assert.equal((await resultReads()).length, 3, 'the id ".." sends nothing');
    assert.deepEqual(errors.map(String), []);
  });
});
