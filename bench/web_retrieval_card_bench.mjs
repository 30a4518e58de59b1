// First paint of a monitor's "Papers to retrieve" card in headless Chromium (printed, never
// asserted): 2,000 papers over 12 weeks, from navigation to the monitor's page until the newest
// week's rows are drawn, signed in against the stand-ins, the page and its list loaded afresh
// each time. Uses the end-to-end harness (tests/e2e).
//
//     node bench/web_retrieval_card_bench.mjs [loads]        # default 9 (after one warm-up)
import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';
import { median } from './lib/measure.mjs';

const LOADS = Number(process.argv[2] ?? 9);
const PAPERS = 2000;
const WEEKS = 12;
const MONITOR = '7c1d2e3f-0000-4000-8000-00000000b001';

const day = (n) => new Date(Date.UTC(2026, 11, 20) - n * 86_400_000).toISOString().slice(0, 10);
const items = Array.from({ length: PAPERS }, (_, i) => {
  const week = i % WEEKS;
  const decision = i % 5 === 0 ? '' : i % 7 === 0 ? 'skip' : 'get';
  return {
    item_id: `b0000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
    title: `Adalimumab and event ${i}: a case report from week ${week + 1}`,
    doi: `10.5555/bench.${i}`,
    pmid: String(39_000_000 + i),
    authors: ['Okafor N', 'Haddad R'],
    journal: 'Drug Saf',
    year: String(2020 + (i % 7)),
    links: { pubmed: `https://pubmed.ncbi.nlm.nih.gov/${39_000_000 + i}/`, doi: `https://doi.org/10.5555/bench.${i}`, pmc: null },
    decision,
    decided_by: decision === 'skip' ? 'reviewer' : decision ? 'system' : '',
    triage: { likely: decision === 'get' ? 'likely' : 'unlikely' },
    window_start: day(7 * week + 6),
    window_end: day(7 * week),
  };
});

await setup({ appProbe: false });
try {
  await harness.control.call('POST', 'get-papers', {
    monitors: [{ monitor: { id: MONITOR, name: 'Adalimumab literature', kind: 'drug', drug: 'Adalimumab', sources: ['pubmed'] }, items }],
  });
  const { page, close } = await harness.open({ mode: 'browser', path: '/workspace' });
  await signInFromGate(page);
  await waitForSignedIn(page);
  const path = `/workspace?tab=monitors&monitor=${MONITOR}`;
  const firstRow = page.getByRole('region', { name: 'Papers to retrieve' }).locator('.ptr-row').first();
  const samples = [];
  for (let i = 0; i <= LOADS; i += 1) {
    const start = Date.now();
    await page.goto(path);
    await firstRow.waitFor({ timeout: 30_000 });
    // The frame that shows the rows, not only the DOM that holds them.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    if (i > 0) samples.push(Date.now() - start);
  }
  const rows = await page.locator('.ptr-row').count();
  console.log(`${PAPERS.toLocaleString('en-US')} papers over ${WEEKS} weeks, navigation to the card's first rows painted (${rows} rows drawn): median ${median(samples)} ms over ${LOADS} loads (min ${Math.min(...samples)}, max ${Math.max(...samples)})`);
  await close();
} finally {
  await teardown();
}
