// The run log room of the built app against the stand-ins: a full-text project's flow diagram
// corrected and saved as SVG and PNG (checked by xmllint and rsvg-convert), a comment posted,
// a PDF's reasoning quoted and a run pinned, a ZIP of its PDFs downloaded, and in the desktop a
// patient-data ZIP handed to the desktop's save under the neutral name.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { latestAccessToken, signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const FULL_TEXT = '3f2a9c1e-0000-4000-8000-000000000002';
const TITLE = 'Sleep spindles and memory consolidation';
const shots = process.env.E2E_SCREENSHOTS;

/** Signs in, then opens the project inside the app (no reload right after sign-in). */
async function openProject(t, mode = 'browser') {
  const session = await openFor(t, { mode, path: '/workspace' });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  await session.page.locator('[data-pane="dashboard"]').waitFor();
  await session.page.evaluate((url) => {
    window.history.pushState({}, '', url);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, `/workspace?tab=results&kind=full-text&job=${FULL_TEXT}`);
  const view = session.page.locator('[data-results-view="full-text"]');
  await view.getByRole('heading', { level: 1, name: TITLE }).waitFor();
  return { ...session, view };
}

const pngSize = (bytes) => [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];

/** The top-left pixel of a PNG: whatever the first row's filter, its first pixel is stored as is. */
function firstPixel(bytes) {
  const chunks = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  return [...raw.subarray(1, 5)];
}

describe('run log, flow diagram and full-text exports', () => {
  beforeEach(() => harness.control.reset());

  test('a box edited in the flow diagram, then SVG and PNG downloaded and checked', async (t) => {
    const { page, view, errors } = await openProject(t);
    await view.getByRole('button', { name: 'PRISMA', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'PRISMA flow diagram' });
    await dialog.locator('[data-box="not_retrieved"]').click();
    const number = dialog.getByRole('textbox', { name: 'Number' });
    await number.fill('5');
    await dialog.getByRole('button', { name: 'Figure note' }).click();
    await dialog.getByRole('textbox', { name: 'Figure note' }).fill('Searched 3 Nov 2026 \u0001 & <again>');
    await dialog.getByRole('button', { name: 'Save note' }).click();
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await dialog.locator('[data-box="not_retrieved"] text', { hasText: 'edited' }).waitFor();
    await dialog.getByRole('button', { name: 'Reset all' }).waitFor();
    if (shots) await page.screenshot({ path: `${shots}/prisma-dialog.png`, fullPage: true });

    const dir = mkdtempSync(join(tmpdir(), 'prisma-e2e-'));
    const [svgDownload] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download SVG' }).click()]);
    assert.equal(svgDownload.suggestedFilename(), 'prisma-flow-diagram.svg');
    const svg = readFileSync(await svgDownload.path(), 'utf8');
    assert.match(svg, /edited to 5 \(calculated 63\)/);
    assert.match(svg, /Searched 3 Nov 2026 &amp; &lt;again&gt;/, 'the note is escaped and its control character dropped');
    const svgPath = join(dir, 'figure.svg');
    writeFileSync(svgPath, svg);
    execFileSync('xmllint', ['--noout', svgPath]);
    execFileSync('rsvg-convert', ['-o', join(dir, 'figure.png'), svgPath]);
    const rendered = pngSize(readFileSync(join(dir, 'figure.png')));
    assert.equal(rendered[0], 780);

    const [pngDownload] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download PNG' }).click()]);
    assert.equal(pngDownload.suggestedFilename(), 'prisma-flow-diagram.png');
    const png = readFileSync(await pngDownload.path());
    assert.deepEqual(pngSize(png), [2340, rendered[1] * 3]);
    assert.deepEqual(firstPixel(png), [255, 255, 255, 255], 'drawn on white');
    assert.deepEqual(errors.map(String), []);
  });

  test('a stored note with U+0001, U+FFFF and a lone surrogate still gives a valid SVG and a PNG', async (t) => {
    await harness.control.call('POST', 'run-log/prisma-note', { job_id: FULL_TEXT, notes: 'odd \u0001 bytes \uFFFF and \uD800 here' });
    const { page, view } = await openProject(t);
    await view.getByRole('button', { name: 'PRISMA', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'PRISMA flow diagram' });
    await dialog.locator('[data-box]').first().waitFor();
    const [svgDownload] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download SVG' }).click()]);
    const dir = mkdtempSync(join(tmpdir(), 'prisma-odd-'));
    const svgPath = join(dir, 'odd.svg');
    writeFileSync(svgPath, readFileSync(await svgDownload.path()));
    assert.match(readFileSync(svgPath, 'utf8'), /odd  ?bytes  ?and  ?here/);
    execFileSync('xmllint', ['--noout', svgPath]);
    execFileSync('rsvg-convert', ['-o', join(dir, 'odd.png'), svgPath]);
    const [pngDownload] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download PNG' }).click()]);
    assert.equal(pngSize(readFileSync(await pngDownload.path()))[0], 2340);
    assert.equal(await page.getByText('Export failed').count(), 0);
  });

  test('a forged flow-diagram save by a commenter and a PDF delete by an editor are refused', async (t) => {
    const { page } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const token = await latestAccessToken();
    const forged = (method, path, body) =>
      fetch(`${harness.standins.api}api/v1/${path}`, {
        method,
        headers: { Authorization: `Bearer ${token}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
        body: body ? JSON.stringify(body) : undefined,
      }).then((r) => r.status);
    assert.equal(await forged('PUT', 'jobs/3f2a9c1e-0000-4000-8000-000000000023/prisma', { overrides: {}, extra_reasons: {}, notes: 'x' }), 403);
    assert.equal(await forged('DELETE', 'jobs/3f2a9c1e-0000-4000-8000-000000000022/pdfs'), 403);
    assert.equal(await forged('GET', `jobs/${FULL_TEXT}/prisma`), 200);
  });

  test('a saved run of an abstract screening opens into its decisions and exports them', async (t) => {
    const session = await openFor(t, { mode: 'browser', path: '/workspace' });
    const { page } = session;
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.locator('[data-pane="dashboard"]').waitFor();
    await page.evaluate((url) => {
      window.history.pushState({}, '', url);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, '/workspace?tab=results&job=3f2a9c1e-0000-4000-8000-000000000014');
    const view = page.locator('[data-results-view="screening"]');
    await view.getByRole('tab', { name: /Run log/ }).click();
    const runs = view.locator('[data-prior-runs]');
    await runs.getByText('Previous run', { exact: true }).click();
    await runs.getByText('118 records · click any row to expand').waitFor();
    await runs.getByRole('radiogroup', { name: 'Which decisions' }).getByText('Excluded (89)').click();
    await runs.getByText('89 records · click any row to expand').waitFor();
    if (shots) await page.screenshot({ path: `${shots}/prior-runs.png`, fullPage: true });
    const [download] = await Promise.all([page.waitForEvent('download'), runs.getByRole('button', { name: 'Export excluded' }).click()]);
    const lines = readFileSync(await download.path(), 'utf8').trim().split(/\r?\n/);
    assert.equal(lines.length, 90, 'a header and 89 excluded records');
  });

  test('a comment posted, a PDF quoted into the log and a run pinned', async (t) => {
    const { page, view } = await openProject(t);
    await view.getByRole('tab', { name: /Run log/ }).click();
    const log = view.locator('[data-run-log]');
    await log.getByRole('textbox', { name: 'Comment' }).fill('Two protocols were excluded; worth a look.');
    await log.getByRole('button', { name: 'Post' }).click();
    await log.getByText('Two protocols were excluded; worth a look.').waitFor();

    await view.getByRole('tab', { name: /PDFs/ }).click();
    await view.getByRole('button', { name: 'Quote' }).first().click();
    await log.locator('[data-composer] [data-quote-card]').waitFor();
    await log.getByRole('textbox', { name: 'Comment' }).fill('This one is clearly in.');
    await log.getByRole('textbox', { name: 'Comment' }).press('Control+Enter');
    await log.locator('[data-section="run-1"] [data-quote-card]').waitFor();
    // The live echo of the comment can show before the post's own answer clears the composer.
    await log.locator('[data-composer] [data-quote-card]').waitFor({ state: 'detached' });
    assert.equal(await log.locator('[data-composer] [data-quote-card]').count(), 0, 'the quote is cleared');

    await log.locator('[data-section="run-1"]').getByRole('button', { name: 'Pin this run' }).click();
    await page.getByText('Run 1 is now the run this project goes with.').waitFor();
    await log.getByText('run 1 pinned', { exact: false }).waitFor();
    if (shots) await page.screenshot({ path: `${shots}/run-log.png`, fullPage: true });
    const pins = (await harness.control.requests({ server: 'api', path: `/api/v1/jobs/${FULL_TEXT}/pin`, method: 'POST' })).requests;
    assert.equal(pins.length, 1);
  });

  test('a ZIP of the stored PDFs is built and downloaded from its storage link', async (t) => {
    const { page, view } = await openProject(t);
    if (shots) await page.screenshot({ path: `${shots}/full-text-results.png`, fullPage: true });
    const bar = view.locator('[data-full-text-export]');
    await bar.getByRole('radiogroup', { name: 'Export format' }).getByText('Original PDFs (.zip)').click();
    const [download] = await Promise.all([page.waitForEvent('download'), bar.getByRole('button', { name: /^Included/ }).click()]);
    assert.match(download.suggestedFilename(), /-include-pdfs\.zip$/);
    const bytes = readFileSync(await download.path());
    assert.equal(bytes.readUInt32LE(0), 0x04034b50, 'a ZIP file');
    const polls = (await harness.control.requests({ server: 'api', method: 'GET' })).requests.filter((r) => r.path.includes('/full_text_exports/'));
    assert.ok(polls.length >= 2, 'the page asked after the ZIP until it was ready');
  });

  test('in the desktop a patient-data ZIP reaches the desktop save under the neutral name', async (t) => {
    await harness.control.seed({ account: { organization_phi_enabled: true, organization_name: 'Northwind Health' } });
    await harness.control.call('POST', 'run-log/documents', { job_id: FULL_TEXT, documents: 40, included: 12, stored_included: 12, contains_phi: true });
    const { page, view, desktop } = await openProject(t, 'desktop');
    const bar = view.locator('[data-full-text-export]');
    await bar.getByRole('radiogroup', { name: 'Export format' }).getByText('Original PDFs (.zip)').click();
    await bar.getByRole('button', { name: 'Included (12)' }).click();
    await page.getByRole('dialog', { name: 'Download file' }).getByRole('button', { name: 'Download' }).click();
    const end = Date.now() + 15_000;
    while (desktop.callsOf('desktop_save_download').length === 0 && Date.now() < end) await page.waitForTimeout(100);
    const [saved] = desktop.saved;
    assert.ok(saved, 'the desktop saved a file');
    assert.match(saved.path, /\/folvendrix-export-\d{4}-\d{2}-\d{2}\.zip$/);
    assert.equal(Buffer.from(saved.bytes).readUInt32LE(0), 0x04034b50);
  });
});
