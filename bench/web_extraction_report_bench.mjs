// The extraction report's pure work (printed, never asserted): filtering an 80-paper by 60-field
// matrix per keystroke (fields kept and every cell's text and dot), and finding a quote in a page
// of text items the way the PDF viewer does when the service gave no box. Bundles the report's
// own modules with web/'s bundler.
//
//     node bench/web_extraction_report_bench.mjs [papers] [fields] [rounds]   # defaults 80, 60, 5
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const web = join(root, 'web');
const require = createRequire(join(web, 'package.json'));
const { build } = require('rolldown');

const PAPERS = Number(process.argv[2] ?? 80);
const FIELDS = Number(process.argv[3] ?? 60);
const ROUNDS = Number(process.argv[4] ?? 5);

const dir = mkdtempSync(join(web, 'node_modules', '.report-bench-'));
try {
  const entry = join(dir, 'entry.ts');
  writeFileSync(
    entry,
    `export { matrixFields, cellText } from '${web}/extraction_safety_admin/extraction/report/report-model';
export { dotClass } from '${web}/shell/kit/evidence/evidence';
export { findQuoteInItems } from '${web}/shell/kit/evidence/viewer-model';\n`,
  );
  const out = join(dir, 'bundle.mjs');
  await build({ input: entry, output: { file: out, format: 'esm' }, logLevel: 'silent' });
  const m = await import(pathToFileURL(out).href);

  const papers = Array.from({ length: PAPERS }, (_, p) => ({
    paper_id: `p${p}`,
    study_key: `Author ${p} ${2000 + (p % 25)}`,
    fields: Object.fromEntries(
      Array.from({ length: FIELDS }, (_, f) => [`field_${f}`, { value: `${(p * 7 + f) % 997}.${f % 10} units`, quote: `The value was ${(p * 7 + f) % 997}.${f % 10} units in arm ${f}.`, page: 1 + (f % 9), source_type: f % 11 ? 'text' : 'figure', quote_in_paper: f % 13 !== 0 }]),
    ),
    highlights: Object.fromEntries(Array.from({ length: FIELDS }, (_, f) => [`field_${f}`, { page: 1 + (f % 9), rects: f % 3 ? [[72, 700, 400, 712]] : [] }])),
  }));

  const typed = 'units in arm 4';
  const times = [];
  for (let r = 0; r < ROUNDS; r += 1) {
    for (let k = 1; k <= typed.length; k += 1) {
      const t0 = performance.now();
      const fields = m.matrixFields(papers, null, typed.slice(0, k));
      for (const key of fields) for (const p of papers) m.cellText(p.fields[key]), m.dotClass(p, key);
      times.push(performance.now() - t0);
    }
  }
  times.sort((a, b) => a - b);
  const pct = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(2);
  console.log(`matrix ${PAPERS}x${FIELDS} filter keystroke: median ${pct(0.5)} ms, p95 ${pct(0.95)} ms`);

  // A dense page: 60 lines of 8 items each; the quote sits near the end.
  const words = 'sleep spindle density rose after training in the treated group compared with controls'.split(' ');
  const items = [];
  for (let line = 0; line < 60; line += 1) for (let i = 0; i < 8; i += 1) items.push({ str: `${words[(line + i) % words.length]} ${line}-${i}`, transform: [10, 0, 0, 10, 72 + i * 60, 760 - line * 12], width: 55, height: 10 });
  const quote = items.slice(400, 420).map((it) => it.str).join(' ');
  const partial = `${quote.slice(0, 60)} text the page never prints at all, for many more characters than matched`;
  for (const [name, q] of [['full quote', quote], ['partial quote', partial]]) {
    const t0 = performance.now();
    for (let r = 0; r < 200; r += 1) m.findQuoteInItems(q, items, 1);
    console.log(`page search, ${items.length} items, ${name}: ${((performance.now() - t0) / 200).toFixed(3)} ms per page`);
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
