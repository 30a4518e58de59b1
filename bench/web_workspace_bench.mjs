// Projects dashboard work per keystroke and to first rows (printed, never asserted), over 400 jobs
// of both scopes shaped like a busy user's: grouping them into projects, then filtering for each
// prefix of a typed search (with a type filter and a date range on top), and the whole path from
// two fresh job lists to the first page of rows as the dashboard derives it. Runs the page's own
// modules, bundled with web/'s bundler.
//
//     node bench/web_workspace_bench.mjs [jobs] [rounds]     # defaults 400 and 200
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(root, 'web', 'package.json'));
const { build } = require('rolldown');

const JOBS = Number(process.argv[2] ?? 400);
const ROUNDS = Number(process.argv[3] ?? 200);
const TYPED = 'remote monitoring';

async function loadModel() {
  const dir = mkdtempSync(join(tmpdir(), 'workspace-bench-'));
  const file = join(dir, 'dashboard-model.mjs');
  await build({
    input: join(root, 'web', 'workspace', 'dashboard', 'dashboard-model.ts'),
    output: { file, format: 'esm' },
    logLevel: 'silent',
  });
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Jobs of every type; a third grouped into projects with extractions, one in ten shared. */
function jobs(count) {
  let seed = 7;
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), seed | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
  const words = ['remote', 'monitoring', 'heart', 'failure', 'statins', 'sleep', 'spindles', 'renal', 'outcomes', 'children', 'trial', 'cohort'];
  const title = () => Array.from({ length: 4 }, () => words[Math.floor(random() * words.length)]).join(' ');
  const start = Date.UTC(2026, 0, 1);
  const out = [];
  for (let i = 0; out.length < count; i += 1) {
    const at = () => new Date(start + Math.floor(random() * 300 * 86_400_000)).toISOString();
    const status = random() < 0.1 ? 'running' : random() < 0.05 ? 'failed' : 'complete';
    const name = title();
    const id = `job-${i}`;
    if (i % 3 === 0) {
      const group = `g-${i}`;
      out.push({ id: `${id}-a`, job_type: 'abstract_screening', status, group_id: group, updated_at: at(), abstract_screening_job: { review_title: name, processed_papers: 10, total_papers: 10 } });
      out.push({ id: `${id}-f`, job_type: 'full_text_screening', status: 'complete', group_id: group, updated_at: at(), full_text_screening_job: { review_title: name, pdfs_available: 3, total_pdfs: 3 } });
      out.push({ id: `${id}-e`, job_type: 'data_extraction', status: 'complete', source_job_id: `${id}-f`, updated_at: at(), data_extraction_job: { review_title: name } });
    } else {
      const type = ['abstract_screening', 'full_text_screening', 'pharmacovigilance', 'data_extraction'][i % 4];
      out.push({ id, job_type: type, status, updated_at: at(), abstract_screening_job: { review_title: name }, pv_job: type === 'pharmacovigilance' ? { drug: name } : null });
    }
  }
  return out.slice(0, count).map((job, i) => (i % 10 === 0 ? { ...job, access: 'viewer' } : job));
}

function time(label, rounds, run, per = 1) {
  run();
  const samples = [];
  for (let i = 0; i < rounds; i += 1) {
    const begin = performance.now();
    run();
    samples.push((performance.now() - begin) / per);
  }
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  const p95 = samples[Math.floor(samples.length * 0.95)];
  console.log(`${label.padEnd(58)} median ${median.toFixed(3)} ms   p95 ${p95.toFixed(3)} ms`);
}

const model = await loadModel();
const all = jobs(JOBS);
const mine = all.filter((j) => j.access !== 'viewer');
const shared = all.filter((j) => j.access === 'viewer');
console.log(`${all.length} jobs (${mine.length} own, ${shared.length} shared), ${ROUNDS} rounds`);

const range = { start: new Date(2026, 2, 1), end: new Date(2026, 8, 30) };
let shown = 0;
time(`group and filter, per keystroke of "${TYPED}" (all scopes)`, ROUNDS, () => {
  for (let n = 1; n <= TYPED.length; n += 1) {
    const view = model.dashboardView(mine, shared, 'all', { ...model.noFilters, search: TYPED.slice(0, n) });
    shown = view.shown.length;
  }
}, TYPED.length);
console.log(`  last keystroke shows ${shown} projects`);
time('the same, with type "combined" and a date range', ROUNDS, () => {
  for (let n = 1; n <= TYPED.length; n += 1) {
    model.dashboardView(mine, shared, 'all', { type: 'combined', status: 'all', search: TYPED.slice(0, n), range });
  }
}, TYPED.length);
time('fresh lists to the first page of rows (one reload)', ROUNDS, () => {
  const own = model.dashboardJobs(mine);
  const others = model.dashboardJobs(shared);
  const view = model.dashboardView(own, others, 'mine', model.noFilters);
  model.pageOf(view.shown, 1);
  model.expiringJobs([...own, ...others]);
});
