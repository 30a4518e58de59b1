// Data extraction in the built app against the stand-ins: two real PDFs and a brief create the
// job, the drafted form arrives live, a renamed field survives a reload, then save, approve, a
// one-paper pilot, the full run and its completion; a viewer sees every input disabled.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const SHOTS = process.env.E2E_SHOTS ?? '/tmp';
const BRIEF = 'Study design, country, number of patients and the main outcome';

const advance = (jobId, outcome) => harness.control.call('POST', 'extraction/advance', { job_id: jobId, ...(outcome ? { outcome } : {}) });
const gets = async (jobId) => (await harness.control.requests({ server: 'api', path: `/api/v1/extraction/${jobId}`, method: 'GET' })).requests.length;

describe('data extraction', () => {
  beforeEach(async () => {
    await harness.control.reset();
    await harness.control.call('POST', 'extraction/pace', { manual: true });
    await harness.control.seed({ account: { credits_remaining: 1000 } });
  });

  test('uploads and a brief to a complete extraction, along the main road', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.getByRole('button', { name: 'New task' }).first().click();
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Data extraction/ }).click();
    await page.getByRole('heading', { name: 'Extract data from your papers' }).waitFor();
    await page.getByTestId('pdf-input').setInputFiles(REAL_PDFS);
    await page.getByLabel('What is this set of papers about?').fill('Biosimilar switching');
    await page.getByLabel('What should we pull out of each paper?').fill(BRIEF);
    const submit = page.getByRole('button', { name: 'Draft the form for 2 PDFs' });
    await until(async () => submit.isEnabled(), 'the PDFs were never confirmed', 30_000);
    await page.screenshot({ path: `${SHOTS}/extraction-upload.png`, fullPage: true });
    const answered = page.waitForResponse((r) => r.url().endsWith('/api/v1/extraction') && r.request().method() === 'POST');
    await submit.click();
    const response = await answered;
    const jobId = (await response.json()).job_id;
    assert.match(jobId, /^[0-9a-f-]{36}$/);
    assert.equal('contains_phi' in response.request().postDataJSON(), false);
    await page.getByRole('heading', { name: '2 papers to extract' }).waitFor();
    assert.match(page.url(), new RegExp(`job=${jobId}`));
    await page.screenshot({ path: `${SHOTS}/extraction-documents.png`, fullPage: true });
    await page.getByRole('button', { name: 'Confirm and Continue' }).click();
    await page.getByText('Writing up the extraction fields.').first().waitFor();

    // The drafted form arrives over the live connection, without a reload of the page.
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    const loadsBefore = await gets(jobId);
    await advance(jobId);
    await page.getByRole('button', { name: 'Save form' }).waitFor();
    assert.equal(await gets(jobId), loadsBefore + 1);
    await page.screenshot({ path: `${SHOTS}/extraction-form.png`, fullPage: true });

    // A renamed field survives a browser reload as a local draft.
    const name = page.getByLabel('Field name').nth(4);
    await name.click();
    await name.fill('Patients randomised');
    await name.blur();
    await page.waitForTimeout(700);
    await page.reload();
    await page.getByText('Restored your unsaved edits.').waitFor();
    assert.equal(await page.getByLabel('Field name').nth(4).inputValue(), 'Patients randomised');

    // Save, then approve the criteria (uploads: "Save"), and go on to the pilot.
    await page.getByRole('button', { name: 'Save form' }).click();
    await page.getByText('Restored your unsaved edits.').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Report criteria · approved').waitFor();
    await page.getByRole('button', { name: 'Confirm and Continue' }).click();
    await page.getByRole('heading', { name: /Pilot · try the form on 2 papers/ }).waitFor();
    await page.getByRole('checkbox', { name: /in the pilot/ }).nth(1).uncheck();
    await page.getByRole('button', { name: /Run the pilot on 1 paper · \d+ credits/ }).click();
    await page.getByText('Trying the form on 0 of 1 paper').waitFor();
    await page.screenshot({ path: `${SHOTS}/extraction-pilot-running.png`, fullPage: true });
    await advance(jobId);
    await page.getByText('quote unverified').first().waitFor();
    await page.screenshot({ path: `${SHOTS}/extraction-pilot.png`, fullPage: true });

    await page.getByRole('button', { name: /Skip pilot · run all 2/ }).click();
    const run = page.getByRole('button', { name: /^Extract all 2 papers \(\d+ credits\)$/ });
    await run.waitFor();
    await page.screenshot({ path: `${SHOTS}/extraction-run.png`, fullPage: true });
    await run.click();
    await page.getByText('Extracting 1 of 2 papers').waitFor();
    await advance(jobId);
    await page.getByText('Writing the report').waitFor();
    await page.screenshot({ path: `${SHOTS}/extraction-reporting.png`, fullPage: true });
    await advance(jobId);
    await page.getByTestId('extraction-complete').waitFor();
    await page.screenshot({ path: `${SHOTS}/extraction-complete.png`, fullPage: true });
    assert.deepEqual(errors.map(String), []);
  });

  test("a viewer's page has every input disabled", async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const job = '3f2a9c1e-0000-4000-8000-000000000009';
    await harness.control.call('POST', 'extraction/access', { job_id: job, access: 'viewer' });
    await page.evaluate((url) => {
      window.history.pushState({}, '', url);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, `/workspace?tab=results&job=${job}&kind=extraction`);
    await page.getByLabel('Project title').waitFor();
    const inputs = page.locator('.form-editor input:not([type=hidden]), .form-editor textarea, .criteria-card textarea');
    const count = await inputs.count();
    assert.ok(count > 5);
    for (let i = 0; i < count; i += 1) assert.equal(await inputs.nth(i).isDisabled(), true, `input ${i} is enabled`);
    assert.equal(await page.getByRole('button', { name: 'Save form' }).count(), 0);
    await page.screenshot({ path: `${SHOTS}/extraction-viewer.png`, fullPage: true });
    assert.deepEqual(errors.map(String), []);
  });

  test('"Start extraction" on a finished full-text screening opens the dialog and the new page', async (t) => {
    const now = new Date().toISOString();
    await harness.control.call('POST', 'workspace/seed', {
      jobs: [{
        id: '3f2a9c1e-0000-4000-8000-0000000000f1', job_type: 'full_text_screening', status: 'complete', group_id: null, source_job_id: null,
        created_at: now, updated_at: now, completed_at: now, access: 'owner', share_count: 0, run_version: 1,
        full_text_screening_job: { review_title: 'Tranexamic acid in trauma', processed_pdfs: 20, total_pdfs: 20, included_count: 9, pdfs_available: 20, pdfs_expire_at: now },
      }],
    });
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const row = page.locator('.dashboard-project').filter({ hasText: 'Tranexamic acid in trauma' }).first();
    await row.waitFor();
    await page.screenshot({ path: `${SHOTS}/extraction-dashboard.png`, fullPage: true });
    await row.getByRole('button', { name: /More actions/i }).last().click();
    await page.getByRole('menuitem', { name: 'Start extraction' }).click();
    const dialog = page.getByRole('dialog', { name: 'Extract data' });
    await dialog.getByTestId('extract-summary').waitFor();
    assert.match(await dialog.getByTestId('extract-summary').textContent(), /^9 papers · \d+ pages · \d+ credits$/);
    await page.screenshot({ path: `${SHOTS}/extraction-dialog.png` });
    const answered = page.waitForResponse((r) => /\/api\/v1\/jobs\/[^/]+\/extraction$/.test(r.url()) && r.request().method() === 'POST');
    await dialog.getByRole('button', { name: 'Start extraction setup' }).click();
    const jobId = (await (await answered).json()).job_id;
    await page.getByRole('heading', { name: '9 papers to extract' }).waitFor();
    assert.match(page.url(), new RegExp(`job=${jobId}&kind=extraction`));
    await page.getByText('These are the included PDFs from the screening this extraction came from.').waitFor();
    assert.deepEqual(errors.map(String), []);
  });
});
