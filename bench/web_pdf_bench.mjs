// The shared PDF helpers in headless Chromium (printed, never asserted): page 1 of a 1,000-page
// PDF opened and drawn with its text layer, and countPdfPages of a 100 MB file. Uses the
// end-to-end harness (tests/e2e, its npm packages and web/'s) for the build with its test entry
// and the browser; the PDFs are made by the stand-in's PDF writer.
//
//     node bench/web_pdf_bench.mjs [rounds] [MiB]   # defaults 5 (after one warm-up) and 100
import { makePdf } from '../standin/lib/pdf.mjs';
import { harness, openFor, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { median } from './lib/measure.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const LARGE_MIB = Number(process.argv[3] ?? 100);
const THOUSAND = 'http://fixture.test/thousand.pdf';

const thousand = makePdf(Array.from({ length: 1_000 }, (_, i) => `Page ${i + 1} of a long report\nRandomised trial of sleep spindles`));
// The large file is put together in the page (a 100 MiB answer through the browser's test
// protocol would not arrive): the PDF's text around its padding goes in, the padding is made there.
const PADDING = LARGE_MIB * 1024 * 1024;
const large = makePdf(['A large file'], { paddingBytes: PADDING });
const padAt = large.indexOf(Buffer.from(' '.repeat(1024)));
const largeHead = large.subarray(0, padAt).toString('latin1');
const largeTail = large.subarray(padAt + PADDING).toString('latin1');

await setup({ appProbe: true });
const fakeTest = { after: () => {} };
try {
  const { page, context, close } = await openFor(fakeTest, { mode: 'browser', path: '/terms' });
  await context.route(THOUSAND, (route) => route.fulfill({ status: 200, contentType: 'application/pdf', body: thousand }));
  const run = () =>
    page.evaluate(
      async ({ probe, thousandUrl, largeHead, largeTail, padding }) => {
        const { countPdfPages, openPdf, renderTextLayer } = await import(probe);
        const thousandBytes = new Uint8Array(await (await fetch(thousandUrl)).arrayBuffer());
        const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
        const largeBlob = new Blob([bytes(largeHead), new Uint8Array(padding).fill(32), bytes(largeTail)], { type: 'application/pdf' });

        let start = performance.now();
        const task = await openPdf(thousandBytes.slice());
        const doc = await task.promise;
        const pdfPage = await doc.getPage(1);
        const viewport = pdfPage.getViewport({ scale: 1.5 });
        const canvas = document.createElement('canvas');
        canvas.width = viewport.width;
        canvas.height = viewport.height;
        await pdfPage.render({ canvas, canvasContext: canvas.getContext('2d'), viewport }).promise;
        const layer = document.createElement('div');
        document.body.append(layer);
        await renderTextLayer(pdfPage, viewport, layer, { width: viewport.width, height: viewport.height, offsetLeft: 0, offsetTop: 0 });
        const firstPageMs = performance.now() - start;
        const pages = doc.numPages;
        await task.destroy();
        layer.remove();

        start = performance.now();
        const counted = await countPdfPages(largeBlob);
        const countMs = performance.now() - start;
        return { firstPageMs, pages, countMs, counted, largeBytes: largeBlob.size };
      },
      { probe: harness.appProbeUrl, thousandUrl: THOUSAND, largeHead, largeTail, padding: PADDING },
    );
  await run();
  const results = [];
  for (let i = 0; i < ROUNDS; i += 1) results.push(await run());
  const [first] = results;
  console.log(`page 1 of a ${first.pages}-page PDF (${(thousand.length / 1024).toFixed(0)} KiB) opened and drawn with its text layer: median ${median(results.map((r) => r.firstPageMs)).toFixed(1)} ms over ${ROUNDS}`);
  console.log(`countPdfPages of a ${(first.largeBytes / 1024 / 1024).toFixed(0)} MiB file (${first.counted} page): median ${median(results.map((r) => r.countMs)).toFixed(1)} ms over ${ROUNDS}`);
  await close();
} finally {
  await teardown();
}
