// The record steps of a new screening in the wizard, against the stand-ins: citation files
// parsed and de-duplicated, real PDFs and a ZIP of them sent to the loopback storage byte for byte
// with only the slot's headers, and in the desktop, Library PDFs sent by the desktop itself.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { beforeEach, describe, test } from 'node:test';

import { RawBytes } from '../lib/desktop.mjs';
import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { until as untilWithin } from '../lib/until.mjs';


const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const pdfinfoPages = (file) => Number(/^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);

function ris(records) {
  return records
    .map(({ title, abstract, year }) => ['TY  - JOUR', title && `TI  - ${title}`, abstract && `AB  - ${abstract}`, `PY  - ${year}`, 'ER  - '].filter(Boolean).join('\n'))
    .join('\n');
}

// Signed in, then New task → Systematic review → the task whose first step is asked for.
async function signedIn(t, task, options = {}) {
  const session = await openFor(t, { mode: 'browser', path: '/workspace', ...options });
  const { page } = session;
  await signInFromGate(page);
  await waitForSignedIn(page);
  await page.getByRole('button', { name: 'New task' }).first().click();
  await page.getByRole('button', { name: /Systematic review/ }).click();
  await page.getByRole('button', { name: task }).click();
  return session;
}
const abstracts = async (t) => {
  const session = await signedIn(t, /Abstract screening/);
  await session.page.getByTestId('citation-input').waitFor({ state: 'attached' });
  return session;
};
const fullTexts = async (t, options) => {
  const session = await signedIn(t, /Full-text screening/, options);
  await session.page.getByTestId('pdf-input').waitFor({ state: 'attached' });
  return session;
};

const until = (condition, what, timeout = 20_000) => untilWithin(condition, what, timeout);

const storage = async () => (await harness.control.call('GET', 'storage/uploads')).uploads;
const documents = async () => (await harness.control.call('GET', 'full_text/documents')).documents;

// Headers any browser adds to a cross-origin PUT; everything else must come from the slot.
const BROWSER_HEADERS = new Set([
  'host', 'connection', 'content-length', 'origin', 'referer', 'user-agent', 'accept', 'accept-encoding', 'accept-language',
  'sec-fetch-site', 'sec-fetch-mode', 'sec-fetch-dest', 'sec-ch-ua', 'sec-ch-ua-mobile', 'sec-ch-ua-platform',
]);

