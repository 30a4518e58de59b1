// The case queues of the seeded drug-safety check in the built app against the stand-in: a case
// opened from the table, stepped through with J and K, decided, and left with Escape, its quote
// boxed in the article's PDF and in a real one; a cancelled patient-data export downloads
// nothing; a held older list never replaces the newer one; a PDF claimed as a page opens as a PDF.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const SHOTS = process.env.E2E_SHOTS ?? '/tmp';
const JOB = '3f2a9c1e-0000-4000-8000-000000000010';

async function signedIn(t) {
  const opened = await openFor(t, { mode: 'browser', path: '/workspace' });
  await signInFromGate(opened.page);
  await waitForSignedIn(opened.page);
  return opened;
}

/** The boxes of the viewer's quote layer lie on its page's canvas. */
async function assertBoxedOnCanvas(page) {
  const viewer = page.locator('aside[aria-label="Source article"]').getByTestId('evidence-viewer');
  const canvas = viewer.locator('canvas');
  const box = viewer.locator('.xr-hl__quote').first();
  await box.waitFor();
  const [b, c] = [await box.boundingBox(), await canvas.boundingBox()];
  assert.ok(b && c && b.width > 20 && b.x >= c.x && b.y >= c.y && b.x + b.width <= c.x + c.width && b.y + b.height <= c.y + c.height, JSON.stringify({ b, c }));
}

