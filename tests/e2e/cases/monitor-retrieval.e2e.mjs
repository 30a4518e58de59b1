// A monitor's papers to retrieve in the built app against the stand-ins: a run followed to its
// end brings new papers that the card judges, the review dialog driven by keys, two real PDFs
// named by their DOIs matched and attached, and "Get them with Folvendrix Desktop", which leads
// to the desktop's Get papers page with this monitor chosen and is disabled in a browser.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until as untilWithin } from '../lib/until.mjs';

const SHOTS = process.env.E2E_SHOTS ?? '/tmp';
const MONITOR = '7c1d2e3f-0000-4000-8000-000000000101';
const LIST_PATH = `/api/v1/pv/monitors/${MONITOR}/to_retrieve`;

const until = (condition, what, timeout = 20_000) => untilWithin(condition, what, timeout);

/** Signs in on the workspace and opens the seeded drug monitor's page inside the app. */
async function openMonitor(t, mode) {
  const session = await openFor(t, { mode, path: '/workspace' });
  const { page } = session;
  await signInFromGate(page);
  await waitForSignedIn(page);
  await page.goto(`/workspace?tab=monitors&monitor=${MONITOR}`);
  await page.getByRole('heading', { name: 'Adalimumab literature' }).waitFor();
  const card = page.getByRole('region', { name: 'Papers to retrieve' });
  await card.waitFor();
  return { ...session, card };
}

