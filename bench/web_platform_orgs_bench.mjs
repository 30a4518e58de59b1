// The platform console's Organizations section with 200 organisations in headless Chromium
// (printed, never asserted): from a click on a filter chip, a keystroke in "Search
// organizations" and a click on a sortable header to the next painted frame showing the new
// list. Signed in as staff against the stand-ins through the end-to-end harness (tests/e2e).
//
//     node bench/web_platform_orgs_bench.mjs [rounds]        # default 15 (after one warm-up)
import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';
import { median, timedInPage as timed } from './lib/measure.mjs';

const ROUNDS = Number(process.argv[2] ?? 15);

const rows = `document.querySelectorAll('.org-table tbody tr').length`;
const firstRow = `document.querySelector('.org-table tbody tr')?.getAttribute('data-org')`;
const chip = (label) => `[...document.querySelectorAll('.mantine-Chip-label')].find((c) => c.textContent.startsWith(${JSON.stringify(label)})).click();`;
const header = (label) => `[...document.querySelectorAll('.org-table th')].find((h) => h.textContent.startsWith(${JSON.stringify(label)})).click();`;
const type = (text) => `const input = document.querySelector('[aria-label="Search organizations"]');
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  set.call(input, ${JSON.stringify(text)}); input.dispatchEvent(new Event('input', { bubbles: true }));`;

await setup({ appProbe: false });
try {
  await harness.control.reset();
  await harness.control.call('POST', 'platform-staff', { organizations: 200 });
  const { page, close } = await harness.open({ mode: 'browser', path: '/admin/platform' });
  await signInFromGate(page);
  await waitForSignedIn(page);
  await page.locator('.admin-tabs-segmented label').filter({ hasText: /^Organizations$/ }).click();
  await page.waitForFunction(() => document.querySelectorAll('.org-table tbody tr').length === 200);

  const filter = [];
  const search = [];
  const sort = [];
  for (let i = 0; i <= ROUNDS; i += 1) {
    const filtered = await timed(page, chip('Self-serve'), `${rows} < 200`);
    await timed(page, chip('All'), `${rows} === 200`);
    const typed = await timed(page, type('partner 1'), `${rows} < 200`);
    await timed(page, type(''), `${rows} === 200`);
    const before = await page.evaluate(firstRow);
    const sorted = await timed(page, header('Status'), `${firstRow} !== ${JSON.stringify(before)}`);
    await timed(page, header('Organization'), `${firstRow} === ${JSON.stringify(before)}`);
    if (i > 0) {
      filter.push(filtered);
      search.push(typed);
      sort.push(sorted);
    }
  }
  const line = (name, xs) => `${name}: median ${median(xs).toFixed(1)} ms over ${xs.length} (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;
  console.log(line('200 organisations, filter chip to paint', filter));
  console.log(line('200 organisations, search keystroke to paint', search));
  console.log(line('200 organisations, sort by status to paint', sort));
  await close();
} finally {
  await teardown();
}
