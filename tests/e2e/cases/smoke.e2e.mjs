// The built app starts and shows its first page, in a browser and in the (faked) desktop frame.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { openFor } from '../lib/harness.mjs';

// The app marks the document once React has rendered; either marker means the first page is up.
export const APP_READY = '[data-app-ready], [data-folvendrix-started="1"]';

describe('smoke', () => {
  for (const mode of ['browser', 'desktop']) {
    test(`the app loads and shows its first page (${mode})`, async (t) => {
      const { page, errors } = await openFor(t, { mode });
      await page.locator(APP_READY).first().waitFor({ state: 'attached', timeout: 30_000 });
      assert.match(await page.title(), /Folvendrix/);
      assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
    });
  }

  test('an address deep inside the app is served the app, not a 404', async (t) => {
    const { page } = await openFor(t, { path: null });
    const res = await page.goto('/workspace?tab=discovery');
    assert.equal(res.status(), 200);
    // Whatever page the route shows, the app rendered it into its root.
    await page.locator('#root > *').first().waitFor({ state: 'attached', timeout: 30_000 });
  });
});
