// The shared PDF helpers in the built app's page, with the real PDF library and its worker: a
// service PDF opened with the user's token, page counts and the text layer of a real PDF from a
// Debian package checked against poppler's own reading of it, and rectangles on a turned page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { latestAccessToken, signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const REAL_PDF = '/usr/share/doc/libtasn1-doc/libtasn1.pdf';
const FIXTURE = 'http://fixture.test/real.pdf';

function pdfinfoPages(file) {
  const match = /^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }));
  return Number(match[1]);
}

function pdftotextWords(file, page) {
  const text = execFileSync('pdftotext', ['-f', String(page), '-l', String(page), file, '-'], { encoding: 'utf8' });
  return text.split(/\s+/).filter((w) => /^[A-Za-z]{3,}$/.test(w));
}

/** A page of the app with the real PDF reachable at FIXTURE. */
async function appPage(t) {
  const session = await openFor(t, { mode: 'browser', path: '/terms' });
  await session.context.route(FIXTURE, (route) => route.fulfill({ status: 200, contentType: 'application/pdf', body: readFileSync(REAL_PDF) }));
  return session;
}

describe('PDF helpers', () => {
  beforeEach(() => harness.control.reset());

  test("loadPdfWithBearer opens the service's PDF with one request carrying the token and no cookies; a 401 fails with no second", async (t) => {
    const { page, context } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    const apiOrigin = new URL(harness.standins.api).origin;
    await context.addCookies([{ name: 'tracker', value: 'should-not-travel', url: apiOrigin }]);
    const sent = [];
    page.on('request', async (request) => {
      if (request.url().includes('/documents/')) sent.push({ method: request.method(), headers: await request.allHeaders() });
    });
    const token = await latestAccessToken();
    const gets = async (document) =>
      (await harness.control.requests({ server: 'api', method: 'GET', path: `/api/v1/extraction/e1/documents/${document}/pdf` })).requests;

    const opened = await page.evaluate(
      async ({ probe, token }) => {
        const { extractionDocumentPdfUrl, loadPdfWithBearer } = await import(probe);
        const doc = await loadPdfWithBearer(extractionDocumentPdfUrl('e1', 'd 1'), token);
        const text = await (await doc.getPage(1)).getTextContent();
        return { pages: doc.numPages, first: text.items.map((item) => item.str).join(' ') };
      },
      { probe: harness.appProbeUrl, token },
    );
    assert.equal(opened.pages, 2);
    assert.match(opened.first, /Extraction e1 document d 1/);
    const served = await gets('d%201');
    assert.equal(served.length, 1);
    assert.equal(served[0].authorization, true);
    const mine = sent.filter((r) => r.method === 'GET');
    assert.equal(mine.length, 1);
    assert.equal(mine[0].headers.authorization, `Bearer ${token}`);
    assert.equal(mine[0].headers.cookie, undefined);

    const refused = await page.evaluate(
      async ({ probe }) => {
        const { extractionDocumentPdfUrl, loadPdfWithBearer } = await import(probe);
        return loadPdfWithBearer(extractionDocumentPdfUrl('e1', 'd2'), 'not-a-token').then(
          () => 'opened',
          (error) => String(error?.status ?? error?.name),
        );
      },
      { probe: harness.appProbeUrl },
    );
    assert.equal(refused, '401');
    assert.equal((await gets('d2')).length, 1);
  });

  test("countPdfPages of a real PDF equals pdfinfo's count; of a text file named x.pdf it is null", async (t) => {
    const { page } = await appPage(t);
    const counts = await page.evaluate(
      async ({ probe, url }) => {
        const { countPdfPages } = await import(probe);
        const real = await (await fetch(url)).blob();
        return {
          real: await countPdfPages(real),
          text: await countPdfPages(new File(['just some notes\n'], 'x.pdf', { type: 'application/pdf' })),
          cut: await countPdfPages(real.slice(0, 4096)),
        };
      },
      { probe: harness.appProbeUrl, url: FIXTURE },
    );
    assert.deepEqual(counts, { real: pdfinfoPages(REAL_PDF), text: null, cut: null });
  });

  test('renderTextLayer twice leaves one layer holding the words pdftotext finds', async (t) => {
    const { page } = await appPage(t);
    const layer = await page.evaluate(
      async ({ probe, url }) => {
        const { openPdf, renderTextLayer } = await import(probe);
        const task = await openPdf(new Uint8Array(await (await fetch(url)).arrayBuffer()));
        const doc = await task.promise;
        const pdfPage = await doc.getPage(1);
        const viewport = pdfPage.getViewport({ scale: 1.25 });
        const box = { width: viewport.width, height: viewport.height, offsetLeft: 0, offsetTop: 0 };
        const host = document.createElement('div');
        host.style.position = 'relative';
        document.body.append(host);
        const once = document.createElement('div');
        const twice = document.createElement('div');
        host.append(once, twice);
        await renderTextLayer(pdfPage, viewport, once, box);
        await renderTextLayer(pdfPage, viewport, twice, box);
        const content = await renderTextLayer(pdfPage, viewport, twice, box);
        const spans = (el) => el.querySelectorAll('span').length;
        const result = { text: twice.textContent, spansOnce: spans(once), spansTwice: spans(twice), items: content?.items.length ?? -1, width: twice.style.width };
        await task.destroy();
        return result;
      },
      { probe: harness.appProbeUrl, url: FIXTURE },
    );
    assert.ok(layer.spansOnce > 0);
    assert.equal(layer.spansTwice, layer.spansOnce, 'the second call replaced the first layer');
    assert.ok(layer.items > 0);
    const words = pdftotextWords(REAL_PDF, 1);
    assert.ok(words.length >= 10);
    const shown = layer.text.replace(/\s+/g, ' ');
    for (const word of words) assert.ok(shown.includes(word), `the layer holds "${word}"`);
    for (const word of ['Abstract', 'Josefsson']) assert.equal(shown.split(word).length - 1, words.filter((w) => w === word).length, `"${word}" once per use`);
  });

  test('pdfRectToViewport gives the same box for swapped corners, also at rotation 90', async (t) => {
    const { page } = await appPage(t);
    const boxes = await page.evaluate(
      async ({ probe, url }) => {
        const { openPdf, pdfRectToViewport } = await import(probe);
        const task = await openPdf(new Uint8Array(await (await fetch(url)).arrayBuffer()));
        const pdfPage = await (await task.promise).getPage(1);
        const out = {};
        for (const rotation of [0, 90]) {
          const viewport = pdfPage.getViewport({ scale: 2, rotation });
          out[rotation] = [
            pdfRectToViewport(viewport, [72, 700, 172, 720]),
            pdfRectToViewport(viewport, [172, 720, 72, 700]),
            pdfRectToViewport(viewport, [72, 720, 172, 700]),
          ];
        }
        await task.destroy();
        return out;
      },
      { probe: harness.appProbeUrl, url: FIXTURE },
    );
    for (const rotation of ['0', '90']) {
      const [ordered, ...others] = boxes[rotation];
      for (const other of others) assert.deepEqual(other, ordered, `rotation ${rotation}`);
    }
    assert.deepEqual([boxes['0'][0].width, boxes['0'][0].height], [200, 40]);
    assert.deepEqual([boxes['90'][0].width, boxes['90'][0].height], [40, 200]);
  });
});
