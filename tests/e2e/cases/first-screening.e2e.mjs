// A first screening as a new user makes it, with nothing but the stand-ins behind the app: an
// RIS file of 20 records submitted and left alone until it finishes on its own, then its
// results, flow diagram and dashboard row, all about those 20 records.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { repoRoot } from '../lib/paths.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const TITLE = 'Exercise therapy for knee osteoarthritis';
const shots = process.env.E2E_SHOTS;

// The search export both this case and the real-window walk upload.
const RIS = readFileSync(join(repoRoot, 'tests', 'fixtures', 'screening', 'knee-search.ris'));
const TITLES = RIS.toString('utf8')
  .split('\n')
  .filter((line) => line.startsWith('TI  - '))
  .map((line) => line.slice(6));

async function addCriterion(page, list, text) {
  const field = page.getByLabel(`Add ${list.toLowerCase()}`);
  await field.fill(text);
  await field.press('Enter');
}

const boxNumber = async (dialog, id) => Number((await dialog.locator(`[data-box="${id}"] text`).allTextContents()).join(' ').match(/\b(\d+)\b(?!.*\d)/)?.[1]);

describe('a first screening', () => {
  beforeEach(() => harness.control.reset());

  test('20 RIS records submitted come back on their own as those 20, counted alike everywhere', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.getByRole('button', { name: 'New task' }).first().click();
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Abstract screening/ }).click();
    await page.getByTestId('citation-input').setInputFiles([{ name: 'knee-search.ris', mimeType: 'application/x-research-info-systems', buffer: RIS }]);
    const next = page.getByRole('button', { name: 'Confirm and continue' });
    await page.getByText('20 records ready').waitFor();
    await next.click();
    await page.getByLabel('Project title').fill(TITLE);
    await page.getByLabel('Research Question', { exact: true }).fill('Does supervised exercise reduce knee pain in adults with osteoarthritis?');
    await addCriterion(page, 'Inclusion Criteria', 'Adults with knee osteoarthritis');
    await addCriterion(page, 'Inclusion Criteria', 'Supervised exercise programme');
    await addCriterion(page, 'Exclusion Criteria', 'Animal studies');
    await addCriterion(page, 'Exclusion Criteria', 'Surgical interventions');
    await next.click();
    await page.getByRole('button', { name: 'Submit screening' }).click();
    await page.getByRole('dialog', { name: 'Submit screening?' }).getByRole('button', { name: 'Submit' }).click();
    await page.getByRole('heading', { name: 'Screening Submitted' }).waitFor();
    await page.getByRole('button', { name: 'Go to Projects' }).click();

    // No control moves the job: it is queued, runs and finishes on the stand-in's own pace.
    const row = page.locator('.dashboard-project').filter({ hasText: TITLE });
    await row.getByText('Done').waitFor({ timeout: 120_000 });
    await row.getByText('20 papers').first().waitFor();
    if (shots) await page.screenshot({ path: `${shots}/first-screening-dashboard.png`, fullPage: true });
    // The finished run is in the inbox too, linking to this project (opening it clears it).
    const { notifications } = await harness.control.state();
    assert.match(notifications[0].title, new RegExp(`^Abstract screening finished: ${TITLE}$`));
    assert.match(notifications[0].link, /^\/workspace\?tab=results&job=[0-9a-f-]{36}$/);

    await row.getByRole('button', { name: 'Open results' }).click();
    const view = page.locator('[data-results-view="screening"]');
    await view.getByRole('heading', { level: 1, name: TITLE }).waitFor();
    const lead = await view.getByText(/papers? made it through\./).first().textContent();
    const included = Number(lead.match(/^(\d+)/)[1]);
    assert.ok(included > 0 && included < 20, lead);
    if (shots) await page.screenshot({ path: `${shots}/first-screening-results.png`, fullPage: true });

    await view.getByRole('tab', { name: /Papers/ }).click();
    await view.getByText('Showing 1–20 of 20').waitFor();
    const text = await view.textContent();
    assert.equal(TITLES.length, 20);
    for (const title of TITLES) assert.ok(text.includes(title), `${title} is not listed`);
    // Records named only in the stand-in's own samples never show up.
    assert.ok(!text.includes('Sleep'), 'papers from another project are listed');
    await view.getByRole('radiogroup', { name: 'Export format' }).getByText('RIS', { exact: true }).click();
    await view.getByRole('button', { name: 'All (20)' }).waitFor();
    await view.getByRole('button', { name: `Included (${included})` }).waitFor();
    await view.getByRole('button', { name: `Excluded (${20 - included})` }).waitFor();
    if (shots) await page.screenshot({ path: `${shots}/first-screening-papers.png`, fullPage: true });

    await view.getByRole('button', { name: 'PRISMA', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'PRISMA flow diagram' });
    await dialog.locator('[data-box="screened"]').waitFor();
    assert.equal(await boxNumber(dialog, 'identified'), 20);
    assert.equal(await boxNumber(dialog, 'duplicates'), 0);
    assert.equal(await boxNumber(dialog, 'screened'), 20);
    assert.equal(await boxNumber(dialog, 'screen_excluded'), 20 - included);
    assert.equal(await boxNumber(dialog, 'included'), included);
    if (shots) await page.screenshot({ path: `${shots}/first-screening-prisma.png`, fullPage: true });

    assert.deepEqual(errors.map(String), []);
  });
});
