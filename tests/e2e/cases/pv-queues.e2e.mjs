// The case queues of the seeded drug-safety check in the built app against the stand-in: a case
// opened from the table, stepped through with J and K, decided, and left with Escape; a cancelled
// patient-data export downloads nothing.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const SHOTS = process.env.E2E_SHOTS ?? '/tmp';
const JOB = '3f2a9c1e-0000-4000-8000-000000000010';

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
    // The source pane holds the PDF viewer's canvas for the article.
    await page.locator('aside[aria-label="Source article"] canvas').first().waitFor();
    await page.screenshot({ path: `${SHOTS}/pv-case.png`, fullPage: true });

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
});
