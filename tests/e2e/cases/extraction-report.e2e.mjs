// A finished extraction in the built app against the stand-ins: it opens on its report, a
// citation boxes its passage in the paper's PDF, the matrix opens a cell's evidence and the
// exports download.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const SHOTS = process.env.E2E_SHOTS ?? process.env.E2E_SCREENSHOTS ?? '/tmp';
const DONE = '3f2a9c1e-0000-4000-8000-000000000003';

describe('the extraction report', () => {
  beforeEach(async () => {
    await harness.control.reset();
    await harness.control.call('POST', 'extraction/pace', { manual: true });
  });

  test('opens on its report, boxes a cited passage and exports', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const row = page.locator('div, li, tr').filter({ hasText: 'Sleep spindles and memory consolidation' }).filter({ has: page.getByRole('button', { name: 'Open table' }) }).last();
    await row.getByRole('button', { name: 'Open table' }).click();
    await page.waitForURL(new RegExp(`job=${DONE}`));
    await page.getByTestId('extraction-report').waitFor({ timeout: 20_000 }).catch(async (e) => { await page.screenshot({ path: '/tmp/xr-fail.png', fullPage: true }); throw e; });
    await page.locator('.report-body span.cite').first().waitFor();
    const canvas = page.getByTestId('evidence-viewer').locator('canvas');
    await canvas.waitFor();
    await page.getByTestId('viewer-page').filter({ hasText: 'Page 1 /' }).waitFor();

    // A citation of a value with a service box draws solid boxes where the page's lines are.
    const cite = page.locator('.report-body span.cite[data-status=""]').first();
    await cite.click();
    await page.getByTestId('highlight-chip').waitFor();
    const quoteBoxes = page.locator('.xr-hl__quote');
    assert.ok((await quoteBoxes.count()) > 0);
    const box = await quoteBoxes.first().boundingBox();
    const canvasBox = await canvas.boundingBox();
    assert.ok(box && canvasBox && box.x >= canvasBox.x && box.y >= canvasBox.y && box.y + box.height <= canvasBox.y + canvasBox.height);
    assert.match(await cite.getAttribute('class'), /active/);
    await page.screenshot({ path: `${SHOTS}/extraction-report.png`, fullPage: true });

    // A general citation leaves no boxes and says so.
    await page.locator('.report-body span.cite[data-status="general"]').first().click();
    await page.getByTestId('viewer-note').filter({ hasText: 'supports the study generally' }).waitFor();
    assert.equal(await page.locator('.xr-hl__quote').count(), 0);

    // Zoom steps are exact and switch fitting off.
    const viewer = page.getByTestId('evidence-viewer');
    await page.getByRole('button', { name: 'Fit page width' }).click();
    const fitted = Number(await viewer.getAttribute('data-scale'));
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await page.waitForFunction((s) => document.querySelector('[data-testid="evidence-viewer"]')?.getAttribute('data-fit') === 'off' && Number(document.querySelector('[data-testid="evidence-viewer"]')?.getAttribute('data-scale')) !== s, fitted);
    assert.equal(Number(await viewer.getAttribute('data-scale')), Math.min(2.4, Math.round((fitted + 0.15) * 100) / 100));

    // The matrix opens a cell's evidence in the viewer.
    await page.getByRole('button', { name: /Extraction matrix/ }).click();
    await page.getByLabel('Filter the extraction matrix').waitFor();
    await page.screenshot({ path: `${SHOTS}/extraction-matrix.png`, fullPage: true });
    await page.getByRole('button', { name: /^Show evidence for / }).first().click();
    await page.getByTestId('highlight-chip').waitFor();

    await page.getByRole('button', { name: /Fields for this paper/ }).click();
    await page.getByRole('columnheader', { name: 'Evidence' }).waitFor();
    await page.screenshot({ path: `${SHOTS}/extraction-fields.png`, fullPage: true });

    // Exports: HTML and CSV under the service's names, the PDF from its storage link.
    for (const [item, pattern] of [
      ['Report HTML', /-report\.html$/],
      ['Matrix CSV', /-matrix\.csv$/],
      ['Report PDF', /-report\.pdf$/],
    ]) {
      await page.getByRole('button', { name: 'Export' }).click();
      const download = page.waitForEvent('download');
      await page.getByRole('menuitem', { name: item }).click();
      assert.match((await download).suggestedFilename(), pattern);
    }
    assert.deepEqual(errors, []);
  });

  // The stand-in's document PDF prints "Randomised trial of sleep spindles" as page 1's second line.
  test('finds an unboxed quote in the page text, approximately or not at all', async (t) => {
    const LINE = 'Randomised trial of sleep spindles';
    const cases = [
      ['exact', LINE, '.xr-hl__quote--found', '(found in viewer)'],
      ['approx', `${LINE} followed by words the page never prints`, '.xr-hl__quote--weak', '(approximate)'],
      ['short', 'Randomised tria', null, null],
    ];
    for (const [field, quote] of cases) {
      await harness.control.call('POST', 'extraction/value', { job_id: DONE, paper: 0, field: `probe_${field}`, value: { value: '7', quote, page: 1 } });
    }
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const row = page.locator('div, li, tr').filter({ hasText: 'Sleep spindles and memory consolidation' }).filter({ has: page.getByRole('button', { name: 'Open table' }) }).last();
    await row.getByRole('button', { name: 'Open table' }).click();
    await page.getByTestId('evidence-viewer').locator('canvas').waitFor();
    await page.getByRole('button', { name: /Fields for this paper/ }).click();
    for (const [field, , selector, chipEnd] of cases) {
      await page.getByTitle(`probe_${field}`).locator('xpath=ancestor::tr').getByRole('button').click();
      if (selector) {
        await page.locator(selector).first().waitFor();
        const chip = await page.getByTestId('highlight-chip').textContent();
        assert.ok(chip.endsWith(chipEnd), chip);
        // The boxes lie over the text-layer span that holds the line.
        const span = page.getByTestId('viewer-text-layer').getByText(LINE, { exact: true });
        const [b, s] = [await page.locator(selector).first().boundingBox(), await span.boundingBox()];
        assert.ok(b && s && Math.abs(b.y + b.height / 2 - (s.y + s.height / 2)) < s.height, JSON.stringify({ b, s }));
        if (field === 'exact') await page.screenshot({ path: `${SHOTS}/extraction-found.png`, fullPage: true });
      } else {
        await page.getByText('Cited passage expected on this page (p.1). Not boxed; see the quote above.').waitFor();
      }
    }
    assert.deepEqual(errors, []);
  });
});
