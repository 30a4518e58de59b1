// The Library page's panes in a real browser: the stored layout fitted to a 1,000-pixel window,
// and a drag of the list handle that writes the layout store once, when it ends.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { FakeDesktop } from '../lib/desktop.mjs';
import { openFor } from '../lib/harness.mjs';

const LAYOUT_KEY = 'folvendrix.vault.layout.v1';

/** Seeds the stored layout and records every later write of it, before any page script runs. */
function watchLayoutStore({ key, seed }) {
  localStorage.setItem(key, seed);
  window.__layoutWrites = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (name, value) {
    if (this === window.localStorage && name === key) window.__layoutWrites.push(value);
    return setItem.call(this, name, value);
  };
}

async function paneWidths(page) {
  return page.evaluate(() => {
    const grid = document.querySelector('[data-library-grid]');
    const [sidebar, , list, , reading] = grid.children;
    const width = (element) => element.getBoundingClientRect().width;
    return { grid: width(grid), sidebar: width(sidebar), list: width(list), reading: width(reading) };
  });
}

describe('library page', () => {
  test('a stored share of 0.5 in a 1,000-pixel window gives a 363-pixel list; a drag stores once, at its end', async (t) => {
    const { page, context, errors } = await openFor(t, { mode: 'desktop', path: null });
    await page.setViewportSize({ width: 1000, height: 760 });
    await context.addInitScript(watchLayoutStore, { key: LAYOUT_KEY, seed: JSON.stringify({ sidebar: 215, listShare: 0.5 }) });
    await page.goto('/library');
    await page.getByRole('heading', { level: 1, name: 'Folvendrix Library' }).waitFor({ timeout: 30_000 });

    const handle = page.getByRole('separator', { name: 'Resize the paper list' });
    await handle.waitFor();
    assert.deepEqual(await paneWidths(page), { grid: 1000, sidebar: 215, list: 363, reading: 420 });
    assert.equal(await handle.getAttribute('aria-valuenow'), '363');

    const box = await handle.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x - 20, y, { steps: 4 });
    await page.mouse.move(x - 60, y, { steps: 4 });
    // mid-drag: the panes follow, the body is marked, nothing is stored yet
    await page.waitForFunction(() => document.querySelector('[data-library-list]').getBoundingClientRect().width === 303);
    assert.equal(await page.evaluate(() => document.body.hasAttribute('data-library-resizing')), true);
    assert.deepEqual(await page.evaluate(() => window.__layoutWrites), []);
    await page.mouse.up();

    const writes = await page.evaluate(() => window.__layoutWrites);
    assert.equal(writes.length, 1);
    assert.deepEqual(JSON.parse(writes[0]), { sidebar: 215, listShare: 0.303 });
    assert.deepEqual(await paneWidths(page), { grid: 1000, sidebar: 215, list: 303, reading: 480 });
    assert.equal(await page.evaluate(() => document.body.hasAttribute('data-library-resizing')), false);
    assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
  });

  test("the component sheet that follows the first screen keeps its own cascade: the reference pane's tabs are drawn as tabs", async (t) => {
    const item = {
      id: '6c1b4d2f-3a5e-4f9b-8d82-000000000001', title: 'Sleep spindles and memory', authors: 'Okafor N', year: '2024', doi: '', abstract_text: '',
      collection: '', filename: '', size: 0, hash: '', added: '2026-12-01 10:00:00', journal: '', url: '', citation_json: '', collection_ids: [],
    };
    const desktop = new FakeDesktop().handle('vault_list', () => ({ items: [item], collections: [], links: [], root: '/home/tester/Folvendrix', watch_folder: null, watch_error: null }));
    const { page, errors } = await openFor(t, { mode: 'desktop', path: '/library', desktop });
    await page.getByText('Sleep spindles and memory').first().click();
    const tab = page.getByRole('tab', { name: 'Reference details' });
    await tab.waitFor();
    // The whole sheet lands after the first screen's and before the page's own.
    await page.waitForFunction(() => [...document.styleSheets].some((sheet) => sheet.href?.includes('/assets/styles-')));
    const sheets = await page.evaluate(() => [...document.head.querySelectorAll('link[rel="stylesheet"]')].map((link) => new URL(link.href).pathname));
    assert.match(sheets[0], /^\/assets\/index-/);
    assert.match(sheets[1], /^\/assets\/styles-/);
    const padding = await tab.evaluate((el) => parseFloat(getComputedStyle(el).paddingLeft));
    assert.ok(padding >= 8, `the tab's padding is ${padding} px`);
    assert.deepEqual(errors, []);
  });

  test('quick ticks each select their row, and neither the selection bar nor a notice moves the rows', async (t) => {
    const items = Array.from({ length: 12 }, (_, i) => ({
      id: `6c1b4d2f-3a5e-4f9b-8d82-${String(i).padStart(12, '0')}`, title: `Trial report ${i + 1}`, authors: 'Okafor N', year: '2024', doi: '', abstract_text: '',
      collection: '', filename: '', size: 0, hash: '', added: '2026-12-01 10:00:00', journal: '', url: '', citation_json: '', collection_ids: [],
    }));
    const desktop = new FakeDesktop()
      .handle('vault_list', () => ({ items, collections: [{ id: 'col_1', name: 'Manuals', pinned: false, last_used: null }], links: [], root: '/home/tester/Folvendrix', watch_folder: null, watch_error: null }))
      .handle('vault_collect_items', () => null);
    const { page, errors } = await openFor(t, { mode: 'desktop', path: '/library', desktop });
    const box = (n) => page.getByRole('checkbox', { name: `Select Trial report ${n}`, exact: true });
    await box(1).waitFor();
    const tops = () => page.evaluate(() => [...document.querySelectorAll('ul[aria-label="References"] > li')].slice(0, 5).map((li) => Math.round(li.getBoundingClientRect().top)));
    // The page's look is complete once the later sheet and the fonts are in.
    await page.waitForFunction(() => [...document.styleSheets].some((sheet) => sheet.href?.includes('/assets/styles-')));
    await page.evaluate(() => document.fonts.ready);
    const before = await tops();
    // Three ticks at once, each at the place its box was before the first.
    const points = [];
    for (const n of [1, 2, 3]) {
      const b = await box(n).boundingBox();
      points.push([b.x + b.width / 2, b.y + b.height / 2]);
    }
    for (const [x, y] of points) await page.mouse.click(x, y);
    await page.getByText('3 of 12 selected').waitFor();
    assert.deepEqual(await tops(), before);

    await page.getByRole('button', { name: 'Add to collection' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add to collection' });
    await dialog.getByRole('combobox', { name: 'Collection' }).click();
    await page.getByRole('option', { name: 'Manuals' }).click();
    await dialog.getByRole('button', { name: 'Add selected references' }).click();
    await page.getByText('Added to collection.').waitFor();
    assert.deepEqual(await tops(), before);
    assert.deepEqual(errors, []);
  });
});
