// Time to the Workspace page's first project rows in headless Chromium (printed, never asserted):
// from navigation to the first row of the seeded projects, signed in against the stand-ins, the
// page and its two job lists loaded afresh each time. Uses the end-to-end harness (tests/e2e).
//
//     node bench/web_workspace_rows_bench.mjs [loads]        # default 9 (after one warm-up)
import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';
import { median } from './lib/measure.mjs';

const LOADS = Number(process.argv[2] ?? 9);

await setup({ appProbe: false });
try {
  const { page, close } = await harness.open({ mode: 'browser', path: '/workspace' });
  await signInFromGate(page);
  await waitForSignedIn(page);
  const firstRow = page.locator('[data-pane="dashboard"] [aria-label="Projects"] .dashboard-project').first();
  await firstRow.waitFor();
  const samples = [];
  for (let i = 0; i <= LOADS; i += 1) {
    const start = Date.now();
    await page.goto('/workspace');
    await firstRow.waitFor({ timeout: 30_000 });
    if (i > 0) samples.push(Date.now() - start);
  }
  console.log(`navigation to first project rows: median ${median(samples)} ms over ${LOADS} loads (min ${Math.min(...samples)}, max ${Math.max(...samples)})`);
  await close();
} finally {
  await teardown();
}
