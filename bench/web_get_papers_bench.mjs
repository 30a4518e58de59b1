// The Get papers page's heavy steps (printed, never asserted): a 20,000-paper project read in 40
// pages of 500 through the app's REST client and turned into rows, a pasted list of 5,000 lines
// parsed, and page 1 of a 500-page PDF read and judged against the list. The page's own modules
// run in Node through Vite's module loader (so its build settings resolve); the service answers
// from memory, so the times are the page's own work; the PDF is made by the stand-in's writer and
// read with the app's PDF library and its options.
//
//     node bench/web_get_papers_bench.mjs [rounds]     # default 5, after one warm-up
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { makePdf } from '../standin/lib/pdf.mjs';
import { makeResult } from '../standin/lib/routes/results.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const web = join(root, 'web');
const require = createRequire(join(web, 'package.json'));
const ROUNDS = Number(process.argv[2] ?? 5);

process.env.VITE_AUTH_DOMAIN ??= 'http://127.0.0.1:8001';
process.env.VITE_AUTH_CLIENT_ID ??= 'bench';
process.env.VITE_AUTH_AUDIENCE ??= 'https://api.folvendrix.com';
process.env.VITE_API_BASE ??= 'http://127.0.0.1:8000';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function measure(label, rounds, fn) {
  await fn();
  const times = [];
  let note = '';
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    note = await fn();
    times.push(performance.now() - start);
  }
  console.log(`${label}: median ${median(times).toFixed(1)} ms, best ${Math.min(...times).toFixed(1)} ms${note ? ` (${note})` : ''}`);
}

const { createServer } = await import(pathToFileURL(require.resolve('vite')).href);
const vite = await createServer({ root: web, configFile: false, logLevel: 'error', server: { middlewareMode: true, hmr: false }, appType: 'custom' });
try {
  const service = await vite.ssrLoadModule('/get_papers/data/service.ts');
  const rows = await vite.ssrLoadModule('/get_papers/data/rows.ts');
  const ids = await vite.ssrLoadModule('/get_papers/data/identifiers.ts');
  const review = await vite.ssrLoadModule('/get_papers/data/review.ts');

  // 20,000 included papers, answered page by page as JSON text, as the service would.
  const TOTAL = 20_000;
  const results = Array.from({ length: TOTAL }, (_, i) => makeResult(i, { decision: 'include' }));
  let requests = 0;
  globalThis.fetch = async (url) => {
    requests += 1;
    const offset = Number(new URL(url).searchParams.get('offset'));
    const body = JSON.stringify({ papers: results.slice(offset, offset + 500), total: TOTAL });
    return new Response(body, { status: 200, headers: { 'Content-Type': 'application/json' } });
  };
  const test = ids.libraryTest(results.slice(0, 2_000).map((r, i) => ({ filename: i % 2 ? 'x.pdf' : '', doi: r.doi, title: r.title })));
  await measure(`project of ${TOTAL.toLocaleString('en')} papers, 40 pages read and made into rows`, ROUNDS, async () => {
    requests = 0;
    const papers = await service.projectResults('job_bench', 'token');
    const made = rows.projectRows(papers, 'Bench review', test);
    return `${requests} requests, ${made.length.toLocaleString('en')} rows`;
  });

  const lines = Array.from({ length: 5_000 }, (_, i) =>
    i % 10 === 9 ? 'a note with no identifier' : i % 3 === 0 ? `https://doi.org/10.5555/Bench.${i}).` : i % 3 === 1 ? `PMID: ${30_000_000 + i}` : `https://pubmed.ncbi.nlm.nih.gov/${31_000_000 + i}/`,
  ).join('\n');
  await measure('pasted list of 5,000 lines parsed', ROUNDS, async () => {
    const parsed = rows.lineRows(lines, '2026-12-27');
    return `${parsed.rows.length.toLocaleString('en')} rows, ${parsed.leftOut} left out`;
  });

  const FONTS = `${join(dirname(require.resolve('pdfjs-dist/package.json')), 'standard_fonts')}/`;
  const pdfjs = await import(pathToFileURL(require.resolve('pdfjs-dist/legacy/build/pdf.mjs')).href);
  const big = makePdf(
    Array.from({ length: 500 }, (_, i) => (i === 0 ? 'A randomised trial of melatonin\nhttps://doi.org/10.5555/sleep.2020.0001' : `Page ${i + 1}\nMethods and results`)),
  );
  const list = results.slice(0, 500).map((r) => ({ id: r.id, title: r.title, doi: r.doi, pmid: r.pmid }));
  await measure('page 1 of a 500-page PDF read and judged', ROUNDS, async () => {
    const task = pdfjs.getDocument({ data: new Uint8Array(big), isEvalSupported: false, useWasm: false, enableXfa: false, useWorkerFetch: false, standardFontDataUrl: FONTS });
    const doc = await task.promise;
    const page = await doc.getPage(1);
    const content = await page.getTextContent();
    const text = content.items.map((item) => item.str ?? '').join(' ');
    const verdict = review.judge(text, list[0], list);
    await task.destroy();
    return `${doc.numPages} pages, ${verdict.verdict} by ${verdict.by}`;
  });
} finally {
  await vite.close();
}
