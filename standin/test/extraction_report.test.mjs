import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { readFileSync } from 'node:fs';

import { EXTRACTION_SEEDED } from '../lib/routes/extraction.mjs';
import { REAL_PDF_PATH, REAL_PDF_TITLE } from '../lib/routes/extraction_fixture.mjs';
import { SEEDED } from '../lib/routes/workspace.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  await control(s(), 'extraction/pace', { manual: true });
  ({ access_token: token } = await signIn(s()));
});

const call = (method, endpoint, body) => api(s(), endpoint, { token, method, body });
const DONE = EXTRACTION_SEEDED.complete;

describe('the extraction report', () => {
  test('the manifest cites only its own papers and fields', async () => {
    const { status, body } = await call('GET', `extraction/${DONE}/manifest`);
    assert.equal(status, 200);
    assert.ok(body.papers.length > 0);
    const ids = new Set(body.papers.map((p) => p.paper_id));
    const cites = [...body.report_html.matchAll(/data-paper="([^"]*)" data-field="([^"]*)"/g)];
    assert.equal(cites.length, body.audit.spans);
    for (const [, paper, field] of cites) {
      assert.ok(ids.has(paper));
      if (field) assert.ok(field in body.papers.find((p) => p.paper_id === paper).fields);
    }
  });

  test('refuses the report of an extraction that is not finished', async () => {
    for (const path of ['manifest', 'report.html', 'matrix.csv', 'report.pdf']) {
      const { status } = await call('GET', `extraction/${EXTRACTION_SEEDED.formReady}/${path}`);
      assert.equal(status, 409, path);
    }
  });

  test('the report PDF link serves a PDF without a token; the CSV is one row per field', async () => {
    const { body } = await call('GET', `extraction/${DONE}/report.pdf`);
    const pdf = await fetch(body.download_url);
    assert.equal(pdf.status, 200);
    assert.equal((await pdf.text()).slice(0, 5), '%PDF-');
    const csv = await fetch(`${s().api.base}api/v1/extraction/${DONE}/matrix.csv`, { headers: { Authorization: `Bearer ${token}` } });
    const lines = (await csv.text()).trim().split('\r\n');
    const manifest = (await call('GET', `extraction/${DONE}/manifest`)).body;
    assert.equal(lines.length, 1 + Object.keys(manifest.field_labels).length);
  });

  test('rebuilding highlights is for editors and runs once at a time', async () => {
    const first = await call('POST', `extraction/${DONE}/rehighlight`, {});
    assert.equal(first.status, 200);
    assert.equal((await call('GET', `extraction/${DONE}`)).body.stage, 'rehighlighting');
    assert.equal((await call('POST', `extraction/${DONE}/rehighlight`, {})).status, 409);
    await control(s(), 'extraction/access', { job_id: DONE, access: 'viewer' });
    assert.equal((await call('POST', `extraction/${DONE}/rehighlight`, {})).status, 403);
  });

  test('the first paper is the real article, served behind the token', async () => {
    const manifest = (await call('GET', `extraction/${DONE}/manifest`)).body;
    const [real, other] = manifest.papers;
    assert.equal(real.title, REAL_PDF_TITLE);
    for (const hl of Object.values(real.highlights)) {
      for (const [x1, y1, x2, y2] of hl.rects ?? []) assert.ok(x1 >= 0 && x2 <= 595 && y1 >= 0 && y2 <= 842 && x1 < x2 && y1 < y2);
    }
    const url = (p) => `${s().api.base}api/v1/extraction/${DONE}/documents/${p.document_id}/pdf`;
    const withToken = await fetch(url(real), { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(withToken.status, 200);
    assert.ok(Buffer.from(await withToken.arrayBuffer()).equals(readFileSync(REAL_PDF_PATH)));
    assert.equal((await fetch(url(real))).status, 401);
    const made = await fetch(url(other), { headers: { Authorization: `Bearer ${token}` } });
    assert.ok(!Buffer.from(await made.arrayBuffer()).equals(readFileSync(REAL_PDF_PATH)));
  });

  test('refuses details of unknown documents and controls without a job', async () => {
    assert.equal((await call('GET', `extraction/${DONE}/documents/nope`)).status, 404);
    assert.equal((await call('GET', 'extraction/unknown-job/manifest')).status, 404);
    await assert.rejects(control(s(), 'extraction/value', { field: 'x' }), /400/);
  });

  test("an extraction's stage list follows its source to the project's screenings", async () => {
    const { body } = await call('GET', `jobs/${DONE}/stages`);
    assert.equal(body.full_text.id, SEEDED.groupFullText);
    assert.equal(body.abstracts.id, SEEDED.groupAbstract);
    assert.equal(body.extraction.id, DONE);
  });
});