describe('records for a new screening', () => {
  beforeEach(async () => {
    await harness.control.reset();
    await harness.control.call('POST', 'storage/reset', {});
  });

  test('two RIS files give the parsed count, the skipped ones, then "2 duplicates removed"', async (t) => {
    const { page, errors } = await abstracts(t);
    const first = ris([
      { title: 'Aspirin after stroke', abstract: 'A trial.', year: 2019 },
      { title: 'Statins in the elderly', abstract: 'A cohort.', year: 2020 },
      { title: 'Exercise and sleep', abstract: 'A review.', year: 2018 },
      { title: 'A record without abstract', year: 2017 },
    ]);
    const second = ris([
      { title: 'Aspirin after stroke.', abstract: 'A trial.', year: 2019 },
      { title: 'statins in the ELDERLY', abstract: 'A cohort.', year: 2020 },
      { title: 'Coffee and the heart', abstract: 'A trial.', year: 2021 },
      { title: 'Another without abstract', year: 2016 },
    ]);
    await page.getByTestId('citation-input').setInputFiles([
      { name: 'first.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(first) },
      { name: 'second.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(second) },
    ]);
    await page.getByText('6 records ready').waitFor();
    await page.getByText('3 records · 1 skipped').first().waitFor();
    await page.getByRole('button', { name: /2 skipped · no title or abstract/ }).click();
    await page.getByText('A record without abstract').waitFor();
    await page.getByRole('button', { name: 'Remove duplicates' }).click();
    await page.getByTestId('duplicates-removed').getByText('2 duplicates removed').waitFor({ timeout: 20_000 });
    await page.getByText('4 records ready').waitFor();
    await page.getByRole('button', { name: /2 skipped · no title or abstract/ }).waitFor();
    await page.screenshot({ path: join(tmpdir(), 'new-screening-abstracts.png'), fullPage: true });
    assert.deepEqual(errors.map(String), []);
  });

  test('real PDFs and a ZIP of them reach the storage byte for byte with only the slot headers', async (t) => {
    const folder = mkdtempSync(join(tmpdir(), 'folvendrix-zip-'));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const archive = join(folder, 'papers.zip');
    execFileSync('zip', ['-q', '-j', archive, ...REAL_PDFS]);
    const { page, errors } = await fullTexts(t);
    const input = page.getByTestId('pdf-input');
    await input.setInputFiles(REAL_PDFS);
    await page.getByText('2 of 2 ready').waitFor({ timeout: 20_000 });
    // A second drop: files already listed are not compared, so the archive's copies are added.
    await input.setInputFiles(archive);
    await page.getByText('4 of 4 ready').waitFor({ timeout: 20_000 });

    const puts = (await storage()).filter((u) => u.status === 200);
    assert.equal(puts.length, 4);
    const expected = REAL_PDFS.map((f) => sha256(readFileSync(f)));
    assert.deepEqual(puts.map((u) => u.body_sha256).sort(), [...expected, ...expected].sort());
    for (const put of puts) {
      const names = put.headers.map(([k]) => k.toLowerCase());
      assert.ok(!names.includes('authorization') && !names.includes('cookie'), names.join(','));
      assert.deepEqual(names.filter((n) => !BROWSER_HEADERS.has(n)).sort(), ['content-type', 'x-folvendrix-slot']);
      assert.equal(put.headers.find(([k]) => k.toLowerCase() === 'content-type')[1], 'application/pdf');
    }
    const pages = Object.fromEntries(REAL_PDFS.map((f) => [basename(f), pdfinfoPages(f)]));
    const confirmed = (await documents()).filter((d) => d.confirmed);
    assert.equal(confirmed.length, 4);
    for (const doc of confirmed) assert.equal(doc.pages, pages[doc.filename], doc.filename);
    const rows = await page.getByTestId('pdf-row').allTextContents();
    assert.ok(rows.some((r) => r.includes(`${pages['libtasn1.pdf']} pages`)), rows.join('\n'));
    await page.screenshot({ path: join(tmpdir(), 'new-screening-pdfs.png'), fullPage: true });
    assert.deepEqual(errors.map(String), []);
  });

  test('in the desktop, Library PDFs go to storage through vault_upload_pdf only', async (t) => {
    const session = await fullTexts(t, { mode: 'desktop' });
    const { page, desktop } = session;
    const file = REAL_PDFS[1];
    const bytes = readFileSync(file);
    const slots = new Map();
    page.on('response', async (response) => {
      if (!response.url().endsWith('/api/v1/full_text/uploads') || response.request().method() !== 'POST') return;
      for (const slot of (await response.json()).uploads) slots.set(slot.upload_url, slot.headers);
    });
    desktop.handle('vault_list', () => ({
      items: [{ id: 'lib-1', title: 'ASN.1 library manual', authors: 'GNU', year: '2024', doi: '', abstract_text: '', journal: '', filename: 'libtasn1.pdf', size: bytes.length, collection_ids: [] }],
      collections: [],
      links: [],
    }));
    desktop.handle('vault_read_pdf', () => new RawBytes(bytes));
    desktop.handle('vault_upload_pdf', async ({ uploadUrl }) => {
      // The desktop sends the stored file itself, as the storage link asks.
      const headers = await until(() => slots.get(uploadUrl), 'no slot headers seen');
      const res = await fetch(uploadUrl, { method: 'PUT', headers, body: bytes });
      if (!res.ok) throw `Storage refused the upload (${res.status}).`;
      return null;
    });
    await page.locator('.pdf-upload').getByRole('button', { name: 'Upload from library' }).click();
    await page.getByRole('checkbox', { name: /ASN\.1 library manual/ }).check();
    await page.getByRole('button', { name: 'Upload 1 PDF' }).click();
    await page.getByText('1 of 1 ready').waitFor({ timeout: 20_000 });
    assert.equal(desktop.callsOf('vault_upload_pdf').length, 1);
    const puts = await storage();
    assert.equal(puts.length, 1);
    assert.equal(puts[0].body_sha256, sha256(bytes));
    assert.ok(!puts[0].headers.some(([k]) => k.toLowerCase() === 'origin'), 'the page itself sent no PUT');
  });

  test("the browser's Back in the middle of the set-up, then Forward, finds the file, title and question as they were", async (t) => {
    const session = await openFor(t, { mode: 'browser', path: '/billing' });
    const { page, errors } = session;
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.getByRole('link', { name: 'Folvendrix home' }).click();
    await page.getByRole('button', { name: 'New task' }).first().click();
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Abstract screening/ }).click();
    await page.getByTestId('citation-input').waitFor({ state: 'attached' });
    const wizard = page.locator('[data-pane="screening"]');
    const records = ris([
      { title: 'Aspirin after stroke', abstract: 'A trial.', year: 2019 },
      { title: 'Statins in the elderly', abstract: 'A cohort.', year: 2020 },
    ]);
    await page.getByTestId('citation-input').setInputFiles([{ name: 'kept.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(records) }]);
    await page.getByText('2 records ready').waitFor();
    await page.getByRole('button', { name: 'Confirm and continue' }).click();
    await wizard.getByLabel('Project title').fill('Statins after seventy');
    await wizard.getByLabel('Research Question').fill('Do statins help the elderly?');
    await page.goBack();
    await until(async () => new URL(page.url()).pathname === '/billing', 'Back did not leave the workspace');
    await page.goForward();
    await wizard.getByLabel('Project title').waitFor();
    assert.equal(await wizard.getByLabel('Project title').inputValue(), 'Statins after seventy');
    assert.equal(await wizard.getByLabel('Research Question').inputValue(), 'Do statins help the elderly?');
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    await page.getByText('2 records ready').waitFor();
    assert.deepEqual(errors.map(String), []);
  });
});
