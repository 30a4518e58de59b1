// The extraction report in headless Chromium (printed, never asserted): for each page of the real
// 5-page article of the seeded extraction, drawing the page, its text layer and the viewer's
// search of a quote from that page; and the 80-paper by 60-field matrix, from a filter keystroke
// to the second frame after it, as the filter narrows and while every row stays. Uses the
// end-to-end harness (tests/e2e, its npm packages and web/'s) for the build with its test entry
// and the browser.
//
//     node bench/web_extraction_viewer_bench.mjs [rounds] [papers] [fields]   # defaults 5, 80, 60
import { readFileSync } from 'node:fs';

import { REAL_PDF_PATH } from '../standin/lib/routes/extraction_fixture.mjs';
import { harness, openFor, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';
import { median } from './lib/measure.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const PAPERS = Number(process.argv[3] ?? 80);
const FIELDS = Number(process.argv[4] ?? 60);
const ARTICLE = 'http://fixture.test/article.pdf';

const pct = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];

const article = readFileSync(REAL_PDF_PATH);

function largeManifest(papersCount, fieldsCount) {
  const papers = Array.from({ length: papersCount }, (_, p) => ({
    paper_id: `p${p}`,
    study_key: `Author ${p} ${2000 + (p % 25)}`,
    pdf_available: true,
    fields: Object.fromEntries(
      Array.from({ length: fieldsCount }, (_, f) => [`field_${f}`, { value: `${(p * 7 + f) % 997}.${f % 10} units`, quote: `The value was ${(p * 7 + f) % 997}.${f % 10} units in arm ${f}.`, page: 1 + (f % 9), source_type: f % 11 ? 'text' : 'figure', quote_in_paper: f % 13 !== 0 }]),
    ),
    highlights: Object.fromEntries(Array.from({ length: fieldsCount }, (_, f) => [`field_${f}`, { page: 1 + (f % 9), rects: f % 3 ? [[72, 700, 400, 712]] : [] }])),
    quote_stats: { quote_ok: fieldsCount, quote_missing: 0 },
  }));
  return { papers, title: 'A large extraction', run_version: 1, report_html: '<p>Large report.</p>', audit: { spans: 0, ok: 0, general: 0 }, field_labels: {}, field_hints: {} };
}

await setup({ appProbe: true });
const fakeTest = { after: () => {} };
try {
  const { page, context, close } = await openFor(fakeTest, { mode: 'browser', path: '/terms' });
  await context.route(ARTICLE, (route) => route.fulfill({ status: 200, contentType: 'application/pdf', body: article }));

  // One round: every page drawn at the viewer's usual fitted scale, its text layer, then a
  // 120-character quote from the middle of the page's text searched as the viewer does.
  const pagesRound = () =>
    page.evaluate(
      async ({ probe, url }) => {
        const { openPdf, renderTextLayer, findQuoteInItems } = await import(probe);
        const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
        const task = await openPdf(bytes);
        const doc = await task.promise;
        const out = [];
        for (let n = 1; n <= doc.numPages; n += 1) {
          const pdfPage = await doc.getPage(n);
          const viewport = pdfPage.getViewport({ scale: 1.2 });
          const canvas = document.createElement('canvas');
          canvas.width = viewport.width;
          canvas.height = viewport.height;
          document.body.append(canvas);
          let t = performance.now();
          await pdfPage.render({ canvas, canvasContext: canvas.getContext('2d'), viewport }).promise;
          const renderMs = performance.now() - t;
          const layer = document.createElement('div');
          layer.style.position = 'absolute';
          document.body.append(layer);
          t = performance.now();
          const text = await renderTextLayer(pdfPage, viewport, layer, { width: viewport.width, height: viewport.height, offsetLeft: 0, offsetTop: 0 });
          const textMs = performance.now() - t;
          const joined = text.items.map((it) => it.str).join(' ');
          const quote = joined.slice(Math.floor(joined.length / 2), Math.floor(joined.length / 2) + 120);
          t = performance.now();
          let hit = null;
          for (let r = 0; r < 20; r += 1) hit = findQuoteInItems(quote, text.items, n);
          const searchMs = (performance.now() - t) / 20;
          out.push({ n, items: text.items.length, renderMs, textMs, searchMs, boxes: hit ? hit.highlight.rects.length : 0 });
          canvas.remove();
          layer.remove();
        }
        await task.destroy();
        return out;
      },
      { probe: harness.appProbeUrl, url: ARTICLE },
    );

  await pagesRound();
  const rounds = [];
  for (let i = 0; i < ROUNDS; i += 1) rounds.push(await pagesRound());
  for (const [i, first] of rounds[0].entries()) {
    const of = (k) => median(rounds.map((r) => r[i][k])).toFixed(2);
    console.log(`article page ${first.n} (${first.items} text items): render ${of('renderMs')} ms, text layer ${of('textMs')} ms, quote search ${of('searchMs')} ms (${first.boxes} line boxes); median over ${ROUNDS}`);
  }

  await close();

  // The matrix in the app's own report: the seeded finished extraction's manifest replaced by a
  // large one, the filter typed one key at a time, each key timed to the painted table.
  const large = await openFor(fakeTest, { mode: 'browser', path: '/workspace' });
  await large.context.route('**/extraction/*/manifest', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(largeManifest(PAPERS, FIELDS)) }));
  await signInFromGate(large.page);
  await waitForSignedIn(large.page);
  const row = large.page.locator('div, li, tr').filter({ hasText: 'Sleep spindles and memory consolidation' }).filter({ has: large.page.getByRole('button', { name: 'Open table' }) }).last();
  await row.getByRole('button', { name: 'Open table' }).click();
  await large.page.getByTestId('extraction-report').waitFor({ timeout: 30_000 });
  await large.page.getByRole('button', { name: /Extraction matrix/ }).click();
  await large.page.getByLabel('Filter the extraction matrix').waitFor();
  // Each value typed in turn, one keystroke each, timed to the second frame after it.
  const typeTimed = (values) =>
    large.page.evaluate(
      async ({ rounds, values }) => {
        const input = document.querySelector('input[aria-label="Filter the extraction matrix"]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const out = [];
        for (let r = 0; r < rounds; r += 1) {
          for (const value of values) {
            const t = performance.now();
            setValue.call(input, value);
            input.dispatchEvent(new Event('input', { bubbles: true }));
            await painted();
            out.push(performance.now() - t);
          }
        }
        return out;
      },
      { rounds: ROUNDS, values },
    );
  const prefixes = (text) => Array.from({ length: text.length + 1 }, (_, k) => text.slice(0, k));
  const narrowing = await typeTimed(prefixes('units in arm 4'));
  console.log(`matrix ${PAPERS}x${FIELDS} in the report, filter keystroke to the frame after it: median ${median(narrowing).toFixed(1)} ms, p95 ${pct(narrowing, 0.95).toFixed(1)} ms over ${narrowing.length} keys`);
  // "units" and back: every value holds it, so each keystroke keeps all the rows.
  const keepingAll = await typeTimed([...prefixes('units'), ...prefixes('units').reverse().slice(1)]);
  console.log(`matrix ${PAPERS}x${FIELDS}, a keystroke that keeps all ${FIELDS} rows, to the frame after it: median ${median(keepingAll).toFixed(1)} ms, p95 ${pct(keepingAll, 0.95).toFixed(1)} ms over ${keepingAll.length} keys`);
  await large.close();
} finally {
  await teardown();
}
