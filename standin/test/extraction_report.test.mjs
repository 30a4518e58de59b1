import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { EXTRACTION_SEEDED } from '../lib/routes/extraction.mjs';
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
});
