// The screening results page of the built app against the stand-ins: the owner opens a project
// from the dashboard, draws its breakdown as bars, downloads its RIS file, shares it through both
// patient-data questions and copies the link; the person it was shared with opens that link as a
// viewer, cannot quote reasoning, leaves and is back on the dashboard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const OWNED = '3f2a9c1e-0000-4000-8000-000000000014';
const TITLE = 'Acupuncture for migraine prophylaxis';
const VIEWER = { sub: 'standin|omar', email: 'omar.said@uni.edu', given_name: 'Omar', family_name: 'Said' };
const shots = process.env.E2E_SCREENSHOTS;

async function signedIn(t, path = '/workspace') {
  const session = await openFor(t, { mode: 'browser', path });
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harness.appUrl });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  return session;
}

/** True when the canvas has any painted pixel. */
const painted = (canvas) =>
  canvas.evaluate((el) => {
    const ctx = el.getContext('2d');
    if (!ctx || el.width === 0 || el.height === 0) return false;
    const data = ctx.getImageData(0, 0, el.width, el.height).data;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true;
    return false;
  });

describe('screening results', () => {
  beforeEach(() => harness.control.reset());

  test('the owner exports and shares; the viewer opens the link, cannot quote and leaves', async (t) => {
    await harness.control.seed({ account: { organization_phi_enabled: true, organization_name: 'Northwind Health' } });
    const owner = await signedIn(t);
    const { page } = owner;
    await page.getByRole('textbox', { name: 'Search by project or search name' }).fill('Acupuncture');
    await page.locator('[data-pane="dashboard"]').getByRole('button', { name: 'Open results' }).first().click();
    const view = page.locator('[data-results-view="screening"]');
    await view.getByRole('heading', { level: 1, name: TITLE }).waitFor();
    await view.getByText('34 papers made it through.').waitFor();

    // Breakdown as bars: the canvas is painted once it has settled.
    await view.getByRole('radiogroup', { name: 'Chart style' }).getByText('Bars', { exact: true }).click();
    const chart = view.locator('.dot-chart.is-bars').first();
    await chart.waitFor();
    await until(async () => (await chart.getAttribute('class')).includes('is-settled'), 'the chart settles', 15_000);
    assert.equal(await painted(chart.locator('canvas')), true, 'the bars canvas is not blank');
    if (shots) {
      const reasons = view.locator('.dot-chart').nth(1);
      await reasons.scrollIntoViewIfNeeded();
      await until(async () => (await reasons.getAttribute('class')).includes('is-settled'), 'the reasons chart settles', 15_000);
      await page.screenshot({ path: `${shots}/results-breakdown.png`, fullPage: true });
      await view.getByRole('radiogroup', { name: 'Chart style' }).getByText('Clusters', { exact: true }).click();
      await page.waitForTimeout(1200);
      await page.screenshot({ path: `${shots}/results-clusters.png`, fullPage: true });
      await view.getByRole('radiogroup', { name: 'Chart style' }).getByText('Bars', { exact: true }).click();
    }

    // RIS of every paper, read by Debian's bibutils.
    await view.getByRole('tab', { name: /Papers/ }).click();
    await view.getByText('Showing 1–25 of 120').waitFor();
    if (shots) await page.screenshot({ path: `${shots}/results-papers.png`, fullPage: true });
    await view.getByRole('radiogroup', { name: 'Export format' }).getByText('RIS', { exact: true }).click();
    const [download] = await Promise.all([page.waitForEvent('download'), view.getByRole('button', { name: 'All (120)' }).click()]);
    const file = await download.path();
    assert.match(download.suggestedFilename(), /\.ris$/);
    const xml = execFileSync('ris2xml', [file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    assert.equal((xml.match(/<mods ID=/g) ?? []).length, 120);
    assert.match(readFileSync(file, 'utf8'), /^TY {2}- JOUR/m);

    // Pages 2 and 3 asked quickly, page 2 answered late: page 3 stays.
    await harness.control.inject({ method: 'GET', path: `/api/v1/jobs/${OWNED}/results/`, delayMs: 1500, times: 1 });
    const late = page.waitForResponse((r) => r.url().includes(`/jobs/${OWNED}/results/`) && r.url().includes('offset=25'));
    await view.getByRole('button', { name: '2', exact: true }).click();
    await view.getByRole('button', { name: '3', exact: true }).click();
    await view.getByText('Showing 51–75 of 120').waitFor();
    await late;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    assert.equal(await view.getByText('Showing 51–75 of 120').count(), 1);
    assert.equal(await view.getByText('Showing 26–50 of 120').count(), 0);

    // Share through both patient-data questions, then copy the link.
    await harness.control.call('POST', 'sign-in-as', VIEWER);
    await view.getByRole('tab', { name: 'Sharing' }).click();
    await view.getByRole('textbox', { name: 'Email' }).fill(VIEWER.email);
    await view.getByRole('button', { name: 'Share', exact: true }).click();
    await page.getByRole('dialog', { name: "You're in a HIPAA organization" }).getByRole('button', { name: 'Continue' }).click();
    const confirm = page.getByRole('dialog', { name: 'Confirm sharing' });
    await confirm.getByText(`${VIEWER.email} will be able to see everything`).waitFor();
    await confirm.getByRole('button', { name: 'Share' }).click();
    await view.locator(`[data-share-email="${VIEWER.email}"]`).waitFor();
    await view.getByText('Shared with 2 of 10').waitFor();
    if (shots) await page.screenshot({ path: `${shots}/results-sharing.png`, fullPage: true });
    await view.getByRole('button', { name: 'Copy link' }).click();
    await view.getByRole('button', { name: 'Link copied' }).waitFor();
    const link = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(link, `${harness.appUrl}/workspace?tab=results&job=${OWNED}`);
    const puts = await harness.control.requests({ server: 'api', path: `/api/v1/sharing/${OWNED}`, method: 'PUT' });
    assert.equal(puts.requests.length, 1);

    // The viewer: their own account, with no projects of their own.
    await harness.control.call('POST', 'workspace/seed', { sub: VIEWER.sub, jobs: [] });
    const other = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(other.page);
    await waitForSignedIn(other.page);
    await other.page.getByText('Shared with me').waitFor();
    // The link is opened inside the app, as a click on it in the app would.
    await other.page.evaluate((href) => {
      window.history.pushState({}, '', href);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, link);
    const theirs = other.page.locator('[data-results-view="screening"]');
    await theirs.getByRole('heading', { level: 1, name: TITLE }).waitFor();
    await theirs.getByRole('tab', { name: /Papers/ }).click();
    const quote = theirs.getByRole('button', { name: 'Quote' }).first();
    await quote.waitFor();
    assert.equal(await quote.isDisabled(), true);
    await quote.locator('..').hover();
    await other.page.getByText('Only people with commenter access can quote reasoning into the log.').waitFor();
    await theirs.getByRole('tab', { name: 'Sharing' }).click();
    await theirs.getByText('Shared by Tess Tester').waitFor();
    await theirs.getByText('You can view and export this project.').waitFor();
    if (shots) await other.page.screenshot({ path: `${shots}/results-viewer.png`, fullPage: true });
    await theirs.getByRole('button', { name: 'Leave' }).click();
    await other.page.getByRole('dialog', { name: 'Leave this project?' }).getByRole('button', { name: 'Leave' }).click();
    await other.page.locator('[data-pane="dashboard"] .dashboard-hello__title').waitFor();
    await until(async () => new URL(other.page.url()).searchParams.get('tab') === null, 'back on the dashboard');
    const leaves = await harness.control.requests({ server: 'api', method: 'DELETE' });
    assert.deepEqual(
      leaves.requests.map((r) => r.path),
      [`/api/v1/sharing/${OWNED}/omar.said%40uni.edu`],
    );
  });
});
