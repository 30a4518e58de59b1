// The organisation console's People tab with 2,000 members in headless Chromium (printed, never
// asserted): from a keystroke in "Search members" to the next painted frame showing the
// filtered rows, and from a click on the next page to the painted frame showing it. Signed in
// against the stand-ins through the end-to-end harness (tests/e2e).
//
//     node bench/web_org_admin_bench.mjs [rounds]        # default 15 (after one warm-up)
import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';
import { median, timedInPage as timed } from './lib/measure.mjs';

const ROUNDS = Number(process.argv[2] ?? 15);

await setup({ appProbe: false });
try {
  await harness.control.reset();
  await harness.control.call('POST', 'org-admin', { role: 'org-admin', fixture: 'subscription', memberCount: 2000 });
  const { page, close } = await harness.open({ mode: 'browser', path: '/admin' });
  await signInFromGate(page);
  await waitForSignedIn(page);
  await page.locator('.console-tabs label').filter({ hasText: 'People' }).click();
  await page.getByRole('textbox', { name: 'Search members' }).waitFor();

  const search = [];
  const flip = [];
  for (let i = 0; i <= ROUNDS; i += 1) {
    // A keystroke that narrows 2,000 rows, through React's own input handling.
    const type = `const input = document.querySelector('[aria-label="Search members"]');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(input, '${i % 2 ? 'amara' : 'o'}'); input.dispatchEvent(new Event('input', { bubbles: true }));`;
    const typed = await timed(page, type, `document.querySelector('.org-members-table tbody tr')?.textContent.toLowerCase().includes('${i % 2 ? 'amara' : 'o'}')`);
    const clear = `const input = document.querySelector('[aria-label="Search members"]');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(input, ''); input.dispatchEvent(new Event('input', { bubbles: true }));`;
    await timed(page, clear, `document.querySelectorAll('.org-members-table tbody tr').length === 20`);
    const firstBefore = await page.locator('.org-members-table tbody tr').first().getAttribute('data-member');
    const flipped = await timed(
      page,
      `[...document.querySelectorAll('.mantine-Pagination-control')].find((b) => b.textContent === '2').click();`,
      `document.querySelector('.org-members-table tbody tr')?.getAttribute('data-member') !== ${JSON.stringify(firstBefore)}`,
    );
    await timed(page, `[...document.querySelectorAll('.mantine-Pagination-control')].find((b) => b.textContent === '1').click();`, `document.querySelector('.org-members-table tbody tr')?.getAttribute('data-member') === ${JSON.stringify(firstBefore)}`);
    if (i > 0) {
      search.push(typed);
      flip.push(flipped);
    }
  }
  const line = (name, xs) => `${name}: median ${median(xs).toFixed(1)} ms over ${xs.length} (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;
  console.log(line('2,000 members, search keystroke to paint', search));
  console.log(line('2,000 members, page flip to paint', flip));
  await close();
} finally {
  await teardown();
}
