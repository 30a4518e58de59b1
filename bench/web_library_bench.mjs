// Library page filtering, per keystroke, over a 50,000-reference library (printed, never
// asserted): the shown list for each prefix of a typed search, with the counts per collection
// and the review pool the page works out beside it; once searching the whole library each time,
// once narrowing the last result as the page does while the user types on. Runs the page's own
// module, compiled from TypeScript with web/'s compiler.
//
// The typed searches match a known share of the library, and each line prints how many rows its
// last search showed: an author surname given to about 1 % of references, and a title word in
// about 5 % of titles. Neither occurs anywhere else in a record.
//
//     node bench/web_library_bench.mjs [items] [rounds]     # defaults 50000 and 5
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(root, 'web', 'package.json'));
const ts = require('typescript');

const ITEMS = Number(process.argv[2] ?? 50_000);
const ROUNDS = Number(process.argv[3] ?? 5);
const SURNAME = 'Halvorsen';
const SURNAME_SHARE = 0.01;
const TITLE_WORD = 'sepsis';
const TITLE_WORD_SHARE = 0.05;
const SEARCHES = [
  [SURNAME.toLowerCase(), `author surname, in ~${SURNAME_SHARE * 100} % of references`],
  [TITLE_WORD, `title word, in ~${TITLE_WORD_SHARE * 100} % of titles`],
];

async function loadFilter() {
  const source = readFileSync(join(root, 'web', 'library', 'library-filter.ts'), 'utf8');
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, verbatimModuleSyntax: false },
  });
  const dir = mkdtempSync(join(tmpdir(), 'library-bench-'));
  const file = join(dir, 'library-filter.mjs');
  writeFileSync(file, outputText);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A library shaped like a real one: varied titles and authors, some PDFs, a few collections each. */
function library(count) {
  // mulberry32: 32-bit integer steps (Math.imul), so no product leaves the exact range of a
  // double, and a period of 2^32 draws.
  let seed = 42;
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), seed | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
  const words = ['heart', 'failure', 'renal', 'cohort', 'trial', 'randomised', 'outcomes', 'therapy', 'children', 'adults', 'risk', 'meta-analysis', 'screening', 'cancer', 'diabetes', 'stroke'];
  const names = ['Smith', 'Jones', 'Garcia', 'Nguyen', 'Okafor', 'Müller', 'Rossi', 'Tanaka', 'Kowalski', 'Silva',
    'Andersson', 'Brown', 'Chen', 'Dubois', 'Esposito', 'Fischer', 'Gonzalez', 'Haddad', 'Ivanova', 'Jensen',
    'Kim', 'Lefebvre', 'Martin', 'Novak', 'Olsen', 'Patel', 'Quispe', 'Ramos', 'Sato', 'Wang'];
  const pick = (list) => list[Math.floor(random() * list.length)];
  const collections = Array.from({ length: 40 }, (_, at) => `c${at}`);
  return Array.from({ length: count }, (_, at) => {
    const pdf = random() < 0.4;
    const title = Array.from({ length: 8 + Math.floor(random() * 8) }, () => pick(words));
    if (random() < TITLE_WORD_SHARE) title.splice(Math.floor(random() * title.length), 0, TITLE_WORD);
    const authors = Array.from({ length: 1 + Math.floor(random() * 5) }, () => `${pick(names)}, ${pick(['A.', 'B.', 'Jane', 'Alex'])}`);
    if (random() < SURNAME_SHARE) authors.splice(Math.floor(random() * (authors.length + 1)), 0, `${SURNAME}, Ingrid`);
    return {
      id: `00000000-0000-4000-8000-${String(at).padStart(12, '0')}`,
      title: title.join(' '),
      authors: authors.join('; '),
      year: String(1990 + Math.floor(random() * 36)),
      doi: random() < 0.7 ? `10.${1000 + Math.floor(random() * 9000)}/${at}` : '',
      abstract_text: random() < 0.6 ? Array.from({ length: 120 }, () => pick(words)).join(' ') : '',
      collection: '',
      filename: pdf ? `paper-${at}.pdf` : '',
      size: pdf ? 1_000_000 : 0,
      hash: '',
      added: '2026-01-01 10:00:00',
      journal: random() < 0.5 ? 'Journal of Studies' : '',
      url: '',
      citation_json: '',
      collection_ids: Array.from({ length: Math.floor(random() * 3) }, () => pick(collections)),
    };
  });
}

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms`;
}

const filter = await loadFilter();
const items = library(ITEMS);
const selection = new Set(items.slice(0, 500).map((item) => item.id));
console.log(`library: ${ITEMS.toLocaleString('en-US')} references; each search typed one keystroke at a time, x ${ROUNDS} rounds`);

const share = (rows, of) => `${rows} rows, ${((100 * rows) / of).toFixed(2)} %`;
const cases = [
  ['all papers, all references', { collection: '', filter: 'all' }],
  ['one collection, all references', { collection: 'c7', filter: 'all' }],
  ['all papers, needs fixing', { collection: '', filter: 'issues' }],
];
for (const [typed, what] of SEARCHES) {
  const matched = filter.shownItems(items, { collection: '', filter: 'all', search: typed }).length;
  // A search that shows nothing would time empty lists: stop rather than print such figures.
  if (matched === 0) throw new Error(`"${typed}" matches no reference: the generated library lost it`);
  console.log(`\n"${typed}" (${what}; ${typed.length} keystrokes): the whole library shows ${share(matched, ITEMS)}`);
  for (const [name, query] of cases) {
    const all = filter.shownItems(items, { ...query, search: '' }).length;
    for (const way of ['afresh', 'narrowing']) {
      const samples = [];
      let shown = 0;
      for (let round = 0; round <= ROUNDS; round += 1) {
        // the page keeps one narrowing filter for as long as it is shown; a round is one typing
        const shownItems = way === 'afresh' ? filter.shownItems : filter.narrowingShownItems();
        for (let end = 1; end <= typed.length; end += 1) {
          const start = performance.now();
          const list = shownItems(items, { ...query, search: typed.slice(0, end) });
          filter.collectionCounts(items);
          filter.reviewPool(list, selection);
          const took = performance.now() - start;
          if (round > 0) samples.push(took); // round 0 warms up
          shown = list.length;
        }
      }
      console.log(`  ${`${name}, ${way}`.padEnd(45)} per keystroke: ${stats(samples)}  (last search shows ${share(shown, all)} of ${all})`);
    }
  }
}

const counts = [];
for (let round = 0; round < 20; round += 1) {
  const start = performance.now();
  filter.collectionCounts(items);
  counts.push(performance.now() - start);
}
console.log(`\n  ${'counts per collection alone'.padEnd(45)} ${stats(counts)}`);
