// Work submitted through the pages comes back about itself, past the first screening: a
// full-text screening's flow diagram gives its own criteria as the reasons for excluded reports;
// an extraction names its papers by the uploaded files and shows the uploaded PDF as evidence;
// the credits agree in the header, billing and the organisation console after each charge; and
// work over the balance is refused with the service's reason. Every record is made here.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { beforeEach, describe, test } from 'node:test';

import { makePdf } from '../../../standin/lib/pdf.mjs';
import { harness, openFor } from '../lib/harness.mjs';
import { latestAccessToken, signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const shots = process.env.E2E_SHOTS;
const SIZES = [
  [1280, 850],
  [1024, 700],
];

/** Screenshots of the page at both window sizes, when asked for. */
async function shoot(page, name) {
  if (!shots) return;
  const before = page.viewportSize();
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: `${shots}/${name}-${width}x${height}.png` });
  }
  if (before) await page.setViewportSize(before);
}

const CRITERIA = {
  title: 'SGLT2 inhibitors and kidney decline',
  question: 'Do SGLT2 inhibitors slow kidney decline in adults with type 2 diabetes?',
  inclusion: ['Adults with type 2 diabetes', 'Reports cardiovascular or kidney outcomes'],
  exclusion: ['Animal studies', 'Paediatric populations'],
};

// File names that meet or miss those criteria, each a small real PDF.
const PDFS = [
  'Tanaka 2020 empagliflozin diabetes kidney',
  'Rossi 2019 dapagliflozin animal model',
  'Okoye 2021 paediatric canagliflozin diabetes kidney',
  'Berg 2018 metformin adherence survey',
  'Ahmed 2022 diabetes cardiovascular trial',
  'Lund 2017 insulin pump usability in diabetes',
].map((stem) => ({
  name: `${stem}.pdf`,
  mimeType: 'application/pdf',
  buffer: makePdf([`${stem}.\nMethods: adults with type 2 diabetes were followed for two years.`, 'Results: eGFR decline was slower with treatment.'], { title: stem }),
}));

