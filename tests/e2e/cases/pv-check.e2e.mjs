// A drug-safety check set up in the built app against the stand-ins: real PDFs, a .docx and a
// .txt through the three steps, the start request, the check page followed live to its end, and
// a refused start that keeps the review.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until as untilWithin } from '../lib/until.mjs';

const SHOTS = process.env.E2E_SHOTS ?? '/tmp';
const pdfinfoPages = (file) => Number(/^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);

/** A small Word document: the package parts a word processor needs, zipped. */
function docx(text) {
  const dir = mkdtempSync(join(tmpdir(), 'pv-docx-'));
  try {
    mkdirSync(join(dir, '_rels'));
    mkdirSync(join(dir, 'word'));
    writeFileSync(
      join(dir, '[Content_Types].xml'),
      '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    );
    writeFileSync(
      join(dir, '_rels', '.rels'),
      '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    );
    writeFileSync(
      join(dir, 'word', 'document.xml'),
      `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>${text}</w:t></w:r></w:p></w:body></w:document>`,
    );
    execFileSync('zip', ['-q', '-r', 'case.docx', '[Content_Types].xml', '_rels', 'word'], { cwd: dir });
    return readFileSync(join(dir, 'case.docx'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const until = (condition, what, timeout = 20_000) => untilWithin(condition, what, timeout);

const FILES = () => [
  ...REAL_PDFS.map((file) => ({ name: basename(file), mimeType: 'application/pdf', buffer: readFileSync(file) })),
  { name: 'Case report.docx', mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', buffer: docx('A 54-year-old woman on adalimumab developed hepatitis.') },
  { name: 'letter.txt', mimeType: 'text/plain', buffer: Buffer.from('Letter: a man on adalimumab was admitted with pneumonia.\n') },
];

async function toReview(page) {
  await page.getByRole('button', { name: 'New task' }).first().click();
  await page.locator('[data-pane="screening"]:not([class*="--enter"])').waitFor();
  await page.getByRole('button', { name: /Drug safety/ }).click();
  await page.getByRole('button', { name: /Check papers/ }).click();
  await page.getByRole('heading', { name: 'Check papers for adverse events' }).waitFor();
  await page.getByRole('textbox', { name: /Target drug/ }).fill('Adalimumab');
  await page.getByTestId('pdf-input').setInputFiles(FILES());
  const next = page.getByRole('button', { name: 'Confirm and continue' });
  await until(async () => (await page.getByTestId('pdf-row').count()) === 4 && (await next.isEnabled()), 'the papers never finished uploading');
  await page.screenshot({ path: `${SHOTS}/pv-papers.png`, fullPage: true });
  await next.click();
  await page.getByRole('heading', { name: 'Set your criteria' }).waitFor();
  await page.getByText('We hold dated EU and US labels for Adalimumab.').waitFor();
  await page.getByRole('button', { name: 'View', exact: true }).click();
  const drawer = page.getByRole('dialog', { name: 'Standard criteria' });
  await drawer.getByText('Minimum case criteria (4)').click();
  await drawer.getByText('Identifiable reporter').waitFor();
  await page.screenshot({ path: `${SHOTS}/pv-standard.png` });
  await page.keyboard.press('Escape');
  await drawer.waitFor({ state: 'hidden' });
  await page.locator('.pv-line').filter({ hasText: 'Case policies' }).getByRole('button', { name: 'Change' }).click();
  await page.getByRole('radiogroup', { name: 'When the article is silent' }).getByRole('radio', { name: /^No/ }).click();
  await page.locator('.pv-line').filter({ hasText: 'Case policies' }).getByText('No', { exact: true }).waitFor();
  await page.locator('.pv-policies').screenshot({ path: `${SHOTS}/pv-policies.png` });
  await page.getByRole('radiogroup', { name: 'When the article is silent' }).getByRole('radio', { name: /^Unknown/ }).click();
  await page.getByRole('button', { name: 'Add a rule' }).click();
  await page.getByRole('textbox', { name: 'Rule' }).fill('  Any   pregnancy    exposure ');
  await page.screenshot({ path: `${SHOTS}/pv-criteria.png`, fullPage: true });
  await next.click();
  await page.getByRole('heading', { name: 'Review and start' }).waitFor();
}

describe('a drug-safety check', () => {
  beforeEach(async () => {
    await harness.control.reset();
    await harness.control.call('POST', 'storage/reset', {});
    await harness.control.call('POST', 'pv/reset', {});
    // The check is charged as the page prices it: 4 credits a page of these real PDFs.
    await harness.control.seed({ account: { credits_remaining: 5000 } });
    // The check is moved on by the stage controls, so each stage can be looked at.
    await harness.control.holdJobs();
  });

  test('real PDFs, a .docx and a .txt go through the three steps, start, and the page follows the check live', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await toReview(page);
    const pages = REAL_PDFS.map(pdfinfoPages).reduce((a, b) => a + b, 0);
    await page.getByText(`4 papers · ${pages} pages`).waitFor();
    await page.getByText(`${(pages * 4).toLocaleString('en-US')} credits`).waitFor();
    await page.screenshot({ path: `${SHOTS}/pv-review.png`, fullPage: true });

    const historyBefore = await page.evaluate(() => history.length);
    const answered = page.waitForResponse((r) => r.url().endsWith('/api/v1/pv/jobs') && r.request().method() === 'POST');
    await page.getByRole('button', { name: 'Start check' }).click();
    const response = await answered;
    const body = response.request().postDataJSON();
    const jobId = (await response.json()).job_id;
    assert.equal(body.drug, 'Adalimumab');
    assert.equal(body.title, 'Adalimumab safety check');
    assert.ok(!('contains_phi' in body));
    // The uploaded ids in list order: the PDFs as dropped, then the text documents.
    const { jobs } = await harness.control.call('GET', 'pv/jobs');
    assert.deepEqual(jobs.map((j) => j.job_id), [jobId]);
    assert.deepEqual(jobs[0].filenames, FILES().map((f) => f.name));
    const uploaded = (await harness.control.call('GET', 'storage/uploads')).uploads.map((u) => u.document_id);
    assert.equal(body.document_ids.length, 4);
    for (const id of body.document_ids) assert.ok(uploaded.includes(id), id);
    assert.deepEqual(body.settings, {
      markets: ['EU', 'US'],
      custom_checks: [{ name: 'Any pregnancy exposure', kind: 'question', level: 'patient', text: 'Any   pregnancy    exposure', action: 'interest' }],
    });

    await page.getByTestId('pv-check').waitFor();
    const url = new URL(page.url());
    assert.deepEqual([url.searchParams.get('tab'), url.searchParams.get('job'), url.searchParams.get('kind')], ['results', jobId, 'pv']);
    assert.equal(await page.evaluate(() => history.length), historyBefore);
    await page.getByText('Waiting to start').waitFor();

    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    await harness.control.call('POST', 'pv/stage', { job_id: jobId, stage: 'extracting', n_done: 3, n_articles: 10 });
    await page.getByText('Reading each patient · 3 of 10 articles').waitFor();
    await page.screenshot({ path: `${SHOTS}/pv-running.png`, fullPage: true });
    await harness.control.call('POST', 'pv/complete', { job_id: jobId });
    await page.getByTestId('pv-check-complete').waitFor();
    await page.getByRole('heading', { name: 'Adalimumab safety check' }).waitFor();
    await page.screenshot({ path: `${SHOTS}/pv-complete.png`, fullPage: true });
    assert.deepEqual(errors, []);
  });

  test('a refused start toasts under "Pharmacovigilance" and keeps the review', async (t) => {
    const { page } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await toReview(page);
    await harness.control.inject({ method: 'POST', path: '/api/v1/pv/jobs', status: 402, body: { detail: 'Not enough credits for this check.' } });
    await page.getByRole('button', { name: 'Start check' }).click();
    await page.getByText('Not enough credits for this check.').waitFor();
    await page.getByText('Pharmacovigilance').first().waitFor();
    await page.getByRole('heading', { name: 'Review and start' }).waitFor();
    assert.ok(await page.getByRole('button', { name: 'Start check' }).isEnabled());
    assert.equal(new URL(page.url()).searchParams.get('job'), null);
  });
});
