// The keyboard alone, in Chromium against the stand-ins: the skip link as the first Tab stop with
// the top bar right after it and the page past it; a result's details reached and opened with Tab,
// Enter and Space; the next step's heading holding the focus after Enter on "Confirm and continue";
// and a visible ring on the Appearance and chart-style pickers. E2E_SHOTS=<folder> keeps pictures.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { goInApp, signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const OWNED = '3f2a9c1e-0000-4000-8000-000000000014';
const SHOTS = process.env.E2E_SHOTS ?? null;

async function signedIn(t, { width = 1280, height = 850 } = {}) {
  const session = await openFor(t, { mode: 'browser', path: '/workspace' });
  await session.page.setViewportSize({ width, height });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  return session;
}

/** What has the focus: its tag, role, name and whether it lies in the top bar or the page's area. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { tag: 'body' };
    const box = el.getBoundingClientRect();
    return {
      tag: el.tagName.toLowerCase(),
      name: (el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 80),
      inBar: el.closest('[data-user-bar]') !== null,
      inMain: el.closest('main') !== null,
      expanded: el.getAttribute('aria-expanded'),
      shown: box.width > 2 && box.height > 2 && getComputedStyle(el).clipPath === 'none' && box.top >= 0 && box.left >= 0,
    };
  });

/** Presses Tab until `wanted` holds for the focused element; fails after `limit` presses. */
async function tabUntil(page, wanted, what, limit = 80) {
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press('Tab');
    if (await wanted(await focused(page))) return i + 1;
  }
  throw new Error(`${limit} presses of Tab never reached ${what}`);
}

/** The outline drawn around a picker while one of its options has the keyboard's focus. */
const ringOf = (picker) =>
  picker.evaluate((el) => {
    const style = getComputedStyle(el);
    return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), focusedInside: el.contains(document.activeElement) };
  });

describe('the keyboard alone', () => {
  beforeEach(() => harness.control.reset());

  test('the skip link comes first, the top bar next, and the link takes the keyboard into the page', async (t) => {
    const { page } = await signedIn(t);
    await page.locator('main').getByRole('button', { name: 'New task' }).first().waitFor();
    await page.keyboard.press('Tab');
    const skip = await focused(page);
    assert.equal(skip.name, 'Skip to main content');
    assert.equal(skip.shown, true, 'the focused skip link is on screen');
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'keyboard-skip-link.png') });
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(page).then(({ name, inBar }) => ({ name, inBar })), { name: 'Folvendrix home', inBar: true });

    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    assert.equal((await focused(page)).tag, 'main');
    assert.equal(new URL(page.url()).hash, '');
    await page.keyboard.press('Tab');
    const next = await focused(page);
    assert.equal(next.inMain, true, `after the skip the focus is in the page, not on ${next.name}`);
    assert.equal(next.inBar, false);
  });

  test("a result's details open and close from the keyboard", async (t) => {
    const { page } = await signedIn(t);
    await goInApp(page, `/workspace?tab=results&job=${OWNED}`);
    const view = page.locator('[data-results-view="screening"]');
    const papers = view.locator('.results-tabs__strip').getByRole('tab', { name: /Papers/ });
    await papers.focus();
    await page.keyboard.press('Enter');
    await view.getByText('Showing 1–25 of 120').waitFor();
    await tabUntil(page, (f) => f.tag === 'tr' && f.expanded === 'false', 'a result row');
    await page.keyboard.press('Enter');
    const detail = view.locator('tr.data-table__detail');
    await detail.getByText('Reasoning').waitFor();
    assert.equal((await focused(page)).expanded, 'true');
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'keyboard-result-open.png') });
    await page.keyboard.press('Space');
    await detail.waitFor({ state: 'detached' });
    assert.equal((await focused(page)).expanded, 'false');
  });

  test('Enter on "Confirm and continue" leaves the focus on the next step\'s heading', async (t) => {
    const { page } = await signedIn(t);
    await page.getByRole('button', { name: 'New task' }).first().click();
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Abstract screening/ }).click();
    const ris = ['TY  - JOUR', 'TI  - Knee study', 'AB  - Participants did exercise.', 'PY  - 2021', 'ER  - '].join('\n');
    await page.getByTestId('citation-input').setInputFiles([{ name: 'knee.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(ris) }]);
    const next = page.getByRole('button', { name: 'Confirm and continue' });
    await until(async () => next.isEnabled(), 'the records never arrived', 20_000);
    await next.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Criteria Entry' }).waitFor();
    await until(async () => (await focused(page)).name === 'Criteria Entry', 'the focus on the step heading');
    await page.keyboard.press('Tab');
    assert.equal((await focused(page)).tag, 'input', "Tab from the heading reaches the step's first field");
  });

  test('the Appearance and chart-style pickers show where the keyboard is', async (t) => {
    const { page } = await signedIn(t);
    await goInApp(page, '/account');
    const appearance = page.getByRole('radiogroup', { name: 'Appearance' });
    await appearance.waitFor();
    await tabUntil(page, async () => (await ringOf(appearance)).focusedInside, 'the Appearance picker');
    assert.deepEqual(await ringOf(appearance), { style: 'solid', width: 2, focusedInside: true });
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'keyboard-appearance.png') });

    await goInApp(page, `/workspace?tab=results&job=${OWNED}`);
    const style = page.getByRole('radiogroup', { name: 'Chart style' });
    await style.waitFor();
    await tabUntil(page, async () => (await ringOf(style)).focusedInside, 'the chart-style picker');
    assert.deepEqual(await ringOf(style), { style: 'solid', width: 2, focusedInside: true });
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'keyboard-chart-style.png') });
    // Away from it, no ring.
    await page.keyboard.press('Tab');
    assert.equal((await ringOf(style)).style, 'none');
  });
});
