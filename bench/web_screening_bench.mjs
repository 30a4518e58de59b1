// Starting a screening, measured in Node on the page's own modules (printed, never asserted):
// the Review step's figures and lead text, and the submission body, for 50,000 records.
//
//     node bench/web_screening_bench.mjs [rounds]        # default 5 (after one warm-up)
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { timedRounds as timed } from './lib/measure.mjs';

const webRoot = join(import.meta.dirname, '..', 'web');
const ROUNDS = Number(process.argv[2] ?? 5);
const { createServer } = await import(pathToFileURL(join(webRoot, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);

const server = await createServer({ root: webRoot, configFile: false, logLevel: 'error', server: { middlewareMode: true }, appType: 'custom' });
try {
  const model = await server.ssrLoadModule('/workspace/new_task/wizard-model.ts');
  const rows = Array.from({ length: 50_000 }, (_, i) => ({
    title: `Randomised trial ${i} of an intervention in adults`,
    abstract: `Background: a study of ${i} participants. Methods: randomised. Results: mixed.`,
    doi: i % 3 === 0 ? `10.1000/trial.${i}` : '',
    author: ['Smith J', 'Jones K'],
    year: `${1990 + (i % 35)}`,
  }));
  const skipped = Array.from({ length: 50_000 }, (_, i) => ({ source_file: 'export.ris', position: i, reason: 'missing_abstract', title: `Skipped ${i}` }));
  const records = { rows, sources: [{ name: 'export.ris', rows: rows.length, dropped: skipped.length }], fileName: 'export.ris', numRowsDropped: skipped.length, skippedRecords: skipped, numDuplicatesRemoved: 120, dedupeRun: true };
  const pdfs = { docs: [] };
  const criteria = { title: 'Statins', question: 'Do statins help?', inclusion: ['RCT'], exclusion: ['Animals'] };
  const options = { criteria, reasonDetail: 'short', living: false, phiAsked: false, phi: null, facts: model.NO_FACTS };

  await timed('Review step figures and lead text, 50,000 records', ROUNDS, () => {
    const f = model.figures('abstract', model.NO_FACTS, records, pdfs);
    model.leadText(f, criteria.title, model.NO_FACTS, true);
    model.uploadComplete('abstract', model.NO_FACTS, records, pdfs);
    model.recordAccounting(f.count, records.numDuplicatesRemoved, records.numRowsDropped, records.fileName);
  });
  let size = 0;
  await timed('submission body and JSON, 50,000 records and 50,000 skipped', ROUNDS, () => {
    size = JSON.stringify(model.abstractsBody(records, options)).length;
  });
  console.log(`body size: ${(size / 1_048_576).toFixed(1)} MB`);
} finally {
  await server.close();
}
