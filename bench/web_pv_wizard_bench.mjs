// The drug-safety set-up wizard while 80 papers move through their upload statuses, in headless
// Chromium against the stand-ins (printed, never asserted): from the drop to the 80th row
// confirmed, and the main thread's long tasks (over 50 ms) in that time, per round.
//
//     node bench/web_pv_wizard_bench.mjs [rounds]        # default 5 (after one warm-up)
import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';
import { median } from './lib/measure.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const FILES = 80;

const files = Array.from({ length: FILES }, (_, i) => ({
  name: `case-report-${String(i + 1).padStart(2, '0')}.txt`,
  mimeType: 'text/plain',
  buffer: Buffer.from(`Case ${i + 1}: a patient on adalimumab developed a rash.\n`.repeat(40)),
}));

await setup({ appProbe: false });
try {
  const { page, close } = await harness.open({ mode: 'browser', path: '/workspace' });
  await signInFromGate(page);
  await waitForSignedIn(page);
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: 'longtask', buffered: false });
  });
  const times = [];
  const long = [];
  for (let round = 0; round <= ROUNDS; round += 1) {
    if (round === 0) {
      await page.getByRole('button', { name: 'New task' }).first().click();
      await page.locator('[data-pane="screening"]:not([class*="--enter"])').waitFor();
      await page.getByRole('button', { name: /Drug safety/ }).click();
    }
    await page.getByRole('button', { name: /Check papers/ }).click();
    await page.getByTestId('pdf-input').waitFor({ state: 'attached' });
    await page.evaluate(() => (window.__longTasks.length = 0));
    const start = Date.now();
    await page.getByTestId('pdf-input').setInputFiles(files);
    await page.getByText(`${FILES} of ${FILES} ready`).waitFor({ timeout: 60_000 });
    const elapsed = Date.now() - start;
    const tasks = await page.evaluate(() => window.__longTasks.slice());
    if (round > 0) {
      times.push(elapsed);
      long.push(tasks.reduce((a, b) => a + b, 0));
    }
    await page.getByRole('button', { name: 'Choose a different task' }).click();
    // The picker comes back on the drug-safety tasks it was left at.
    await page.getByRole('button', { name: /Check papers/ }).waitFor();
  }
  console.log(`drop to ${FILES} papers confirmed: median ${median(times)} ms over ${ROUNDS} (min ${Math.min(...times)}, max ${Math.max(...times)})`);
  console.log(`long tasks meanwhile: median ${median(long).toFixed(0)} ms in total per round (max ${Math.max(...long).toFixed(0)})`);
  await close();
} finally {
  await teardown();
}
