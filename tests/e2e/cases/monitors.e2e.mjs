// Weekly monitors in the built app against the stand-ins: the seeded list and a monitor's page,
// a new monitor with a test search and the search help, Run now followed live to
// `monitor_run_finished` (the list's row changes without a reload), and the run's papers.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until as untilWithin } from '../lib/until.mjs';

const SHOTS = process.env.E2E_SHOTS ?? '/tmp';
const DRUG_MONITOR = '7c1d2e3f-0000-4000-8000-000000000101';

const until = (condition, what, timeout = 20_000) => untilWithin(condition, what, timeout);

const query = (page, name) => new URL(page.url()).searchParams.get(name);

describe('weekly monitors', () => {
  beforeEach(async () => {
    await harness.control.reset();
  });

  test('the seeded list and a monitor page with its weeks, searches and history', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.getByRole('tab', { name: 'Monitors' }).click();
    await page.locator('[data-pane="monitors"]:not([class*="--enter"])').waitFor();
    const rows = page.locator('.mon-list tbody tr');
    await until(async () => (await rows.count()) === 2, 'the seeded monitors never listed');
    await page.getByText('Competitor: Northwind Oncology · Melanoma').waitFor();
    await page.screenshot({ path: `${SHOTS}/monitors-list.png`, fullPage: true });

    const before = await page.evaluate(() => history.length);
    await rows.filter({ hasText: 'Adalimumab literature' }).getByRole('button', { name: /^Open/ }).click();
    await page.getByRole('heading', { name: 'Adalimumab literature' }).waitFor();
    assert.equal(query(page, 'monitor'), DRUG_MONITOR);
    assert.equal(await page.evaluate(() => history.length), before);
    await page.getByRole('region', { name: 'What we search' }).getByText('PubMed', { exact: true }).waitFor();
    await page.locator('.mon-run').first().locator('.pv-paper-row').first().waitFor();
    await page.screenshot({ path: `${SHOTS}/monitor-page.png`, fullPage: true });
    const historyCard = page.getByRole('region', { name: 'History' });
    await historyCard.getByText('Searches (6)').click();
    await historyCard.getByText(/^Search changed on .* by Dana Whitfield: adalimumab AND \(adverse OR toxicity\)$/).waitFor();
    await historyCard.locator('tbody tr').nth(6).waitFor();
    await historyCard.screenshot({ path: `${SHOTS}/monitor-history.png` });

    // The trial watch: what it watches, and the latest run's trial changes linked to the registry.
    await page.getByRole('button', { name: 'Monitors', exact: true }).click();
    await rows.filter({ hasText: 'Oncology trials watch' }).getByRole('button', { name: /^Open/ }).click();
    await page.getByText('Watching trials: Northwind Oncology · Melanoma').waitFor();
    const watchHistory = page.getByRole('region', { name: 'History' });
    await watchHistory.getByText('Trial changes (3)').click();
    const link = watchHistory.getByRole('link', { name: 'NCT05512345' });
    assert.equal(await link.getAttribute('href'), 'https://clinicaltrials.gov/study/NCT05512345');
    await watchHistory.getByText(/\(3 to none\)$/).waitFor();
    await page.screenshot({ path: `${SHOTS}/monitor-trial-watch.png`, fullPage: true });
    assert.deepEqual(errors, []);
  });

  test('a new monitor, Run now followed live to its end, and the run papers', async (t) => {
    await harness.control.call('POST', 'pv-monitors/manual', { manual: true });
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.goto('/workspace?tab=monitors&monitor=new');
    await page.getByRole('heading', { name: 'New monitor' }).waitFor();
    const form = page.locator('.mon-form');
    await form.getByRole('textbox', { name: 'Name', exact: true }).fill('Semaglutide weekly');
    await form.getByRole('textbox', { name: 'Drug' }).fill('Semaglutide');
    await form.getByRole('checkbox', { name: 'Crossref' }).check();
    await form.getByRole('textbox', { name: 'Search 1' }).fill('semaglutide AND pancreatitis');
    await form.getByRole('button', { name: 'Test search' }).click();
    await page.getByText(/papers after removing duplicates/).waitFor();

    await form.getByRole('button', { name: 'Help me write this' }).click();
    await form.getByRole('textbox', { name: /What should it focus on/ }).fill('pancreatitis, gallbladder');
    await form.getByRole('button', { name: 'Write the search' }).click();
    await page.getByText(/^PubMed: [\d,]+ papers$/).waitFor();
    await page.screenshot({ path: `${SHOTS}/monitor-form.png`, fullPage: true });
    await form.getByRole('button', { name: 'Use this' }).click();
    await form.getByRole('switch', { name: 'Different wording per source' }).isChecked().then((on) => assert.ok(on));

    const created = page.waitForResponse((r) => r.url().endsWith('/api/v1/pv/monitors') && r.request().method() === 'POST');
    await form.getByRole('button', { name: 'Create monitor' }).click();
    const response = await created;
    const body = response.request().postDataJSON();
    assert.equal(body.kind, 'drug');
    assert.deepEqual(body.sources, ['pubmed', 'crossref']);
    assert.equal(body.searches.length, 1);
    assert.deepEqual(Object.keys(body.searches[0].per_source ?? {}), ['crossref']);
    const id = (await response.json()).id;
    await page.getByRole('heading', { name: 'Semaglutide weekly' }).waitFor();
    assert.equal(query(page, 'monitor'), id);
    await page.getByText('Nothing has run yet. Use Run now to read the first week.').waitFor();

    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    await page.getByRole('button', { name: 'Run now' }).click();
    await page.getByText('Running now · getting ready').waitFor();
    await harness.control.call('POST', 'pv-monitors/stage', { monitor_id: id, stage: 'extracting', done: 2, total: 6 });
    // The page reloads on its own while the run is at work.
    await page.getByText('Running now · reading 2 of 6 papers', { exact: false }).waitFor({ timeout: 12_000 });
    assert.ok(await page.getByRole('button', { name: 'Run now' }).isDisabled());
    await page.screenshot({ path: `${SHOTS}/monitor-running.png`, fullPage: true });

    await page.getByRole('button', { name: 'Monitors', exact: true }).click();
    const row = page.locator('.mon-list tbody tr').filter({ hasText: 'Semaglutide weekly' });
    await row.locator('[data-cell="last-run"]').getByText('Running now').waitFor();
    const loads = (await harness.control.requests({ path: '/api/v1/pv/monitors', method: 'GET' })).requests.length;
    await harness.control.call('POST', 'pv-monitors/finish', { monitor_id: id, outcomes: { cases_found: 1, no_adverse_event: 2, no_full_text: 2 } });
    await row.locator('[data-cell="last-run"]').getByText(/· 1 case, 1 to review$/).waitFor();
    assert.ok((await harness.control.requests({ path: '/api/v1/pv/monitors', method: 'GET' })).requests.length > loads);

    await row.getByRole('button', { name: /^Open/ }).click();
    const run = page.locator('.mon-run').first();
    await run.getByText('Done').waitFor();
    await run.getByRole('radio', { name: 'All 5' }).waitFor({ state: 'attached' });
    await run.locator('label', { hasText: 'Needs PDF 2' }).click();
    await until(async () => (await run.locator('.pv-paper-row').count()) === 2, 'the Needs PDF filter did not narrow the papers');
    await page.screenshot({ path: `${SHOTS}/monitor-run-papers.png`, fullPage: true });

    // A missing paper's file, added from the run, attaches to the same paper of the retrieval list.
    await run.locator('.pv-paper-row').first().getByRole('button', { name: 'Upload PDF' }).click();
    const dialog = page.getByRole('dialog', { name: "Add the paper's file" });
    await dialog.getByTestId('pdf-input').setInputFiles(REAL_PDFS[0]);
    const add = dialog.getByRole('button', { name: 'Add file' });
    await until(async () => add.isEnabled(), 'the file never finished uploading');
    await dialog.screenshot({ path: `${SHOTS}/monitor-add-file.png` });
    const attached = page.waitForResponse((r) => /\/items\/[^/]+\/pdf$/.test(r.url()) && r.request().method() === 'POST');
    await add.click();
    assert.equal((await attached).status(), 200);
    await page.getByText('The file was added and is being read.').waitFor();
    await dialog.waitFor({ state: 'hidden' });
    assert.deepEqual(errors, []);
  });
});
