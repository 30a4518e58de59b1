// Starting a screening in the built app, signed in against the stand-ins: the picker, an RIS
// file, criteria, review and one submission; then the new project followed live on Projects.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { until } from '../lib/until.mjs';

const TITLE = 'Exercise for knee osteoarthritis';

function ris(n) {
  return Array.from({ length: n }, (_, i) =>
    ['TY  - JOUR', `TI  - Knee study ${i + 1}`, `AB  - Participants did exercise ${i + 1}.`, 'PY  - 2021', 'ER  - '].join('\n'),
  ).join('\n');
}

async function addCriterion(page, list, text) {
  const field = page.getByLabel(`Add ${list.toLowerCase()}`);
  await field.fill(text);
  await field.press('Enter');
}

describe('starting a screening', () => {
  // Jobs here are held for the step control, so each state can be looked at.
  beforeEach(async () => {
    await harness.control.reset();
    await harness.control.holdJobs();
  });

  test('New task to "Screening Submitted" sends one process_abstracts, and Projects follows the job live', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.getByRole('button', { name: 'New task' }).first().click();
    await page.getByRole('button', { name: /Systematic review/ }).waitFor();
    await page.locator('[data-pane="screening"]:not([class*="--enter"])').waitFor();
    await page.screenshot({ path: `${process.env.E2E_SHOTS ?? '/tmp'}/screening-picker.png` });
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Abstract screening/ }).waitFor();
    await page.screenshot({ path: `${process.env.E2E_SHOTS ?? '/tmp'}/screening-tasks.png` });
    await page.getByRole('button', { name: /Abstract screening/ }).click();
    await page.getByTestId('citation-input').setInputFiles([{ name: 'knee.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(ris(100)) }]);
    const next = page.getByRole('button', { name: 'Confirm and continue' });
    await until(async () => next.isEnabled(), 'the records never arrived');
    await next.click();
    await page.getByLabel('Project title').fill(TITLE);
    await page.getByLabel('Research Question', { exact: true }).fill('Does exercise reduce knee pain?');
    await addCriterion(page, 'Inclusion Criteria', 'Adults with knee osteoarthritis');
    await addCriterion(page, 'Exclusion Criteria', 'Surgical interventions');
    await next.click();
    await page.getByRole('heading', { name: 'Review Your Screening Setup' }).waitFor();
    await page.screenshot({ path: `${process.env.E2E_SHOTS ?? '/tmp'}/screening-review.png`, fullPage: true });
    await page.getByRole('button', { name: 'Submit screening' }).click();
    const dialog = page.getByRole('dialog', { name: 'Submit screening?' });
    await dialog.getByText('100 abstracts').waitFor();
    const answered = page.waitForResponse((r) => r.url().endsWith('/process_abstracts') && r.request().method() === 'POST');
    await dialog.getByRole('button', { name: 'Submit' }).dblclick();
    const response = await answered;
    const jobId = (await response.json()).job_id;
    const body = response.request().postDataJSON();
    await page.getByRole('heading', { name: 'Screening Submitted' }).waitFor();
    await page.screenshot({ path: `${process.env.E2E_SHOTS ?? '/tmp'}/screening-submitted.png`, fullPage: true });

    const { requests } = await harness.control.requests({ server: 'api', path: '/api/v1/process_abstracts', method: 'POST' });
    assert.equal(requests.length, 1);
    assert.equal(body.titles.length, 100);
    assert.equal(body.abstracts[0], 'Participants did exercise 1.');
    assert.deepEqual(body.inclusion_criteria, ['Adults with knee osteoarthritis']);
    assert.equal(body.reason_detail, 'short');

    await page.getByRole('button', { name: 'Go to Projects' }).click();
    const row = page.locator('.dashboard-project').filter({ hasText: TITLE });
    await row.waitFor();
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    const { requests: posts } = await harness.control.requests({ server: 'api', path: '/api/v1/process_abstracts', method: 'POST' });
    assert.equal(posts.length, 1);
    await harness.control.call('POST', 'screening/advance', { job_id: jobId, processed: 40 });
    await row.getByText('Running 40%').waitFor();
    await row.getByText('40 of 100 papers').waitFor();
    const lists = async () => (await harness.control.requests({ server: 'api', path: '/api/v1/user/jobs', method: 'GET' })).requests.length;
    const before = await lists();
    await harness.control.call('POST', 'screening/advance', { job_id: jobId });
    await row.getByText('Done').waitFor();
    await until(async () => (await lists()) >= before + 1, 'a completion caused no reload');
    await row.getByText('Open results').waitFor();
    assert.deepEqual(errors.map(String), []);
  });

  test('a Library launch in the desktop links the chosen reference to the new job once', async (t) => {
    const ITEM = '5b7c1d2e-0000-4000-8000-00000000a001';
    const { page, errors, desktop } = await openFor(t, { mode: 'desktop', path: '/workspace' });
    desktop.handle('vault_list', () => ({
      items: [{ id: ITEM, title: 'Walking programmes for knee pain', authors: 'Lee K', year: '2022', doi: '10.1/walk', abstract_text: 'Adults walked daily for twelve weeks.', journal: 'Knee', filename: '', size: 0, collection_ids: [] }],
      collections: [],
      links: [],
    }));
    desktop.handle('vault_link_review', () => null);
    await signInFromGate(page);
    await waitForSignedIn(page);
    // The Library opens the workspace with its chosen items, inside the app as its button does.
    const go = (to) => page.evaluate((url) => {
      window.history.pushState({}, '', url);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, to);
    await go('/account');
    await page.locator('[data-page="Workspace"]').waitFor({ state: 'detached' });
    await go(`/workspace?tab=screening&vault=${ITEM}&content=abstract`);
    const picker = page.getByRole('dialog', { name: 'Upload from library' });
    await picker.waitFor();
    await picker.getByRole('button').last().click();
    const next = page.getByRole('button', { name: 'Confirm and continue' });
    await until(async () => next.isEnabled(), 'the library records never arrived');
    await next.click();
    await page.getByLabel('Project title').fill(TITLE);
    await page.getByLabel('Research Question', { exact: true }).fill('Does walking help?');
    await addCriterion(page, 'Inclusion Criteria', 'Adults');
    await addCriterion(page, 'Exclusion Criteria', 'Children');
    await next.click();
    await page.getByRole('button', { name: 'Submit screening' }).click();
    const answered = page.waitForResponse((r) => r.url().endsWith('/process_abstracts') && r.request().method() === 'POST');
    await page.getByRole('dialog', { name: 'Submit screening?' }).getByRole('button', { name: 'Submit' }).click();
    const jobId = (await (await answered).json()).job_id;
    await page.getByRole('heading', { name: 'Screening Submitted' }).waitFor();
    await until(async () => desktop.callsOf('vault_link_review').length > 0, 'no link was sent');
    const calls = desktop.callsOf('vault_link_review');
    assert.equal(calls.length, 1);
    const links = (calls[0].args ?? calls[0]).links;
    assert.equal(links.length, 1);
    assert.equal(links[0].item_id, ITEM);
    assert.equal(links[0].job_id, jobId);
    assert.equal(links[0].title, TITLE);
    assert.match(links[0].account, /^[^|]+\|standin\|test-user$/);
    assert.deepEqual(errors.map(String), []);
  });

  test('a full-text screening sends the confirmed documents in list order', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.getByRole('button', { name: 'New task' }).first().click();
    const confirmed = [];
    page.on('response', async (response) => {
      if (response.url().endsWith('/full_text/uploads') && response.request().method() === 'POST') {
        for (const slot of (await response.json()).uploads) confirmed.push(slot.document_id);
      }
    });
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Full-text screening/ }).click();
    await page.getByTestId('pdf-input').setInputFiles(REAL_PDFS);
    const next = page.getByRole('button', { name: 'Confirm and continue' });
    await until(async () => next.isEnabled(), 'the PDFs were never confirmed', 30_000);
    await next.click();
    await page.getByLabel('Project title').fill(TITLE);
    await page.getByLabel('Research Question', { exact: true }).fill('Does exercise reduce knee pain?');
    await addCriterion(page, 'Inclusion Criteria', 'Adults');
    await addCriterion(page, 'Exclusion Criteria', 'Children');
    await next.click();
    await page.getByRole('button', { name: 'Submit screening' }).click();
    const answered = page.waitForResponse((r) => r.url().endsWith('/process_full_texts') && r.request().method() === 'POST');
    await page.getByRole('dialog', { name: 'Submit screening?' }).getByRole('button', { name: 'Submit' }).click();
    const response = await answered;
    assert.equal(response.status(), 200);
    assert.deepEqual(response.request().postDataJSON().document_ids, confirmed);
    await page.getByRole('heading', { name: 'Screening Submitted' }).waitFor();
    await page.getByText('PDFs Submitted').waitFor();
    assert.deepEqual(errors.map(String), []);
  });
});
