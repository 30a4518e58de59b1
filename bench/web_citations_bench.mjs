// Citation-file parsing as the Library page runs it (web/library/citations), over generated
// exports just under the 10 MB text limit with 9,500 records each (the record limit is 10,000):
// prints the median time and memory growth per format, never asserts.
//
//     node bench/web_citations_bench.mjs [runs]        # runs per format, default 5 (after one warm-up)
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { median } from './lib/measure.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const LIMIT = 10_485_760;
const RECORDS = 9_500;
const web = join(dirname(fileURLToPath(import.meta.url)), '../web');

const { runnerImport } = await import(createRequire(join(web, 'package.json')).resolve('vite'));
const { module: citations } = await runnerImport(join(web, 'library/citations/parse-citations.ts'), {
  configFile: false,
  root: web,
  logLevel: 'silent',
});

/** Pads each record's abstract so that `records` of them fill the text limit nearly to the end. */
function fill(make, header = '') {
  const bare = make(RECORDS - 1, '').length;
  const pad = Math.floor((LIMIT - header.length - 64) / RECORDS) - bare;
  let text = header;
  for (let i = 0; i < RECORDS; i++) text += make(i, 'a'.repeat(pad - String(i).length) + i);
  return text;
}

const formats = {
  'BibTeX (.bib)': () =>
    fill(
      (i, abs) =>
        `@article{key${i},\n  title = {A study of {BibTeX} parsing, part ${i}},\n  author = {Smith, Jane and Doe, Alex},\n` +
        `  journal = {Journal of Tests},\n  year = {2021},\n  volume = {3},\n  pages = {1--9},\n  doi = {10.5555/b.${i}},\n  abstract = {${abs}}\n}\n\n`,
    ),
  'RIS (.ris)': () =>
    fill(
      (i, abs) =>
        `TY  - JOUR\r\nAU  - Smith, Jane\r\nAU  - Doe, Alex\r\nTI  - A study of RIS parsing, part ${i}\r\nT2  - Journal of Tests\r\n` +
        `PY  - 2021\r\nDO  - 10.5555/r.${i}\r\nAB  - ${abs}\r\nER  - \r\n\r\n`,
    ),
  'NBIB (.nbib)': () =>
    fill(
      (i, abs) =>
        `PMID- ${i + 1}\r\nTI  - A study of NBIB parsing, part ${i}\r\nFAU - Smith, Jane\r\nDP  - 2021 Jan\r\n` +
        `LID - 10.5555/n.${i} [doi]\r\nAB  - ${abs}\r\nJT  - Journal of Tests\r\n\r\n`,
    ),
  'CSV (.csv)': () =>
    fill((i, abs) => `"A study of CSV parsing, part ${i}","Smith, Jane",2021,10.5555/c.${i},${abs}\r\n`, 'title,author,year,doi,abstract\r\n'),
};
const names = { 'BibTeX (.bib)': 'x.bib', 'RIS (.ris)': 'x.ris', 'NBIB (.nbib)': 'x.nbib', 'CSV (.csv)': 'x.csv' };

console.log(`parseCitations, ${RECORDS} records per file, median of ${RUNS} runs after one warm-up (node ${process.version})`);
for (const [format, make] of Object.entries(formats)) {
  const text = make();
  const times = [];
  let growth = 0;
  let kept = 0;
  for (let run = 0; run <= RUNS; run++) {
    globalThis.gc?.();
    const before = process.memoryUsage().heapUsed;
    const start = performance.now();
    const result = citations.parseCitations(names[format], text);
    const took = performance.now() - start;
    kept = result.references.length;
    growth = Math.max(growth, process.memoryUsage().heapUsed - before);
    if (run > 0) times.push(took);
  }
  const mib = (bytes) => `${(bytes / 1_048_576).toFixed(1)} MiB`;
  console.log(
    `  ${format.padEnd(14)} ${mib(text.length).padStart(9)} text  ${String(kept).padStart(5)} references  ` +
      `${median(times).toFixed(0).padStart(6)} ms median  (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})` +
      `  heap +${mib(growth)}${globalThis.gc ? '' : ' (run node --expose-gc for a cleaner figure)'}`,
  );
}
