// CSV export and the notifications inbox at size (printed, never asserted): buildCsvBlob of
// 50,000 rows of 11 columns with every cell guarded and quoted, the per-document screening
// export of the same rows; and an inbox of 10,000 rows: paged in 30 at a time through the
// page's list reducer, grouped by day, a pushed duplicate and a new notification, one dismissal.
// Runs the shell's own modules, compiled from TypeScript with web/'s compiler; the download and
// dialog modules export_csv reaches are replaced by empty ones, as nothing is saved here.
//
//     node bench/web_console_bench.mjs [csv rows] [inbox rows] [rounds]   # defaults 50000, 10000, 5
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(root, 'web', 'package.json'));
const ts = require('typescript');

const CSV_ROWS = Number(process.argv[2] ?? 50_000);
const INBOX_ROWS = Number(process.argv[3] ?? 10_000);
const ROUNDS = Number(process.argv[4] ?? 5);
const MODULES = ['shell/kit/components/export-csv.ts', 'shell/account/notifications/inbox-model.ts', 'shell/kit/session/in-app-target.ts'];
const STUBS = {
  '@mantine/modals': 'export const modals = { openConfirmModal() {} };',
  '../desktop/downloads': 'export async function saveDownload() {}',
};
const PACKAGES = { papaparse: require.resolve('papaparse'), dayjs: require.resolve('dayjs') };

async function loadModules() {
  const dir = mkdtempSync(join(tmpdir(), 'console-bench-'));
  try {
    const stubFiles = {};
    for (const [name, text] of Object.entries(STUBS)) {
      const file = join(dir, `stub-${Object.keys(stubFiles).length}.mjs`);
      writeFileSync(file, text);
      stubFiles[name] = pathToFileURL(file).href;
    }
    for (const path of MODULES) {
      const source = readFileSync(join(root, 'web', path), 'utf8');
      const { outputText } = ts.transpileModule(source, {
        compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, verbatimModuleSyntax: false },
      });
      const out = join(dir, path.replace(/\.ts$/, '.mjs'));
      mkdirSync(dirname(out), { recursive: true });
      const linked = outputText.replace(/from '([^']+)'/g, (whole, name) => {
        if (stubFiles[name]) return `from '${stubFiles[name]}'`;
        if (PACKAGES[name]) return `from '${pathToFileURL(PACKAGES[name]).href}'`;
        return name.startsWith('.') ? `from '${name}.mjs'` : whole;
      });
      writeFileSync(out, linked);
    }
    const load = (path) => import(pathToFileURL(join(dir, path.replace(/\.ts$/, '.mjs'))).href);
    const [csv, inbox] = await Promise.all(MODULES.slice(0, 2).map(load));
    return { ...csv, ...inbox };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const { buildCsvBlob, documentScreeningCsv, listReducer, EMPTY_LIST, groupByDay } = await loadModules();

/** Screening rows with the mix a real export has: long reasons, formula-led names, gaps. */
function screeningRows(count) {
  const rows = [];
  for (let i = 0; i < count; i += 1) {
    rows.push({
      original_filename: i % 50 === 0 ? `=HYPERLINK("x${i}")` : `Smith ${2000 + (i % 25)} - trial report ${i}.pdf`,
      size_bytes: 100_000 + ((i * 7919) % 5_000_000),
      screening_status: i % 40 === 0 ? 'failed' : 'complete',
      decision: ['include', 'exclude', 'maybe'][i % 3],
      reasoning: `Population matches; intervention is ${i % 2 ? 'drug' : 'placebo'}-controlled, "randomised", n=${i % 900}, follow-up ${i % 24} months.`,
      error_message: i % 40 === 0 ? '-Unreadable PDF' : null,
      screened_at: new Date(Date.UTC(2026, 2, 1) + i * 1000).toISOString(),
      pdf_available: i % 4 !== 0,
      delete_after: i % 4 !== 0 ? '2026-04-01T00:00:00Z' : null,
      found_ids: { doi: { value: `10.1000/j.${i}` }, pmid: i % 3 ? { value: 30_000_000 + i } : null },
    });
  }
  return rows;
}

const FIELDS = ['Filename', 'Size Bytes', 'Screening Status', 'Decision', 'Reasoning', 'Error', 'Screened At', 'PDF Available', 'PDF Available Until', 'DOI (found)', 'PMID (found)'];

function csvRecords(rows) {
  return rows.map((r) => ({
    Filename: r.original_filename,
    'Size Bytes': r.size_bytes,
    'Screening Status': r.screening_status,
    Decision: r.decision,
    Reasoning: r.reasoning,
    Error: r.error_message,
    'Screened At': r.screened_at,
    'PDF Available': r.pdf_available ? 'Yes' : 'No',
    'PDF Available Until': r.delete_after,
    'DOI (found)': r.found_ids.doi.value,
    'PMID (found)': r.found_ids.pmid?.value,
  }));
}

function inboxRows(count) {
  const start = Date.now();
  return Array.from({ length: count }, (_, i) => ({
    id: `ntf_${i}`,
    kind: ['comment', 'job_complete', 'job_failed', 'invitation'][i % 4],
    title: `Screening update ${i}`,
    body: `Stage ${i % 7} of the review changed.`,
    link: i % 2 ? '/workspace?tab=results' : undefined,
    created_at: new Date(start - i * 900_000).toISOString(),
  }));
}

function time(label, fn) {
  const runs = [];
  let result;
  for (let round = 0; round < ROUNDS; round += 1) {
    const t0 = performance.now();
    result = fn();
    runs.push(performance.now() - t0);
  }
  runs.sort((a, b) => a - b);
  const median = runs[Math.floor(runs.length / 2)];
  console.log(`${label.padEnd(58)} median ${median.toFixed(1).padStart(8)} ms   best ${runs[0].toFixed(1).padStart(8)} ms`);
  return result;
}

const rows = screeningRows(CSV_ROWS);
const records = csvRecords(rows);
console.log(`CSV: ${CSV_ROWS.toLocaleString('en')} rows x ${FIELDS.length} columns, ${ROUNDS} rounds`);
const blob = time('buildCsvBlob (guarded, every field quoted)', () => buildCsvBlob(FIELDS, records));
console.log(`  ${(blob.size / 1_048_576).toFixed(1)} MiB`);
time('per-document screening export text', () => documentScreeningCsv(rows));

const all = inboxRows(INBOX_ROWS);
console.log(`Inbox: ${INBOX_ROWS.toLocaleString('en')} rows, pages of 30, ${ROUNDS} rounds`);
const full = time('all pages through the list reducer', () => {
  let state = EMPTY_LIST;
  for (let offset = 0; offset < all.length; offset += 30) {
    state = listReducer(state, { type: 'loaded', offset, page: { notifications: all.slice(offset, offset + 30), total: all.length } });
  }
  return state;
});
const groups = time('grouped by day', () => groupByDay(full.rows));
console.log(`  ${groups.length} day groups`);
time('a pushed listed id, then a new one', () => {
  const same = listReducer(full, { type: 'created', entry: { id: 'ntf_9999' } });
  return listReducer(same, { type: 'created', entry: { id: 'live-new', title: 'New' } });
});
time('one dismissal', () => listReducer(full, { type: 'removed', entry: { id: `ntf_${INBOX_ROWS >> 1}` } }));