/** The service called as the page would, with the signed-in user's token. */
async function service(method, path, body) {
  const token = await latestAccessToken();
  const res = await fetch(`${harness.standins.api}api/v1/${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const value = await res.json();
  assert.ok(res.ok, `${method} ${path}: ${res.status} ${JSON.stringify(value)}`);
  return value;
}

/** PDFs uploaded to storage and confirmed through `route` ("full_text/uploads" or "pv/uploads"). */
async function uploaded(route, files) {
  const { uploads } = await service('POST', route, { files: files.map((f) => ({ filename: f.name, size_bytes: f.buffer.length })) });
  for (const [i, u] of uploads.entries()) {
    const put = await fetch(u.upload_url, { method: 'PUT', headers: u.headers, body: files[i].buffer });
    assert.equal(put.status, 200);
  }
  const ids = uploads.map((u) => u.document_id);
  await service('POST', `${route}/confirm`, { document_ids: ids, page_counts: Object.fromEntries(ids.map((id) => [id, 2])) });
  return ids;
}

function ris(n) {
  return Array.from({ length: n }, (_, i) =>
    ['TY  - JOUR', `TI  - Empagliflozin and eGFR in type 2 diabetes, cohort ${i + 1}`, `AB  - Adults with type 2 diabetes followed for kidney outcomes, site ${i + 1}.`, 'PY  - 2022', 'ER  - '].join('\n'),
  ).join('\n');
}

async function signedIn(t, path = '/workspace') {
  const session = await openFor(t, { mode: 'browser', path });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  return session;
}

async function addCriterion(page, list, text) {
  const field = page.getByLabel(`Add ${list.toLowerCase()}`);
  await field.fill(text);
  await field.press('Enter');
}

/** Fills the criteria step of the screening wizard and submits, answering the response. */
async function submitScreening(page) {
  const next = page.getByRole('button', { name: 'Confirm and continue' });
  await page.getByLabel('Project title').fill(CRITERIA.title);
  await page.getByLabel('Research Question', { exact: true }).fill(CRITERIA.question);
  for (const c of CRITERIA.inclusion) await addCriterion(page, 'Inclusion Criteria', c);
  for (const c of CRITERIA.exclusion) await addCriterion(page, 'Exclusion Criteria', c);
  await next.click();
  await page.getByRole('button', { name: 'Submit screening' }).click();
  const answered = page.waitForResponse((r) => /\/process_(abstracts|full_texts)$/.test(r.url()) && r.request().method() === 'POST');
  await page.getByRole('dialog', { name: 'Submit screening?' }).getByRole('button', { name: 'Submit' }).click();
  return answered;
}

async function uploadPdfs(page) {
  await page.getByRole('button', { name: 'New task' }).first().click();
  await page.getByRole('button', { name: /Systematic review/ }).click();
  await page.getByRole('button', { name: /Full-text screening/ }).click();
  await page.getByTestId('pdf-input').setInputFiles(PDFS);
  const next = page.getByRole('button', { name: 'Confirm and continue' });
  await until(async () => next.isEnabled(), 'the PDFs were never confirmed', 30_000);
  await next.click();
}

describe('submitted work past the first screening', () => {
  beforeEach(() => harness.control.reset());

  test("a full-text screening's flow diagram gives its own criteria as the reasons, adding up", async (t) => {
    const { page, errors } = await signedIn(t);
    await uploadPdfs(page);
    const response = await submitScreening(page);
    assert.equal(response.status(), 200);
    await page.getByRole('heading', { name: 'Screening Submitted' }).waitFor();
    await page.getByRole('button', { name: 'Go to Projects' }).click();

    const row = page.locator('.dashboard-project').filter({ hasText: CRITERIA.title });
    await row.getByText('Done').waitFor({ timeout: 120_000 });
    await row.getByRole('button', { name: 'Open results' }).click();
    const view = page.locator('[data-results-view="full-text"]');
    await view.getByRole('heading', { level: 1, name: CRITERIA.title }).waitFor();
    await view.getByRole('button', { name: 'PRISMA', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'PRISMA flow diagram' });
    const excludedBox = dialog.locator('[data-box="assessed_excluded"]');
    await excludedBox.waitFor();
    // Wrapped reasons go on in lines that start with three spaces.
    const text = (await excludedBox.locator('text').allTextContents()).join('\n').replace(/\n {3}/g, ' ');
    const excluded = Number(text.match(/Reports excluded\s*\(n\s=\s(\d+)\)/)?.[1]);
    const reasons = [...text.matchAll(/•\s(.+?)\s\(n\s=\s(\d+)\)/g)].map((m) => [m[1], Number(m[2])]);
    assert.ok(excluded >= 3, text);
    assert.equal(reasons.reduce((n, [, c]) => n + c, 0), excluded, text);
    const own = new Set([...CRITERIA.exclusion, ...CRITERIA.inclusion.map((c) => `Not met: ${c}`)]);
    for (const [label] of reasons) assert.ok(own.has(label), `"${label}" is none of the project's criteria`);
    assert.ok(reasons.some(([label]) => label === 'Animal studies'), text);
    assert.ok(!/sleep/i.test(text), 'reasons of another project are shown');
    await shoot(page, 'full-text-prisma');

    const [svg] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download SVG' }).click()]);
    // The figure's words, with its wrapped lines joined again.
    const figure = readFileSync(await svg.path(), 'utf8').replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ');
    for (const [label, count] of reasons) assert.ok(figure.includes(`${label} (n = ${count})`), `${label} is not in the SVG`);
    assert.deepEqual(errors.map(String), []);
  });

  test('credits agree in the header, billing and the console after a screening, a check and an extraction', async (t) => {
    await harness.control.call('POST', 'org-admin', { fixture: 'subscription' });
    await harness.control.call('POST', 'extraction/pace', { manual: true });
    const { page, errors } = await signedIn(t, '/billing');
    const before = Number((await page.locator('[data-total-available]').textContent()).replace(/,/g, ''));

    const screening = await service('POST', 'process_abstracts', {
      review_title: CRITERIA.title,
      research_question: CRITERIA.question,
      inclusion_criteria: CRITERIA.inclusion,
      exclusion_criteria: CRITERIA.exclusion,
      titles: Array.from({ length: 60 }, (_, i) => `Dapagliflozin and albuminuria, report ${i + 1}`),
      abstracts: Array.from({ length: 60 }, (_, i) => `Adults with type 2 diabetes and kidney outcomes, report ${i + 1}.`),
    });
    const check = await service('POST', 'pv/jobs', {
      drug: 'Adalimumab',
      title: 'Adalimumab case reports',
      document_ids: await uploaded('pv/uploads', PDFS.slice(0, 1)),
      settings: { markets: ['EU'], custom_checks: [] },
    });
    const extraction = await service('POST', 'extraction', {
      document_ids: await uploaded('full_text/uploads', PDFS.slice(0, 2)),
      review_title: 'SGLT2 data',
      research_question: '',
      brief: 'Study design, country and the number of patients',
    });
    await harness.control.call('POST', 'extraction/advance', { job_id: extraction.job_id });
    const { documents } = await service('GET', `extraction/${extraction.job_id}`);
    const pilot = await service('POST', `extraction/${extraction.job_id}/pilot`, { document_ids: [documents[0].id] });
    const spent = screening.charged_credits + check.charged_credits + pilot.credits_charged;
    assert.deepEqual([screening.charged_credits, check.charged_credits], [60, 50]);
    const left = before - spent;
    const shown = left.toLocaleString('en-US');

    await page.reload();
    await until(async () => (await page.locator('[data-total-available]').textContent()) === shown, `billing never showed ${shown}`);
    const meter = page.getByRole('meter', { name: 'Credits used' });
    await until(async () => (await meter.getAttribute('aria-valuetext')) === `${(250 - left).toLocaleString('en-US')} of 250 credits used`, 'the header meter disagrees');
    await shoot(page, 'billing-after-work');

    await page.goto('/admin');
    await page.getByRole('heading', { level: 1, name: 'Northwind Health Research' }).waitFor();
    await page.locator('.console-tabs label').filter({ hasText: 'People' }).click();
    const me = page.locator('[data-member="tester@example.edu"] [data-label="Credits"]');
    await until(async () => ((await me.textContent()) ?? '').startsWith(shown), 'the console shows another balance');
    await shoot(page, 'console-people-after-work');
    assert.deepEqual(errors.map(String), []);
  });

  test('a screening over the balance is refused with the reason and the figures', async (t) => {
    const { page, errors } = await signedIn(t);
    await page.getByRole('button', { name: 'New task' }).first().click();
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Abstract screening/ }).click();
    await page.getByTestId('citation-input').setInputFiles([{ name: 'sglt2.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(ris(300)) }]);
    await page.getByText('300 records ready').waitFor();
    await page.getByRole('button', { name: 'Confirm and continue' }).click();
    const response = await submitScreening(page);
    assert.equal(response.status(), 402);
    await page.getByText('Submission failed').waitFor();
    await page.getByText('Not enough credits: this needs 300 credits and you have 180. Buy credits or upgrade to continue.').waitFor();
    await page.getByRole('dialog', { name: 'Submit screening?' }).waitFor({ state: 'hidden' });
    await shoot(page, 'screening-refused');
    // Nothing was taken, and the wizard's review still holds everything typed.
    assert.equal((await service('GET', 'user/credits')).credits_remaining, 180);
    await page.getByText(CRITERIA.question).waitFor();
    await page.getByText('Total Records: 300').waitFor();
    assert.deepEqual(errors.map(String), []);
  });

  test('an extraction names its papers by the uploaded files and shows the uploaded PDF as evidence', async (t) => {
    await harness.control.call('POST', 'extraction/pace', { manual: true });
    const advance = (jobId) => harness.control.call('POST', 'extraction/advance', { job_id: jobId });
    const papers = PDFS.slice(0, 2);
    const names = papers.map((f) => f.name.replace(/\.pdf$/, ''));
    const { page, errors } = await signedIn(t);
    await page.getByRole('button', { name: 'New task' }).first().click();
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Data extraction/ }).click();
    await page.getByTestId('pdf-input').setInputFiles(papers);
    await page.getByLabel('What is this set of papers about?').fill('SGLT2 inhibitors');
    await page.getByLabel('What should we pull out of each paper?').fill('Study design, country, number of patients and the main outcome');
    const submit = page.getByRole('button', { name: 'Draft the form for 2 PDFs' });
    await until(async () => submit.isEnabled(), 'the PDFs were never confirmed', 30_000);
    const answered = page.waitForResponse((r) => r.url().endsWith('/api/v1/extraction') && r.request().method() === 'POST');
    await submit.click();
    const jobId = (await (await answered).json()).job_id;
    await page.getByRole('button', { name: 'Confirm and Continue' }).click();
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    await advance(jobId);
    await page.getByRole('button', { name: 'Save form' }).click();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Report criteria · approved').waitFor();
    await page.getByRole('button', { name: 'Confirm and Continue' }).click();

    // The pilot lists the papers by the names of the files uploaded a step earlier.
    await page.getByRole('heading', { name: /Pilot · try the form on 2 papers/ }).waitFor();
    for (const name of names) await page.getByRole('checkbox', { name: `Include ${name} in the pilot` }).waitFor();
    assert.equal(await page.getByText(/\bPaper [0-9]\b/).count(), 0, 'a paper is named by its number');
    await page.getByRole('button', { name: /Run the pilot on 2 papers/ }).click();
    await advance(jobId);
    await advance(jobId);
    await page.getByText('quote unverified').first().waitFor();
    await page.getByText(names[1], { exact: true }).filter({ visible: true }).first().waitFor();
    await shoot(page, 'extraction-pilot-named');

    await page.getByRole('button', { name: /Skip pilot · run all 2/ }).click();
    await page.getByRole('button', { name: /^Extract all 2 papers/ }).click();
    for (let i = 0; i < 3 && (await page.getByTestId('extraction-complete').count()) === 0; i += 1) await advance(jobId);
    await page.getByTestId('extraction-complete').waitFor();

    // The report's evidence viewer opens the PDF the user uploaded, its words in the text layer.
    await page.evaluate((url) => {
      window.history.pushState({}, '', url);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, `/workspace?tab=results&job=${jobId}&kind=extraction`);
    await page.getByTestId('extraction-report').waitFor({ timeout: 20_000 });
    const layer = page.getByTestId('viewer-text-layer');
    await until(async () => /adults with type 2 diabetes were followed/.test((await layer.textContent()) ?? ''), 'the viewer never showed the uploaded PDF');
    // And the service hands out those very bytes for each paper.
    const token = await latestAccessToken();
    for (const d of (await service('GET', `extraction/${jobId}`)).documents) {
      const res = await fetch(`${harness.standins.api}api/v1/extraction/${jobId}/documents/${d.id}/pdf`, { headers: { Authorization: `Bearer ${token}` } });
      const bytes = Buffer.from(await res.arrayBuffer());
      assert.ok(papers.some((f) => f.buffer.equals(bytes)), `${d.study_key}: a PDF other than the uploaded one`);
    }
    await page.getByTestId('evidence-viewer').scrollIntoViewIfNeeded();
    await shoot(page, 'extraction-report-uploaded-pdf');

    const matrix = await (await fetch(`${harness.standins.api}api/v1/extraction/${jobId}/matrix.csv`, { headers: { Authorization: `Bearer ${token}` } })).text();
    for (const name of names) assert.ok(matrix.includes(name), `${name} is not in the matrix`);
    assert.ok(!/Value \d+ of|Paper \d/.test(matrix), 'the matrix holds made-up values');
    assert.deepEqual(errors.map(String), []);
  });
});
