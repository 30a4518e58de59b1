// A finished extraction in the built app against the stand-ins: it opens on its report, a
// citation boxes its passage in the paper's PDF (the first paper is a real 5-page article), the
// matrix opens a cell's evidence and the exports download, in the browser and the desktop.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const SHOTS = process.env.E2E_SHOTS ?? process.env.E2E_SCREENSHOTS ?? '/tmp';
const DONE = '3f2a9c1e-0000-4000-8000-000000000003';
const TITLE_LINES = ['Acute effect of speed exercise on nitric oxide (NO)', 'level of footballers'];
const TITLE = TITLE_LINES.join(' ');
// The seeded service boxes of the article's title, in PDF units of its 595 x 842 page.
const TITLE_RECTS = [[179.7, 697.7, 516.8, 714.3], [286.4, 678.5, 410.0, 695.1]];

async function openReport(t, mode = 'browser', prepare) {
  const session = await openFor(t, { mode, path: '/workspace' });
  if (prepare) await prepare(session);
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  const row = session.page.locator('div, li, tr').filter({ hasText: 'Sleep spindles and memory consolidation' }).filter({ has: session.page.getByRole('button', { name: 'Open table' }) }).last();
  await row.getByRole('button', { name: 'Open table' }).click();
  await session.page.getByTestId('extraction-report').waitFor({ timeout: 20_000 });
  return session;
}

async function pickPaper(page, typed) {
  const picker = page.getByRole('combobox', { name: 'Included paper' });
  await picker.click();
  await picker.fill(typed);
  await page.getByRole('option', { name: new RegExp(typed) }).first().click();
  await page.locator('.xr-viewer__ref strong').filter({ hasText: typed }).waitFor();
  await page.getByTestId('viewer-page').filter({ hasText: 'Page 1 /' }).waitFor();
}

async function showField(page, key) {
  await page.getByTitle(key, { exact: true }).locator('xpath=ancestor::tr').getByRole('button').click();
}

/** Waits for the viewer's smooth scroll to the boxes to end, so boxes and spans are measured alike. */
async function settled(page) {
  await page.waitForFunction(() => new Promise((resolve) => {
    const pane = document.querySelector('.xr-viewer__pane');
    const at = () => `${pane?.scrollTop}:${pane?.scrollLeft}`;
    const first = at();
    setTimeout(() => resolve(at() === first), 250);
  }));
}

const boxesOf = async (locator) => Promise.all((await locator.all()).map((el) => el.boundingBox()));

const centreY = (b) => b.y + b.height / 2;
const overlapsX = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width;

/** Every span has a box on its line, across it. */
function boxesCover(spans, boxes) {
  return spans.every((s) => boxes.some((b) => Math.abs(centreY(b) - centreY(s)) < s.height / 2 && overlapsX(b, s)));
}

/** Where a PDF rectangle lands on the canvas at this scale (y grows up in PDF, down on screen). */
function expectedBox(canvas, scale, [x1, y1, x2, y2]) {
  return { x: canvas.x + Math.min(x1, x2) * scale, y: canvas.y + (842 - Math.max(y1, y2)) * scale, width: Math.abs(x2 - x1) * scale, height: Math.abs(y2 - y1) * scale };
}