async function openCheck(page) {
  await page.evaluate((url) => {
    window.history.pushState({}, '', url);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, `/workspace?tab=results&job=${JOB}&kind=pv`);
  await page.getByRole('tablist', { name: 'Case queues' }).waitFor();
}

describe('the case queues', () => {
  beforeEach(async () => {
    await harness.control.reset();
    await harness.control.call('POST', 'pv/cases_reset', {});
  });

  test('a case opens from the table, steps with J and K, takes a decision and closes with Escape', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await openCheck(page);
    await page.locator('.pv-queues__table tbody tr').first().waitFor();
    await page.screenshot({ path: `${SHOTS}/pv-queues.png`, fullPage: true });

    const rows = page.locator('.pv-queues__table tbody tr');
    const ids = await rows.evaluateAll((trs) => trs.map((tr) => tr.getAttribute('data-patient')));
    const before = await page.evaluate(() => history.length);
    await rows.first().click();
    await page.getByText(`Case 1 of ${ids.length}`).waitFor();
    assert.equal(await page.evaluate(() => history.length), before + 1);
    assert.equal(new URL(page.url()).searchParams.get('patient'), ids[0]);
    // The source pane holds the PDF viewer's canvas for the article, the service's box on it.
    await page.locator('aside[aria-label="Source article"] canvas').first().waitFor();
    await page.getByTestId('viewer-page').filter({ hasText: 'Page 1 / 2' }).waitFor();
    await assertBoxedOnCanvas(page);
    await page.screenshot({ path: `${SHOTS}/pv-case.png`, fullPage: true });
    // An event's quote has no box from the service: the page's text finds it.
    const event = page.getByRole('button', { name: /^Show the quote for / }).first();
    await event.click();
    await page.locator('.xr-hl__quote--found').first().waitFor();
    await assertBoxedOnCanvas(page);

    await page.keyboard.press('j');
    await page.getByText(`Case 2 of ${ids.length}`).waitFor();
    await page.keyboard.press('k');
    await page.getByText(`Case 1 of ${ids.length}`).waitFor();

    const saved = page.waitForResponse((r) => r.url().includes(`/pv/patients/${ids[0]}/review`) && r.request().method() === 'PATCH');
    await page.getByRole('group', { name: 'Decision' }).getByRole('button', { name: 'Needs follow-up' }).click();
    assert.deepEqual((await saved).request().postDataJSON(), { status: 'follow_up', note: '' });
    await page.getByText(`Case 2 of ${ids.length}`).waitFor();
    assert.equal(new URL(page.url()).searchParams.get('patient'), ids[1]);

    await page.keyboard.press('Escape');
    await page.locator('.pv-queues__table').waitFor();
    assert.equal(new URL(page.url()).searchParams.get('patient'), null);
    const { reviews } = await harness.control.call('GET', 'pv/reviews');
    assert.deepEqual(reviews.map((r) => [r.patient_id, r.status]), [[ids[0], 'follow_up']]);
    assert.deepEqual(errors.map(String), []);
  });

  test('a quote is boxed in a real PDF the service answers for the article', async (t) => {
    await harness.control.call('POST', 'pv/article_pdf', { base64: readFileSync(REAL_PDFS[1]).toString('base64') });
    const { page, errors } = await signedIn(t);
    await openCheck(page);
    await page.locator('.pv-queues__table tbody tr').first().click();
    await page.getByTestId('viewer-page').filter({ hasText: /Page 1 \/ (?!2$)\d+/ }).waitFor();
    await assertBoxedOnCanvas(page);
    await page.screenshot({ path: `${SHOTS}/pv-case-real-pdf.png`, fullPage: true });
    assert.deepEqual(errors.map(String), []);
  });

  test('Export CSV on a check with patient data, cancelled, downloads nothing', async (t) => {
    await harness.control.call('POST', 'pv/contains_phi', { job_id: JOB, value: true });
    const { page, errors } = await signedIn(t);
    const asked = [];
    page.on('request', (r) => r.url().includes('/export.csv') && asked.push(r.url()));
    let downloads = 0;
    page.on('download', () => (downloads += 1));
    await openCheck(page);
    await page.getByRole('button', { name: 'Export CSV' }).click();
    const dialog = page.getByRole('dialog', { name: 'Download file' });
    await dialog.getByText('This file contains patient data. Store it somewhere secure.').waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    // A download, had one started, would have asked the service first.
    await page.getByRole('button', { name: 'Download report' }).waitFor();
    assert.deepEqual(asked, []);
    assert.equal(downloads, 0);
    assert.deepEqual(errors.map(String), []);
  });

  test('a held answer for an older search never replaces the newer list', async (t) => {
    await harness.control.call('POST', 'pv/delay', { path: '/patients', query: 'q=pancreatitis', ms: 1500 });
    const { page, errors } = await signedIn(t);
    await openCheck(page);
    const rows = page.locator('.pv-queues__table tbody tr');
    await rows.first().waitFor();
    const all = await rows.count();
    const held = page.waitForResponse((r) => r.url().includes('q=pancreatitis'));
    await page.getByRole('textbox', { name: 'Search cases' }).fill('pancreatitis');
    await page.waitForRequest((r) => r.url().includes('q=pancreatitis'));
    await page.getByRole('button', { name: 'Clear Search: pancreatitis' }).click();
    await held;
    // Give the held answer a turn to land before counting.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    assert.equal(await rows.count(), all);
    assert.equal(await page.getByRole('textbox', { name: 'Search cases' }).inputValue(), '');
    assert.deepEqual(errors.map(String), []);
  });

  test('a PDF the service calls text/html still opens as a PDF', async (t) => {
    await harness.control.call('POST', 'pv/pdf_type', { type: 'text/html' });
    const { page, errors } = await signedIn(t);
    await page.addInitScript(() => {
      const make = URL.createObjectURL.bind(URL);
      window.__objectTypes = [];
      URL.createObjectURL = (blob) => (window.__objectTypes.push(blob.type), make(blob));
    });
    await page.evaluate(() => {
      const make = URL.createObjectURL.bind(URL);
      window.__objectTypes = [];
      URL.createObjectURL = (blob) => (window.__objectTypes.push(blob.type), make(blob));
    });
    await openCheck(page);
    await page.getByRole('button', { name: 'No adverse event' }).click();
    const drawer = page.getByRole('dialog', { name: 'Papers with no adverse event' });
    await drawer.getByRole('button', { expanded: false }).first().click();
    await drawer.getByRole('button', { name: 'Show the text we read' }).click();
    const opened = page.context().waitForEvent('page');
    await page.getByRole('button', { name: 'Open the PDF' }).click();
    const tab = await opened;
    await page.waitForFunction(() => window.__objectTypes.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__objectTypes), ['application/pdf']);
    await tab.waitForURL(/^blob:/);
    await page.screenshot({ path: `${SHOTS}/pv-no-event.png`, fullPage: true });
    assert.deepEqual(errors.map(String), []);
  });

  test('with nothing to review it opens on Reportable, unless the URL names a queue', async (t) => {
    await harness.control.call('POST', 'pv/cases', { job_id: JOB, count: 30, queue: 'to_report' });
    const { page, errors } = await signedIn(t);
    const queues = [];
    page.on('request', (r) => r.url().includes('/patients?') && queues.push(new URL(r.url()).searchParams.get('queue')));
    await openCheck(page);
    await page.getByRole('tab', { name: /^Reportable/, selected: true }).waitFor();
    await page.locator('.pv-queues__table tbody tr').first().waitFor();
    assert.deepEqual(queues, ['to_report']);
    await page.evaluate((url) => {
      window.history.pushState({}, '', url);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, `/workspace?tab=results&job=${JOB}&kind=pv&queue=not_reportable`);
    await page.getByRole('tab', { name: /^Not a case/, selected: true }).waitFor();
    await page.getByText('Nothing is in Not a case.').waitFor();
    assert.equal(queues.at(-1), 'not_reportable');
    assert.deepEqual(errors.map(String), []);
  });

  test('a search typed quickly reaches the stand-in once, after the pause', async (t) => {
    const { page, errors } = await signedIn(t);
    const searches = [];
    page.on('request', (r) => r.url().includes('/patients?') && searches.push(new URL(r.url()).searchParams.get('q')));
    await openCheck(page);
    await page.locator('.pv-queues__table tbody tr').first().waitFor();
    await page.getByRole('textbox', { name: 'Search cases' }).pressSequentially('anaphylaxis');
    await page.getByRole('button', { name: 'Clear Search: anaphylaxis' }).waitFor();
    await page.locator('.pv-queues__table tbody tr').first().waitFor();
    assert.deepEqual(searches.filter(Boolean), ['anaphylaxis']);
    const terms = await page.locator('.pv-queues__table tbody tr td:nth-child(2)').allTextContents();
    assert.ok(terms.length > 0 && terms.every((text) => /Anaphylaxis/.test(text)), JSON.stringify(terms));
    assert.deepEqual(errors.map(String), []);
  });

  test("the overview's labels and map filter the table", async (t) => {
    const { page, errors } = await signedIn(t);
    await openCheck(page);
    await page.locator('.pv-queues__table tbody tr').first().waitFor();
    await page.getByText('Project overview').click();
    const byLabel = page.waitForRequest((r) => r.url().includes('/patients?') && r.url().includes('label=pregnancy_exposure'));
    await page.getByRole('button', { name: /Exposure in pregnancy/ }).click();
    await page.getByRole('button', { name: 'Clear Exposure in pregnancy' }).waitFor();
    await byLabel;
    await page.waitForFunction(() => window.scrollY === 0);
    const byCountry = page.waitForRequest((r) => r.url().includes('/patients?') && r.url().includes('country=United+States'));
    await page.getByRole('button', { name: /^United States: \d+ patients$/ }).click();
    await page.getByRole('button', { name: 'Clear Country: United States' }).waitFor();
    const last = new URL((await byCountry).url()).searchParams;
    assert.deepEqual([last.get('label'), last.get('country')], ['pregnancy_exposure', 'United States']);
    assert.deepEqual(errors.map(String), []);
  });

  test('a note blurred and a decision clicked right after reach the stand-in in that order', async (t) => {
    await harness.control.call('POST', 'pv/delay', { path: '/review', ms: 1200, times: 1 });
    const { page, errors } = await signedIn(t);
    await openCheck(page);
    const rows = page.locator('.pv-queues__table tbody tr');
    await rows.first().waitFor();
    const id = await rows.first().getAttribute('data-patient');
    await rows.first().click();
    const note = page.getByRole('textbox', { name: 'Note' });
    await note.fill('Reporter is the treating physician.');
    // Clicking the decision takes the focus from the note first: the slow note save, then the decision.
    await page.getByRole('group', { name: 'Decision' }).getByRole('button', { name: 'Not a case' }).click();
    await page.waitForFunction((patient) => new URL(location.href).searchParams.get('patient') !== patient, id);
    const { reviews } = await harness.control.call('GET', 'pv/reviews');
    assert.deepEqual(
      reviews.map((r) => [r.patient_id, r.status, r.note]),
      [
        [id, 'todo', 'Reporter is the treating physician.'],
        [id, 'not_case', 'Reporter is the treating physician.'],
      ],
    );
    assert.deepEqual(errors.map(String), []);
  });
});