describe('monitor papers to retrieve', () => {
  beforeEach(async () => {
    await harness.control.reset();
  });

  test('a finished run brings papers that are judged, reviewed by keys and given their PDFs', async (t) => {
    await harness.control.call('POST', 'pv-monitors/manual', { manual: true });
    const { page, card, errors } = await openMonitor(t, 'browser');
    const patches = [];
    page.on('request', (r) => {
      if (r.method() === 'PATCH' && r.url().endsWith(LIST_PATH)) patches.push(r.postDataJSON());
    });

    // The seeded weeks' papers come unjudged: the card judges them once.
    await until(async () => (await harness.control.requests({ server: 'api', method: 'POST', path: `${LIST_PATH}/triage` })).requests.length > 0, 'no triage pass');
    await card.getByText('Checking new papers (abstracts).').waitFor({ state: 'detached' });
    await card.locator('.ptr__notice', { hasText: /your review/ }).waitFor();
    const passes = (await harness.control.requests({ server: 'api', method: 'POST', path: `${LIST_PATH}/triage` })).requests.length;

    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    await page.getByRole('button', { name: 'Run now' }).click();
    await page.getByText('Running now · getting ready').waitFor();
    await harness.control.call('POST', 'pv-monitors/finish', { monitor_id: MONITOR, outcomes: { cases_found: 1, no_adverse_event: 2, no_full_text: 2, needs_pdf: 1 } });
    // The run's end changes the refresh key: its three papers join the list and are judged.
    await until(
      async () => (await harness.control.requests({ server: 'api', method: 'POST', path: `${LIST_PATH}/triage` })).requests.length > passes,
      'the new papers were not judged',
    );
    await card.getByText('Checking new papers (abstracts).').waitFor({ state: 'detached' });
    await page.screenshot({ path: `${SHOTS}/monitor-retrieval-card.png`, fullPage: true });

    // Browser: the desktop's page is not here; the button says why and goes nowhere.
    const getThem = card.getByRole('button', { name: 'Get them with Folvendrix Desktop' });
    assert.equal(await getThem.isDisabled(), true);
    await card.getByText(/works in Folvendrix Desktop/).waitFor();
    const url = page.url();
    await getThem.click({ force: true });
    assert.equal(page.url(), url);

    // Review by keys: get, skip, undo. The review takes the papers listed when it opens, so it
    // opens once the run's judgements have reached the list.
    const needReview = async () =>
      Number(/(\d+) papers? needs? your review/.exec((await card.locator('.ptr__notice', { hasText: /your review/ }).first().textContent()) ?? '')?.[1] ?? 0);
    await until(async () => (await needReview()) >= 2, 'fewer than two papers need review on the card');
    await card.getByRole('button', { name: 'Review' }).click();
    const dialog = page.getByRole('dialog', { name: 'Review papers' });
    await dialog.waitFor();
    // The list may still be filling from the run's last judgements when the dialog opens.
    const reviewCount = async () => Number(((await dialog.locator('.triage__position').textContent()) ?? '').split(' of ')[1]);
    await until(async () => (await reviewCount()) >= 2, 'fewer than two papers to review');
    const count = await reviewCount();
    await dialog.locator('.triage__position', { hasText: `1 of ${count}` }).waitFor();
    await page.keyboard.press('g');
    await dialog.locator('.triage__position', { hasText: `2 of ${count}` }).waitFor();
    await page.keyboard.press('s');
    await page.keyboard.press('u');
    await dialog.locator('.triage__position', { hasText: `2 of ${count}` }).waitFor();
    await page.keyboard.press('Control+s');
    await page.screenshot({ path: `${SHOTS}/monitor-retrieval-review.png` });
    await until(() => patches.length === 3, 'three choices were not saved');
    assert.deepEqual(patches.map((p) => p.decision), ['get', 'skip', null]);
    assert.equal(patches[1].item_ids[0], patches[2].item_ids[0]);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    assert.equal((await harness.control.call('GET', 'get-papers')).attached.length, 0);

    // Two real PDFs named by their papers' DOIs ("/" written "_", as a file name must).
    await card.getByRole('switch', { name: 'Add files' }).check({ force: true });
    const dois = await harness.control.call('POST', 'monitor-items/dois', { monitor_id: MONITOR, count: 2 });
    const folder = mkdtempSync(join(tmpdir(), 'monitor-files-'));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const files = dois.dois.map((doi, i) => {
      const file = join(folder, `${doi.replace('/', '_')}.pdf`);
      copyFileSync(REAL_PDFS[i % REAL_PDFS.length], file);
      return file;
    });
    await card.locator('.paper-files input[type="file"]').setInputFiles(files);
    const rows = card.locator('.paper-files__row');
    await until(async () => (await rows.count()) === 2, 'the two files were not matched');
    await rows.first().getByText('Matched by the DOI in the file name').waitFor();
    assert.equal(await rows.getByText('Matched by the DOI in the file name').count(), 2);
    await page.screenshot({ path: `${SHOTS}/monitor-retrieval-files.png`, fullPage: true });
    await card.getByRole('button', { name: 'Add 2 files' }).click();
    await page.getByText('2 files were added and are being read.').waitFor();
    await until(async () => (await harness.control.call('GET', 'get-papers')).attached.length === 2, 'the files were not attached');
    const attached = (await harness.control.call('GET', 'get-papers')).attached;
    assert.deepEqual(attached.map((a) => a.item_id).sort(), dois.item_ids.slice().sort());
    await rows.first().waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
  });

  test('in the desktop "Get them with Folvendrix Desktop" lands on Get papers with this monitor chosen', async (t) => {
    const { page, card, errors } = await openMonitor(t, 'desktop');
    await card.getByText('Free copies first, then your own access.').waitFor();
    await card.getByRole('button', { name: 'Get them with Folvendrix Desktop' }).click();
    await page.waitForURL((u) => u.pathname === '/get-papers');
    await page.getByRole('heading', { level: 1, name: 'Get papers' }).waitFor();
    const stored = await page.evaluate(() => [localStorage.getItem('folvendrix.retrieval.source'), localStorage.getItem('folvendrix.retrieval.monitor')]);
    assert.deepEqual(stored, ['monitor', MONITOR]);
    // The page reads this monitor's list on its own.
    await until(async () => (await harness.control.requests({ server: 'api', method: 'GET', path: LIST_PATH })).requests.length >= 2, 'Get papers did not read the list');
    await page.locator('.get-papers__row').first().waitFor();
    await page.screenshot({ path: `${SHOTS}/monitor-retrieval-get-papers.png`, fullPage: true });
    assert.deepEqual(errors, []);
  });
});
