// The Workspace page of the built app, signed in against the stand-ins with their seeded projects:
// the greeting and the first page, deleting a project, a refused logo change, live progress and
// completion without polling, and answers that arrive out of order.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const SEEDED = {
  groupAbstract: '3f2a9c1e-0000-4000-8000-000000000001',
  running: '3f2a9c1e-0000-4000-8000-000000000004',
  openAbstract: '3f2a9c1e-0000-4000-8000-000000000005',
};
const GROUP_TITLE = 'Sleep spindles and memory consolidation';
const OPEN_TITLE = 'Remote monitoring after heart failure discharge';

async function signedIn(t, path = '/workspace') {
  const session = await openFor(t, { mode: 'browser', path });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  return session;
}

async function jobLists(scope = 'mine') {
  const { requests } = await harness.control.requests({ server: 'api', path: '/api/v1/user/jobs', method: 'GET' });
  return requests.filter((r) => r.query?.scope === scope).length;
}

const toasts = (page) => page.locator('[data-toasts] [data-visible="true"]');
const projects = (page) => page.locator('[data-pane="dashboard"] [aria-label="Projects"]');

describe('workspace', () => {
  beforeEach(() => harness.control.reset());

  test('greets the stand-in user and shows the first 8 of their projects', async (t) => {
    const { page, errors } = await signedIn(t);
    const hello = page.locator('.dashboard-hello__title');
    await hello.waitFor();
    assert.match(await hello.textContent(), /^Good (morning|afternoon|evening), Tess$/);
    await page.getByText('Showing 8 of 11 projects').waitFor();
    assert.equal(await projects(page).locator('.dashboard-project').count(), 8);
    await page.getByRole('region', { name: 'Weekly monitors' }).waitFor();
    assert.equal(await page.title(), 'Workspace | Folvendrix');
    assert.deepEqual(errors.map(String), []);
  });

  test('"Delete project" sends one DELETE, says so and removes the whole group', async (t) => {
    const { page } = await signedIn(t);
    await page.getByText('Showing 8 of 11 projects').waitFor();
    await page.getByRole('button', { name: `More actions for ${GROUP_TITLE}` }).click();
    await page.getByRole('menuitem', { name: 'Delete project' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete project' });
    await dialog.getByRole('button', { name: 'Delete project' }).click();
    await toasts(page).filter({ hasText: 'Project deleted' }).waitFor();
    await page.getByText('Showing 8 of 10 projects').waitFor();
    assert.equal(await page.getByText(GROUP_TITLE).count(), 0);
    const deletes = await harness.control.requests({ server: 'api', method: 'DELETE' });
    assert.deepEqual(
      deletes.requests.map((r) => r.path),
      [`/api/v1/jobs/${SEEDED.groupAbstract}`],
    );
  });

  test('a logo change answered 500 restores the tile and says so', async (t) => {
    const { page } = await signedIn(t);
    const button = page.getByRole('button', { name: `Change the logo for ${OPEN_TITLE}` });
    await button.waitFor();
    await harness.control.inject({ method: 'PUT', path: `/api/v1/jobs/${SEEDED.openAbstract}/logo`, status: 500 });
    await button.click();
    await page.getByRole('dialog', { name: `Logo for ${OPEN_TITLE}` }).getByRole('button', { name: 'Microscope' }).click();
    await toasts(page).filter({ hasText: "Couldn't change the logo" }).waitFor();
    assert.equal(await button.locator('.project-badge').getAttribute('data-icon'), 'heart');
  });

  test('live progress updates in place; an unknown job and a completion reload once each', async (t) => {
    const { page } = await signedIn(t);
    await page.getByText('Showing 8 of 11 projects').waitFor();
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    const before = await jobLists();

    await harness.control.call('POST', 'workspace/progress', { job_id: SEEDED.running, processed: 40, total: 100 });
    await page.getByText('Running 40%').waitFor();
    await page.waitForTimeout(500);
    assert.equal(await jobLists(), before, 'progress of a listed job asks for no list');

    await harness.control.push({ type: 'progress', data: { job_id: '3f2a9c1e-0000-4000-8000-00000000beef', processed: 1, total: 2 } });
    await until(async () => (await jobLists()) === before + 1, 'an unknown job caused no reload');
    await page.waitForTimeout(500);
    assert.equal(await jobLists(), before + 1);

    await harness.control.call('POST', 'workspace/complete', { job_id: SEEDED.running });
    await until(async () => (await jobLists()) === before + 2, 'a completion caused no reload');
    await page.waitForTimeout(500);
    assert.equal(await jobLists(), before + 2);
  });

  test('a reload begun before a delete, answered last, does not bring the project back', async (t) => {
    const { page } = await signedIn(t);
    await page.getByText('Showing 8 of 11 projects').waitFor();
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    await harness.control.call('POST', 'workspace/hold-jobs', { delayMs: 2500, scope: 'mine' });
    const before = await jobLists();
    await harness.control.push({ type: 'jobs_changed', data: {} });
    await until(async () => (await jobLists()) === before + 1, 'no reload on jobs_changed');

    await page.getByRole('button', { name: `More actions for ${GROUP_TITLE}` }).click();
    await page.getByRole('menuitem', { name: 'Delete project' }).click();
    await page.getByRole('dialog', { name: 'Delete project' }).getByRole('button', { name: 'Delete project' }).click();
    await page.getByText('Showing 8 of 10 projects').waitFor();
    // The held answer, with the project still in it, arrives after the delete's own reload.
    await page.waitForTimeout(3_000);
    assert.equal(await page.getByText('Showing 8 of 10 projects').count(), 1);
    assert.equal(await page.getByText(GROUP_TITLE).count(), 0);
  });

  test('crafted project links open the dashboard and reach no request', async (t) => {
    const { page } = await signedIn(t, `/workspace?tab=results&job=${encodeURIComponent(`x/../../jobs/${SEEDED.openAbstract}`)}`);
    await page.getByText('Showing 8 of 11 projects').waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Results' }).count(), 0);
    for (const job of ['..', `${SEEDED.openAbstract}/x`, '%2e%2e']) {
      await page.goto(`/workspace?tab=results&job=${encodeURIComponent(job)}`);
      await page.getByText('Showing 8 of 11 projects').waitFor();
      assert.equal(await page.getByRole('tab', { name: 'Results' }).count(), 0);
    }
    const { requests } = await harness.control.requests({ server: 'api' });
    for (const r of requests) assert.ok(!r.path.includes('..') && !r.path.endsWith('/x') && !/%2e/i.test(r.path), r.path);
  });
});
