// Discovery in the built app against the stand-in: a search, an export at once with formula
// cells guarded, a background export polled to the end and opened in Previous exports, a record
// whose address would run script, and record links handed to the system browser in the desktop.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const CRAFTED = '=HYPERLINK("https://evil.example","Click") and spreadsheet formulas in exports';

async function searched(t, mode = 'browser') {
  const session = await openFor(t, { mode, path: '/workspace?tab=discovery' });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  // Sign-in comes back to the path alone; the tab is chosen in the app, as a user would, since a
  // reload right after sign-in can outrun the browser's storage of the fresh session.
  if (!session.page.url().includes('tab=discovery')) {
    await session.page.getByRole('tab', { name: 'Discovery' }).click();
    await session.page.waitForURL(/tab=discovery/);
  }
  const pane = session.page.locator('[data-pane="discovery"]');
  await pane.getByLabel('Your question').fill('does telehealth cardiac rehab improve adherence in over-65s?');
  await pane.getByRole('button', { name: 'Search', exact: true }).click();
  await pane.getByRole('region', { name: 'Research papers' }).waitFor();
  return { ...session, pane };
}

describe('discovery', () => {
  beforeEach(() => harness.control.reset());

  test('a search shows each kind with its sources, and the crafted address stays text', async (t) => {
    const { page, pane, context, errors } = await searched(t);
    const papers = pane.getByRole('region', { name: 'Research papers' });
    await papers.getByText('Showing 1–10 of 25+ found').waitFor();
    await papers.getByText('CORE · coming soon').waitFor();
    await pane.getByRole('region', { name: 'Patents' }).waitFor();
    await pane.getByText('Understood as').waitFor();
    const posted = (await harness.control.requests({ server: 'api', path: '/api/v1/discovery', method: 'POST' })).requests;
    assert.equal(posted.length, 1);

    const crafted = papers.getByText(CRAFTED);
    assert.equal(await crafted.evaluate((el) => el.closest('a')), null, 'the crafted title is no link');
    const pages = context.pages().length;
    await crafted.click();
    await page.waitForTimeout(300);
    assert.equal(context.pages().length, pages);
    assert.match(page.url(), /tab=discovery/);

    const link = papers.locator('a[target="_blank"]').first();
    assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
    assert.match(await link.getAttribute('href'), /^https:\/\//);
    assert.equal(await pane.locator('a[href^="javascript:"], a[href^="http:"], a[href^="JaVaScRiPt:"]').count(), 0);
    await page.screenshot({ path: `${process.env.E2E_SHOTS ?? '/tmp'}/discovery-search.png`, fullPage: true });
    assert.deepEqual(errors.map(String), []);
  });

  test('an export at once saves the papers with formula cells guarded', async (t) => {
    const { page, pane } = await searched(t);
    await pane.getByRole('button', { name: 'Export', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Export results' });
    await dialog.getByRole('checkbox', { name: 'Patents' }).uncheck();
    await dialog.getByRole('checkbox', { name: 'Trademarks' }).uncheck();
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Download' }).click()]);
    assert.match(download.suggestedFilename(), /^folvendrix-papers-.*\.csv$/);
    const text = await readFile(await download.path(), 'utf8');
    assert.ok(text.includes(`"'=HYPERLINK(""https://evil.example"",""Click"") and spreadsheet formulas in exports"`), 'the title is guarded');
    assert.ok(text.includes(`"'-Minus A; @At B; +Plus C; Dee D; Eve E"`));
    const exports = (await harness.control.requests({ server: 'api', path: '/api/v1/discovery/export', method: 'POST' })).requests;
    assert.equal(exports.length, 1);
  });

  test('a deeper export is polled to the end and opens in Previous exports', async (t) => {
    const { page, pane } = await searched(t);
    await pane.getByRole('button', { name: 'Export', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Export results' });
    await dialog.getByLabel('Search deeper and export more').check();
    await dialog.getByText('Up to 4,000 records in total across 3 files.').waitFor();
    await dialog.getByRole('button', { name: 'Start export' }).click();
    await pane.getByText('Building your export').waitFor();
    await pane.getByText('Your export is ready').waitFor({ timeout: 15_000 });
    await pane.getByText(/Some sources limit how deep they page: Europe PMC stopped at/).waitFor();
    await pane.getByRole('button', { name: 'See it in Previous exports' }).click();
    await page.waitForURL(/view=exports/);
    const row = pane.getByRole('row').filter({ hasText: 'does telehealth cardiac rehab' });
    await row.getByRole('button', { name: 'View export' }).click();
    await page.waitForURL(/kind=export/);
    const detail = page.locator('[data-pane="results"]');
    for (const name of ['Research papers', 'Patents', 'Trademarks']) await detail.getByRole('region', { name }).waitFor();
    await detail.getByText('Discovery export ·', { exact: false }).waitFor();
    const papers = detail.getByRole('region', { name: 'Research papers' });
    await papers.getByRole('button', { name: /Research papers/ }).click();
    await papers.getByText('Databases searched').waitFor();
    const [download] = await Promise.all([page.waitForEvent('download'), papers.getByRole('button', { name: 'Download' }).click()]);
    assert.match(download.suggestedFilename(), /^folvendrix-papers-.*\.csv$/);
    await page.screenshot({ path: `${process.env.E2E_SHOTS ?? '/tmp'}/discovery-detail.png`, fullPage: true });
  });

  test('desktop: an https record link goes to the system browser', async (t) => {
    const { pane, desktop } = await searched(t, 'desktop');
    const link = pane.getByRole('region', { name: 'Research papers' }).locator('a[target="_blank"]').first();
    const href = await link.getAttribute('href');
    await link.click();
    await until(() => desktop.callsOf('desktop_open_external').length === 1, 'the link was not handed to the system browser');
    assert.equal(desktop.callsOf('desktop_open_external')[0].args.url, href);
  });
});
