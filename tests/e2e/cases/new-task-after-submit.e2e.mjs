// After a task is submitted, New task opens a fresh chooser, for every kind: never the old set-up
// with its start button live, which a second press would send (and charge) again. Each kind's
// submitting button is double-clicked and sends one request.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const RIS = Array.from({ length: 12 }, (_, i) => ['TY  - JOUR', `TI  - Knee study ${i + 1}`, `AB  - Participants did exercise ${i + 1}.`, 'ER  - '].join('\n')).join('\n');

const posts = async (path) => (await harness.control.requests({ server: 'api', path: `/api/v1/${path}`, method: 'POST' })).requests.length;

async function choose(page, kind, task) {
  await page.getByRole('button', { name: 'New task' }).first().click();
  await page.locator('[data-pane="screening"]:not([class*="--enter"])').waitFor();
  // The picker opens on the kind used last; go back to the kinds first when it does.
  const back = page.locator('[data-pane="screening"] .task-picker__step').getByRole('button', { name: 'Back' });
  if (await back.isVisible()) await back.click();
  await page.getByRole('button', { name: new RegExp(kind) }).click();
  await page.getByRole('button', { name: new RegExp(task) }).click();
}

async function criteria(page) {
  await page.getByLabel('Project title').fill('Exercise for knee pain');
  await page.getByLabel('Research Question', { exact: true }).fill('Does exercise reduce knee pain?');
  for (const [list, text] of [
    ['inclusion criteria', 'Adults'],
    ['exclusion criteria', 'Children'],
  ]) {
    await page.getByLabel(`Add ${list}`).fill(text);
    await page.getByLabel(`Add ${list}`).press('Enter');
  }
}

async function submitScreening(page, upload) {
  const next = page.getByRole('button', { name: 'Confirm and continue' });
  await upload();
  await until(async () => next.isEnabled(), 'the upload never finished', 30_000);
  await next.click();
  await criteria(page);
  await next.click();
  await page.getByRole('button', { name: 'Submit screening' }).click();
  await page.getByRole('dialog', { name: 'Submit screening?' }).getByRole('button', { name: 'Submit' }).dblclick();
  await page.getByRole('heading', { name: 'Screening Submitted' }).waitFor();
}

const KINDS = [
  {
    name: 'an abstract screening',
    request: 'process_abstracts',
    gone: 'Screening Submitted',
    async submit(page) {
      await choose(page, 'Systematic review', 'Abstract screening');
      await submitScreening(page, () => page.getByTestId('citation-input').setInputFiles([{ name: 'knee.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(RIS) }]));
    },
  },
  {
    name: 'a full-text screening',
    request: 'process_full_texts',
    gone: 'Screening Submitted',
    async submit(page) {
      await choose(page, 'Systematic review', 'Full-text screening');
      await submitScreening(page, () => page.getByTestId('pdf-input').setInputFiles(REAL_PDFS));
    },
  },
  {
    name: 'a data extraction',
    request: 'extraction',
    gone: 'Extract data from your papers',
    async submit(page) {
      await choose(page, 'Systematic review', 'Data extraction');
      await page.getByTestId('pdf-input').setInputFiles(REAL_PDFS);
      await page.getByLabel('What is this set of papers about?').fill('Biosimilar switching');
      await page.getByLabel('What should we pull out of each paper?').fill('Study design, country, number of patients and the main outcome');
      const start = page.getByRole('button', { name: 'Draft the form for 2 PDFs' });
      await until(async () => start.isEnabled(), 'the PDFs were never confirmed', 30_000);
      await start.dblclick();
      await page.getByRole('heading', { name: '2 papers to extract' }).waitFor();
    },
  },
  {
    name: 'a drug-safety check',
    request: 'pv/jobs',
    gone: 'Review and start',
    async submit(page) {
      await choose(page, 'Drug safety', 'Check papers');
      await page.getByRole('textbox', { name: /Target drug/ }).fill('Adalimumab');
      const files = [...REAL_PDFS.map((file) => ({ name: basename(file), mimeType: 'application/pdf', buffer: readFileSync(file) }))];
      await page.getByTestId('pdf-input').setInputFiles(files);
      const next = page.getByRole('button', { name: 'Confirm and continue' });
      await until(async () => (await page.getByTestId('pdf-row').count()) === files.length && (await next.isEnabled()), 'the papers never finished uploading', 30_000);
      await next.click();
      await page.getByRole('heading', { name: 'Set your criteria' }).waitFor();
      await next.click();
      await page.getByRole('heading', { name: 'Review and start' }).waitFor();
      await page.getByRole('button', { name: 'Start check' }).dblclick();
      await page.getByTestId('pv-check').waitFor();
    },
  },
  {
    name: 'a weekly monitor',
    request: 'pv/monitors',
    gone: null,
    async submit(page) {
      await choose(page, 'Drug safety', 'Weekly monitor');
      await page.getByRole('heading', { name: 'New monitor' }).waitFor();
      const form = page.locator('.mon-form');
      await form.getByRole('textbox', { name: 'Name', exact: true }).fill('Semaglutide weekly');
      await form.getByRole('textbox', { name: 'Drug' }).fill('Semaglutide');
      await form.getByRole('textbox', { name: 'Search 1' }).fill('semaglutide AND pancreatitis');
      await form.getByRole('button', { name: 'Create monitor' }).dblclick();
      await page.getByRole('heading', { name: 'Semaglutide weekly' }).waitFor();
    },
  },
];

describe('New task after a submitted task', () => {
  beforeEach(async () => {
    await harness.control.reset();
    await harness.control.call('POST', 'storage/reset', {});
    await harness.control.call('POST', 'pv/reset', {});
    await harness.control.call('POST', 'extraction/pace', { manual: true });
    await harness.control.holdJobs();
    await harness.control.seed({ account: { credits_remaining: 5000 } });
  });

  for (const kind of KINDS) {
    test(`${kind.name}: one request for a double click, then New task shows the chooser`, async (t) => {
      const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
      await signInFromGate(page);
      await waitForSignedIn(page);
      await kind.submit(page);
      await until(async () => (await posts(kind.request)) >= 1, `no ${kind.request} request`);
      assert.equal(await posts(kind.request), 1);

      await page.getByRole('button', { name: 'New task' }).first().click();
      const pane = page.locator('[data-pane="screening"]');
      await page.locator('[data-pane="screening"]:not([class*="--enter"]):not([class*="--idle"])').waitFor();
      await pane.locator('[data-wizard-pane="picker"]').waitFor();
      await pane.locator('[data-wizard-pane="task"]').waitFor({ state: 'detached' });
      if (kind.gone) assert.equal(await pane.getByText(kind.gone, { exact: true }).count(), 0);
      assert.equal(await posts(kind.request), 1);
      assert.deepEqual(errors.map(String), []);
    });
  }
});
