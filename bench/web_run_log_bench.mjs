// Exporting a project's run log, measured in Node on the page's own modules (printed, never
// asserted): 5,000 comments loaded in pages of 500 from a stubbed service, then written as the
// Markdown transcript and as the CSV, over five runs with criteria changes between them.
//
//     node bench/web_run_log_bench.mjs [rounds]        # default 5 (after one warm-up)
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { timedRounds as timed } from './lib/measure.mjs';

const webRoot = join(import.meta.dirname, '..', 'web');
const ROUNDS = Number(process.argv[2] ?? 5);
const COMMENTS = 5000;
const { createServer } = await import(pathToFileURL(join(webRoot, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);

const server = await createServer({ root: webRoot, configFile: false, logLevel: 'error', server: { middlewareMode: true }, appType: 'custom' });
try {
  const log = await server.ssrLoadModule('/workspace/results/run_log/run-log-model.ts');
  const start = Date.UTC(2026, 0, 1);
  const all = Array.from({ length: COMMENTS }, (_, i) => ({
    id: `c${i}`,
    body: i % 50 === 0 ? `# heading-like line ${i}\n=SUM(A1:A9) and a second line` : `Comment ${i}: the exclusion of report ${i % 300} looks right, but check the population.`,
    author_name: ['Ana Ruiz', 'Kofi Osei', 'Tess Tester'][i % 3],
    created_at: new Date(start + i * 60_000).toISOString(),
    edited_at: i % 7 === 0 ? new Date(start + i * 60_000 + 30_000).toISOString() : null,
    run_version: 1 + Math.floor((i * 5) / COMMENTS),
    about_run_version: i % 4 === 0 ? null : 1 + (i % 5),
    quote_label: i % 10 === 0 ? `Paper ${i}` : null,
    quote_text: i % 10 === 0 ? 'exclude: wrong population\nsecond line of reasoning' : null,
  }));
  const fetchPage = async (limit, offset) => ({ comments: all.slice(offset, offset + limit), total: all.length, limit, can_comment: true });
  const history = Array.from({ length: 4 }, (_, v) => ({
    run_version: v + 1, total: 2000, included_count: 300 - v * 20, excluded_count: 1700 + v * 20,
    inclusion_criteria: ['Adults', `Criterion ${v}`], exclusion_criteria: ['Animal studies'],
    started_at: new Date(start + v * 86_400_000).toISOString(), completed_at: new Date(start + v * 86_400_000 + 3_600_000).toISOString(),
  }));
  const job = { id: 'job-1', job_type: 'abstract_screening', status: 'complete', run_version: 5, pinned_run_version: 4 };
  const runs = log.buildRunEntries(job, { included_count: 260, excluded_count: 1740, total: 2000 }, history, ['Adults', 'Criterion 4'], ['Animal studies']);
  const input = (comments) => ({ reviewTitle: 'Sleep spindles and memory', jobId: 'job-1', pinnedRunVersion: 4, runs, comments });

  let md = '';
  let csv = '';
  await timed(`load ${COMMENTS.toLocaleString('en-US')} comments in pages of 500`, ROUNDS, async () => {
    await log.loadAllComments(fetchPage);
  });
  await timed('Markdown transcript', ROUNDS, async () => {
    md = log.runLogMarkdown(input(all));
  });
  await timed('CSV, one row per entry', ROUNDS, async () => {
    csv = log.runLogCsv(input(all));
  });
  await timed('whole download (load, both files)', ROUNDS, async () => {
    const comments = await log.loadAllComments(fetchPage);
    log.runLogMarkdown(input(comments));
    log.runLogCsv(input(comments));
  });
  console.log(`sizes: Markdown ${(md.length / 1024).toFixed(0)} KiB, CSV ${(csv.length / 1024).toFixed(0)} KiB`);
} finally {
  await server.close();
}
