// The record steps of a new screening, measured in Node on the page's own modules (printed,
// never asserted): a 50,000-row record set through its operations, and opening a 128 MB ZIP of
// 1,000 PDFs with the time and the peak memory it takes.
//
//     node bench/web_records_bench.mjs [rounds]        # default 5 (after one warm-up)
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { timedRounds as timed } from './lib/measure.mjs';

const webRoot = join(import.meta.dirname, '..', 'web');
const ROUNDS = Number(process.argv[2] ?? 5);
const { createServer } = await import(pathToFileURL(join(webRoot, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);
const { zipSync } = await import(pathToFileURL(join(webRoot, 'node_modules', 'fflate', 'esm', 'index.mjs')).href);

const server = await createServer({ root: webRoot, configFile: false, logLevel: 'error', server: { middlewareMode: true }, appType: 'custom' });
try {
  const set = await server.ssrLoadModule('/workspace/new_screening/records/record-set.ts');
  const archive = await server.ssrLoadModule('/shell/kit/upload/archive.ts');

  // 50 files of 1,000 records each, and 50,000 skipped records.
  const sources = Array.from({ length: 50 }, (_, s) => ({
    source: { name: `export-${s}.ris`, rows: 1000, dropped: 1000 },
    rows: Array.from({ length: 1000 }, (_, i) => ({
      title: `Randomised trial ${s}-${i} of an intervention in adults`,
      abstract: 'Background. Methods. Results. Conclusions. '.repeat(20),
      doi: i % 3 ? `10.1000/${s}.${i}` : '',
      author: ['Smith, A', 'Jones, B', 'Okafor, C'],
      year: i % 7 ? String(1990 + (i % 30)) : 'n.d.',
    })),
    skipped: Array.from({ length: 1000 }, (_, i) => ({ source_file: `export-${s}.ris`, position: i + 1, reason: 'missing_abstract', title: `Skipped ${i}`, author: ['X, Y'] })),
  }));
  let state;
  await timed('merge 50 sources into a 50,000-row set', ROUNDS, () => {
    state = set.mergeSources(set.emptyUploadState, sources);
  });
  await timed('remove the middle source', ROUNDS, () => set.removeSource(state, 25));
  await timed('record metadata of 50,000 rows', ROUNDS, () => set.recordMetadata(state.rows));
  await timed('limit 50,000 skipped records', ROUNDS, () => set.limitSkippedRecords(state.skippedRecords));
  await timed('skipped-records CSV of 50,000', ROUNDS, () => set.skippedRecordsCsv(state.skippedRecords).size);
  const after = state.rows.filter((_, i) => i % 10);
  await timed('rows removed by duplicate removal (50,000 → 45,000)', ROUNDS, () => set.removedRowIndices(state.rows, after));

  // A 128 MB archive of 1,000 PDFs, stored as most scanned PDFs are (they hardly compress).
  const members = {};
  const body = new Uint8Array(131_000);
  for (let i = 0; i < body.length; i += 1) body[i] = (i * 2654435761) >>> 24;
  for (let i = 0; i < 1000; i += 1) members[`papers/paper-${String(i).padStart(4, '0')}.pdf`] = body;
  const zipped = zipSync(members, { level: 0 });
  console.log(`archive: ${(zipped.length / 1_048_576).toFixed(1)} MB, 1,000 members`);
  const blob = new Blob([zipped]);
  const open = () => archive.readArchive({ name: 'papers.zip', size: blob.size, stream: () => blob.stream() }, archive.DROP_EXPANDED_BUDGET);
  for (let round = 0; round <= ROUNDS; round += 1) {
    globalThis.gc?.();
    const base = process.memoryUsage();
    let peak = 0;
    let peakBuffers = 0;
    const sample = () => {
      const m = process.memoryUsage();
      peak = Math.max(peak, m.rss - base.rss);
      peakBuffers = Math.max(peakBuffers, m.arrayBuffers - base.arrayBuffers);
    };
    const probe = setInterval(sample, 5);
    const start = performance.now();
    const result = await open();
    const ms = performance.now() - start;
    clearInterval(probe);
    sample();
    if (round > 0) {
      // Buffers are what the archive's members cost; the resident set also counts reused heap.
      const mb = (n) => (n / 1_048_576).toFixed(0);
      console.log(`open the 128 MB ZIP: ${ms.toFixed(0)} ms, ${result.files.length} PDFs, peak extra buffers ${mb(peakBuffers)} MB, resident set ${mb(peak)} MB`);
    }
  }
} finally {
  await server.close();
}