function near(actual, expected, what) {
  for (const k of ['x', 'y', 'width', 'height']) assert.ok(Math.abs(actual[k] - expected[k]) <= 1.5, `${what} ${k}: ${JSON.stringify({ actual, expected })}`);
}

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

  // The stand-in's made-up PDF prints "Randomised trial of sleep spindles" as page 1's second line.
  test('finds an unboxed quote in the page text, approximately or not at all', async (t) => {
    const LINE = 'Randomised trial of sleep spindles';
    const cases = [
      ['exact', LINE, '.xr-hl__quote--found', '(found in viewer)'],
      ['approx', `${LINE} followed by words the page never prints`, '.xr-hl__quote--weak', '(approximate)'],
      ['short', 'Randomised tria', null, null],
    ];
    for (const [field, quote] of cases) {
      await harness.control.call('POST', 'extraction/value', { job_id: DONE, paper: 1, field: `probe_${field}`, value: { value: '7', quote, page: 1 } });
    }
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const row = page.locator('div, li, tr').filter({ hasText: 'Sleep spindles and memory consolidation' }).filter({ has: page.getByRole('button', { name: 'Open table' }) }).last();
    await row.getByRole('button', { name: 'Open table' }).click();
    await page.getByTestId('evidence-viewer').locator('canvas').waitFor();
    // The second paper's PDF is the stand-in's own; pick it with the searchable picker.
    await pickPaper(page, 'Lindqvist');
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

  test('the real article: its title found in the text layer, approximately, not at all, and the service boxes', async (t) => {
    const probes = {
      probe_found: TITLE,
      probe_half: 'Acute effect of speed exercise on nitric oxide (NO) in elite swimmers after long training',
      probe_short: 'Acute effect of',
    };
    for (const [field, quote] of Object.entries(probes)) {
      await harness.control.call('POST', 'extraction/value', { job_id: DONE, paper: 0, field, value: { value: 'Footballers', quote, page: 1 } });
    }
    // The title's service box once more, its corners given the other way round.
    await harness.control.call('POST', 'extraction/value', {
      job_id: DONE, paper: 0, field: 'probe_swapped', value: { value: 'Footballers', quote: TITLE, page: 1 },
      highlight: { status: 'ok', page: 1, rects: TITLE_RECTS.map(([x1, y1, x2, y2]) => [x2, y2, x1, y1]) },
    });
    const { page, errors } = await openReport(t);
    const viewer = page.getByTestId('evidence-viewer');
    const canvas = viewer.locator('canvas');
    await page.getByTestId('viewer-page').filter({ hasText: 'Page 1 / 5' }).waitFor();
    await page.locator('.xr-viewer__ref strong').filter({ hasText: 'Footballers 2009' }).waitFor();
    const layer = page.getByTestId('viewer-text-layer');
    const spans = layer.locator('span').filter({ hasText: /^(Acute effect of speed exercise on nitric oxide \(NO\)|level of footballers)$/ });
    await spans.first().waitFor();
    assert.equal(await spans.count(), 2);
    await page.getByRole('button', { name: /Fields for this paper/ }).click();

    await showField(page, 'probe_found');
    const found = page.locator('.xr-hl__quote--found');
    await found.first().waitFor();
    assert.equal(await found.count(), 2, 'one box per line of the title');
    assert.ok((await page.getByTestId('highlight-chip').textContent()).endsWith('(found in viewer)'));
    await settled(page);
    assert.ok(boxesCover(await boxesOf(spans), await boxesOf(found)), 'the dotted boxes lie over the title spans');
    assert.match(await found.first().evaluate((el) => getComputedStyle(el).borderTopStyle), /dotted/);
    await page.screenshot({ path: `${SHOTS}/extraction-real-pdf.png`, fullPage: true });

    await showField(page, 'probe_half');
    const weak = page.locator('.xr-hl__quote--weak');
    await weak.first().waitFor();
    assert.ok((await page.getByTestId('highlight-chip').textContent()).endsWith('(approximate)'));
    assert.match(await weak.first().evaluate((el) => getComputedStyle(el).borderTopStyle), /dashed/);

    await showField(page, 'probe_short');
    await page.getByText('Cited passage expected on this page (p.1). Not boxed; see the quote above.').waitFor();
    assert.equal(await page.locator('.xr-hl__quote').count(), 0);

    // Service rectangles, as seeded and with swapped corners, land where the page's scale puts them.
    for (const key of ['study_label', 'probe_swapped']) {
      await showField(page, key);
      const exact = page.locator('.xr-hl__quote--exact');
      await page.waitForFunction(() => document.querySelectorAll('.xr-hl__quote--exact').length === 2);
      await settled(page);
      const scale = Number(await viewer.getAttribute('data-scale'));
      const c = await canvas.boundingBox();
      const boxes = await boxesOf(exact);
      boxes.sort((a, b) => a.y - b.y);
      TITLE_RECTS.forEach((r, i) => near(boxes[i], expectedBox(c, scale, r), `${key} line ${i + 1}`));
      assert.ok(boxesCover(await boxesOf(spans), boxes), `${key} boxes lie over the title spans`);
      assert.ok(!(await page.getByTestId('highlight-chip').textContent()).includes('('));
    }
    assert.deepEqual(errors, []);
  });

  test('a PDF fetched without the token is not rendered, and the fields stay', async (t) => {
    const { page } = await openReport(t, 'browser', async ({ context }) => {
      await context.route('**/documents/*/pdf', (route) => {
        const headers = { ...route.request().headers() };
        delete headers.authorization;
        return route.continue({ headers });
      });
    });
    await page.getByTestId('viewer-blocking').filter({ hasText: "This paper's PDF could not be rendered. The extracted fields below the report are still available." }).waitFor();
    await page.getByRole('button', { name: /Fields for this paper/ }).click();
    await page.getByRole('columnheader', { name: 'Evidence' }).waitFor();
  });

  test('a hostile report creates no element and runs nothing', async (t) => {
    const hostile = '<p id="hostile">Before<img src=x onerror="window.__ran=(window.__ran||0)+1"><svg><script>window.__ran=(window.__ran||0)+1</script></svg>after</p>';
    const { page, errors } = await openReport(t, 'browser', async ({ context }) => {
      await context.route('**/extraction/*/manifest', async (route) => {
        const answer = await route.fetch();
        const body = await answer.json();
        body.report_html = hostile + body.report_html;
        await route.fulfill({ response: answer, json: body });
      });
    });
    const dialogs = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    await page.locator('.report-body #hostile').waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.report-body #hostile').textContent(), 'Beforeafter');
    assert.equal(await page.locator('.report-body img, .report-body script, .report-body svg script').count(), 0);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(await page.evaluate(() => [...document.scripts].filter((el) => el.textContent.includes('__ran')).length), 0);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    assert.deepEqual(dialogs, []);
    assert.deepEqual(errors, []);
  });

  test('in the desktop the report HTML is handed to the desktop save', async (t) => {
    const { page, desktop } = await openReport(t, 'desktop');
    await page.locator('.report-body span.cite').first().waitFor();
    await page.getByRole('button', { name: 'Export' }).click();
    await page.getByRole('menuitem', { name: 'Report HTML' }).click();
    const end = Date.now() + 15_000;
    while (desktop.callsOf('desktop_save_download').length === 0 && Date.now() < end) await page.waitForTimeout(100);
    const [saved] = desktop.saved;
    assert.ok(saved, 'the desktop saved a file');
    assert.match(saved.path, /\/sleep-spindles-and-memory-consolidation-report\.html$/);
    assert.match(Buffer.from(saved.bytes).toString('utf8'), /^<!doctype html>[\s\S]*class="report-shell"/);
  });

  test("the report's stage strip and run log: the project's stages, the source opened as full text", async (t) => {
    const { page, errors } = await openReport(t);
    const strip = page.getByTestId('extraction-report').getByRole('navigation', { name: 'Stages' });
    await strip.locator('[data-stage="full_text"][data-marker="done"]').waitFor();
    assert.equal(await strip.locator('[data-stage="abstracts"]').getAttribute('data-marker'), 'done');
    assert.match(await strip.locator('[data-stage="extraction"]').textContent(), /31 papers extracted/);
    const log = page.locator('[data-run-log-tab]');
    await log.getByText('31 extracted · 0 failed', { exact: false }).first().waitFor();
    assert.equal(await page.getByRole('navigation', { name: 'Stages' }).count(), 1, 'one strip on the page');
    await page.getByTestId('report-provenance').getByRole('button', { name: 'Sleep spindles and memory consolidation' }).waitFor();
    await strip.locator('[data-stage="full_text"]').click();
    await page.locator('[data-results-view="full-text"]').waitFor();
    assert.deepEqual(errors, []);
  });
});
