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
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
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
  buffer: makePdf([`${stem}. Methods: adults with type 2 diabetes were followed for two years.`, 'Results: eGFR decline was slower with treatment.'], { title: stem }),
}));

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
});
