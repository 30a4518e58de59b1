// The Library's PDF reader in a real browser: a real PDF answered as raw bytes by the (faked)
// desktop is drawn on the canvas with its text laid over it, under the app's own content
// security policy, with the PDF worker loaded from the app's origin.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { describe, test } from 'node:test';

import { FakeDesktop, IPC_BASE, RawBytes } from '../lib/desktop.mjs';
import { harness, openFor } from '../lib/harness.mjs';

// Installed by scripts/setup.sh (libtasn1-doc): a manual with embedded fonts and real text.
const SAMPLE_PDF = '/usr/share/doc/libtasn1-doc/libtasn1.pdf';

const ITEM = {
  id: '5b0a3c1e-2f4d-4e8a-9c71-0d3e5f6a7b8c',
  title: 'Libtasn1 reference manual',
  authors: '',
  year: '',
  doi: '',
  abstract_text: '',
  collection: '',
  filename: 'libtasn1.pdf',
  size: 0,
  hash: 'a'.repeat(64),
  added: '2026-01-01 10:00:00',
  journal: '',
  url: '',
  citation_json: '',
  collection_ids: [],
};

function origin(address) {
  return new URL(address).origin;
}

/**
 * The release policy as the desktop frame sends it with each page, written for this test's
 * hosts: the bridge and the stand-ins stand in for the "ipc" scheme and the service's hosts,
 * and every inline script of the page is admitted by its hash, as the frame does.
 */
function releasePolicy(html) {
  const hashes = [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)].map(
    ([, body]) => `'sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}'`,
  );
  const services = [origin(IPC_BASE), origin(harness.standins.api), origin(harness.standins.issuer)].join(' ');
  return [
    "default-src 'self'",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'self'",
    `script-src 'self' ${hashes.join(' ')}`.trim(),
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob:",
    `connect-src 'self' ${services}`,
    "worker-src 'self' blob:",
    'frame-src blob:',
    "font-src 'self' data:",
  ].join('; ');
}

/** Serves the app's documents with the policy header; everything else passes through as is. */
async function withReleasePolicy(context) {
  const policies = [];
  await context.route(`${harness.appUrl}/**`, async (route) => {
    if (route.request().resourceType() !== 'document') {
      await route.continue();
      return;
    }
    const response = await route.fetch();
    const body = await response.text();
    const policy = releasePolicy(body);
    policies.push(policy);
    await route.fulfill({ response, body, headers: { ...response.headers(), 'content-security-policy': policy } });
  });
  return policies;
}

describe('library reader', () => {
  test('draws page 1 of a stored PDF with its text, under the release policy', async (t) => {
    const bytes = await readFile(SAMPLE_PDF);
    const desktop = new FakeDesktop()
      .handle('vault_list', () => ({
        items: [{ ...ITEM, size: bytes.length }],
        collections: [],
        links: [],
        root: '/home/tester/Folvendrix',
        watch_folder: '',
        watch_error: '',
      }))
      .handle('vault_read_pdf', ({ id }) => {
        assert.equal(id, ITEM.id);
        return new RawBytes(bytes);
      });

    const { context, page, errors } = await openFor(t, { mode: 'desktop', desktop, path: null });
    const policies = await withReleasePolicy(context);
    const violations = [];
    page.on('console', (message) => {
      if (/Content.Security.Policy/i.test(message.text())) violations.push(message.text());
    });
    await context.addInitScript(() => {
      window.__policyViolations = [];
      document.addEventListener('securitypolicyviolation', (event) => {
        window.__policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    const workers = [];
    page.on('worker', (worker) => workers.push(worker.url()));

    await page.goto(`/library?item=${ITEM.id}`);
    assert.equal(policies.length, 1, 'the page was served with the policy');
    assert.doesNotMatch(policies[0], /unsafe-eval/);

    await page.locator('canvas[aria-label="PDF page 1"]').waitFor({ state: 'visible', timeout: 30_000 });
    await page.getByText('1 / ', { exact: false }).first().waitFor({ timeout: 30_000 });
    // Drawing and the text layer are done once the spinner has gone.
    await page.getByLabel('Rendering page').waitFor({ state: 'detached', timeout: 30_000 });

    const drawn = await page.locator('canvas[aria-label="PDF page 1"]').evaluate((element) => {
      const context2d = element.getContext('2d');
      const { data } = context2d.getImageData(0, 0, element.width, element.height);
      let inked = 0;
      for (let at = 0; at < data.length; at += 4) {
        if (data[at] < 200 || data[at + 1] < 200 || data[at + 2] < 200) inked += 1;
      }
      const layer = element.nextElementSibling;
      return {
        cssWidth: element.getBoundingClientRect().width,
        pixels: element.width * element.height,
        inked,
        text: layer?.textContent ?? '',
        spans: layer?.querySelectorAll('span').length ?? 0,
        textColour: layer?.querySelector('span') ? getComputedStyle(layer.querySelector('span')).color : '',
        layerWidth: layer?.getBoundingClientRect().width ?? 0,
      };
    });
    assert.ok(drawn.pixels > 0, 'the canvas has a size');
    assert.ok(drawn.inked > 500, `page 1 has ink on it (${drawn.inked} dark pixels)`);
    assert.ok(drawn.spans > 3, `the text layer holds the page's text runs (${drawn.spans})`);
    assert.match(drawn.text, /libtasn1/i);
    assert.equal(drawn.textColour, 'rgba(0, 0, 0, 0)', 'the text is transparent over the drawing');
    assert.ok(Math.abs(drawn.layerWidth - drawn.cssWidth) < 1.5, 'the text layer covers the canvas');

    const assets = `${harness.appUrl}/assets/`;
    assert.ok(
      workers.some((url) => url.startsWith(assets) && /pdf\.worker/.test(url)),
      `the PDF worker runs from the app's own files (workers: ${workers.join(', ') || 'none'})`,
    );
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
    assert.deepEqual(violations, []);
    assert.deepEqual(errors.map(String), []);
    assert.equal(desktop.callsOf('vault_read_pdf').length, 1);
  });
});
