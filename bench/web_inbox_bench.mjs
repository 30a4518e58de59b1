// The notifications inbox with 10,000 rows in headless Chromium (printed, never asserted): the
// time from a "Load more" click to its 30 new rows on screen as the list grows, and from a live
// notification pushed through the stand-in to its row heading a 10,000-row page. Uses the
// end-to-end harness (tests/e2e) for the stand-ins, the release-shaped build and the browser.
//
//     node bench/web_inbox_bench.mjs [rows]        # default 10000
import { performance } from 'node:perf_hooks';

import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';

const ROWS = Number(process.argv[2] ?? 10_000);
const PAGE = 30;
const MARKS = new Set([PAGE * 2, 1_020, 5_010, ROWS]);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

await setup({ appProbe: false });
try {
  // Too many for one seed body: the stand-in makes them (15 minutes apart, about 104 days).
  await harness.control.fillNotifications(ROWS, { spacingMinutes: 15 });
  const session = await harness.open({ path: '/notifications' });
  const { page } = session;
  await signInFromGate(page);
  await waitForSignedIn(page);
  const count = () => page.evaluate(() => document.querySelectorAll('.notifications-inbox__row').length);
  await page.waitForFunction((n) => document.querySelectorAll('.notifications-inbox__row').length === n, PAGE);

  const window = []; // the last ten clicks
  let shown = PAGE;
  while (shown < ROWS) {
    const expected = Math.min(ROWS, shown + PAGE);
    const t0 = performance.now();
    // A role query would work out the name of every button on the page, which is the
    // locator's cost, not the page's: click the one button by its place.
    await page.evaluate(() => document.querySelector('.notifications-inbox__more button').click());
    await page.waitForFunction((n) => document.querySelectorAll('.notifications-inbox__row').length === n, expected, { timeout: 60_000 });
    const ms = performance.now() - t0;
    window.push(ms);
    if (window.length > 10) window.shift();
    shown = expected;
    if (MARKS.has(shown)) {
      console.log(`"Load more" up to ${String(shown).padStart(6)} rows: median of the last ${window.length} clicks ${median(window).toFixed(1).padStart(7)} ms`);
    }
  }
  if ((await count()) !== ROWS) throw new Error('not every row is shown');

  const pushes = [];
  for (let i = 0; i < 5; i += 1) {
    const title = `Live comment ${i}`;
    const t0 = performance.now();
    await harness.control.notify({ id: `live-${i}`, kind: 'comment', title, body: 'Pushed while the inbox is full.' });
    await page.waitForFunction((text) => document.querySelector('.notifications-inbox__row')?.textContent?.includes(text), title);
    pushes.push(performance.now() - t0);
  }
  console.log(`pushed notification to the first of ${ROWS.toLocaleString('en')} rows: median ${median(pushes).toFixed(1)} ms (5 pushes)`);
  await session.close();
} finally {
  await teardown();
}
