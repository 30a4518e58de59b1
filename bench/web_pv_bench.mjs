// The drug-safety results in headless Chromium against the stand-ins (printed, never asserted):
// - the country map: from opening the overview of a fresh page (its module not loaded yet) to
//   every country drawn, and the frames of a pan at zoom 2.6 (pointer move to the next frame);
// - a queue of 2,000 cases: from opening the check to the first rows painted, and page flips
//   (a click on the next page to its rows painted).
//
//     node bench/web_pv_bench.mjs [rounds]        # default 5 (after one warm-up)
import { harness, setup, teardown } from '../tests/e2e/lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../tests/e2e/lib/session.mjs';
import { median } from './lib/measure.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const JOB = '3f2a9c1e-0000-4000-8000-000000000010';
const CASES = 2000;
const PAN_MOVES = 120;

const p95 = (values) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))];
const line = (name, values, unit = 'ms') =>
  console.log(`${name}: median ${median(values).toFixed(1)} ${unit}, p95 ${p95(values).toFixed(1)} (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)}, n ${values.length})`);

async function signedIn() {
  const opened = await harness.open({ mode: 'browser', path: '/workspace' });
  await signInFromGate(opened.page);
  await waitForSignedIn(opened.page);
  return opened;
}

/** Opens the check inside the app and resolves once its first rows are painted; returns ms. */
function openCheck(page, query = '') {
  return page.evaluate(async (url) => {
    const start = performance.now();
    window.history.pushState({}, '', url);
    window.dispatchEvent(new PopStateEvent('popstate'));
    await new Promise((resolve) => {
      const look = () => (document.querySelector('.pv-queues__table tbody tr') ? requestAnimationFrame(() => resolve()) : requestAnimationFrame(look));
      look();
    });
    return performance.now() - start;
  }, `/workspace?tab=results&job=${JOB}&kind=pv${query}`);
}

await setup({ appProbe: false });
try {
  // ---- The map ----
  const firstDraw = [];
  const panFrames = [];
  for (let round = 0; round <= ROUNDS; round += 1) {
    await harness.control.reset();
    const { page, close } = await signedIn();
    await openCheck(page);
    const drawn = await page.evaluate(async () => {
      const start = performance.now();
      [...document.querySelectorAll('summary')].find((s) => s.textContent?.includes('Project overview'))?.click();
      await new Promise((resolve) => {
        const look = () => (document.querySelectorAll('.pv-map__svg path').length >= 170 ? requestAnimationFrame(() => resolve()) : requestAnimationFrame(look));
        look();
      });
      return performance.now() - start;
    });
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await page.getByRole('button', { name: 'Zoom in' }).click();
    const frames = await page.evaluate(async (moves) => {
      const svg = document.querySelector('.pv-map__svg');
      svg.scrollIntoView({ block: 'center' });
      const r = svg.getBoundingClientRect();
      const at = (type, x, y) => svg.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 7, button: 0, buttons: 1, isPrimary: true, clientX: x, clientY: y }));
      const x0 = r.left + r.width / 2;
      const y0 = r.top + r.height / 2;
      at('pointerdown', x0, y0);
      const out = [];
      for (let i = 1; i <= moves; i += 1) {
        const start = performance.now();
        at('pointermove', x0 + Math.sin(i / 9) * 120, y0 + Math.cos(i / 11) * 60);
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        out.push(performance.now() - start);
      }
      at('pointerup', x0, y0);
      return out;
    }, PAN_MOVES);
    if (round > 0) {
      firstDraw.push(drawn);
      panFrames.push(...frames);
    }
    await close();
  }
  line('map module first draw (overview opened to 176 countries painted)', firstDraw);
  line(`map pan at zoom 2.6 (pointer move to next frame, ${PAN_MOVES} moves a round)`, panFrames);

  // ---- A queue of 2,000 cases ----
  const firstPaint = [];
  const flips = [];
  for (let round = 0; round <= ROUNDS; round += 1) {
    await harness.control.reset();
    await harness.control.call('POST', 'pv/cases', { job_id: JOB, count: CASES, queue: 'needs_review' });
    const { page, close } = await signedIn();
    const painted = await openCheck(page);
    await page.getByText(`1–25 of ${CASES.toLocaleString('en-US')} cases`).waitFor();
    const times = [];
    for (let n = 2; n <= 11; n += 1) {
      times.push(
        await page.evaluate(async (want) => {
          const before = document.querySelector('.pv-queues__table tbody tr')?.getAttribute('data-patient');
          const button = [...document.querySelectorAll('.pv-queues__pager button')].find((b) => b.textContent === String(want));
          const start = performance.now();
          button.click();
          await new Promise((resolve) => {
            const look = () => (document.querySelector('.pv-queues__table tbody tr')?.getAttribute('data-patient') !== before ? requestAnimationFrame(() => resolve()) : requestAnimationFrame(look));
            look();
          });
          return performance.now() - start;
        }, n),
      );
    }
    if (round > 0) {
      firstPaint.push(painted);
      flips.push(...times);
    }
    await close();
  }
  line(`queue of ${CASES.toLocaleString('en-US')} cases: check opened to first rows painted`, firstPaint);
  line('queue page flip: click to the next 25 rows painted', flips);
} finally {
  await teardown();
}
