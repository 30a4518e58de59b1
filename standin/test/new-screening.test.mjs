import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { beforeEach, describe, test } from 'node:test';

import { parseCitations } from '../lib/routes/new-screening.mjs';
import { APP_ORIGIN, api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const RIS = `TY  - JOUR
TI  - Aspirin after stroke
AU  - Smith, A
AU  - Jones, B
PY  - 2019
AB  - A trial of aspirin.
DO  - 10.1/a
ER  - 
TY  - JOUR
TI  - No abstract here
PY  - 2020
ER  - 
TY  - JOUR
AB  - An abstract without a title.
ER  - 
`;

async function parse(name, text) {
  const form = new FormData();
  form.append('file', new Blob([text]), name);
  const res = await fetch(`${s().api.base}api/v1/parse_documents`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
  return { status: res.status, body: await res.json() };
}

describe('parsing citation files', () => {
  test('a RIS file gives its usable rows and the others with reasons and positions', async () => {
    const { status, body } = await parse('refs.ris', RIS);
    assert.equal(status, 200);
    assert.deepEqual(body.rows.map((r) => [r.title, r.author, r.year, r.doi]), [['Aspirin after stroke', ['Smith, A', 'Jones, B'], '2019', '10.1/a']]);
    assert.equal(body.num_rows_dropped, 2);
    assert.deepEqual(body.dropped_rows.map((r) => [r.position, r.reason]), [[2, 'missing_abstract'], [3, 'missing_title']]);
  });

  test('BibTeX, NBIB and CSV give the same fields', () => {
    const bib = parseCitations('a.bib', '@article{k1, title = {A {B} title}, author = {Smith, A and Jones, B}, year = 2001, abstract = "Text", doi = {10.2/b}}');
    assert.deepEqual(bib.rows[0], { title: 'A B title', abstract: 'Text', doi: '10.2/b', author: ['Smith, A', 'Jones, B'], year: '2001' });
    const nbib = parseCitations('a.nbib', 'PMID- 123\nTI  - A long\n      title\nAB  - Text\nFAU - Smith, Anne\nDP  - 2018 Jan\nLID - 10.3/c [doi]\n\nPMID- 124\nTI  - Other\n');
    assert.deepEqual(nbib.rows[0], { title: 'A long title', abstract: 'Text', pmid: '123', doi: '10.3/c', author: ['Smith, Anne'], year: '2018' });
    assert.deepEqual(nbib.dropped_rows.map((r) => [r.pmid, r.reason]), [['124', 'missing_abstract']]);
    const csv = parseCitations('a.csv', 'Title,Abstract,Year\n"A, quoted ""title""",Text,1999\n,Only abstract,\n');
    assert.deepEqual(csv.rows, [{ title: 'A, quoted "title"', abstract: 'Text', year: '1999' }]);
    assert.equal(csv.dropped_rows[0].reason, 'missing_title');
    assert.equal(parseCitations('a.ris', '').message, 'No records were found in this file.');
  });

  test('a request without the file part is refused', async () => {
    const res = await api(s(), 'parse_documents', { token, method: 'POST', body: {} });
    assert.equal(res.status, 422);
  });
});

describe('duplicate removal jobs', () => {
  test('completes after a few polls with one copy of each paper, and DELETEs are counted', async () => {
    const rows = [{ title: 'Aspirin!' }, { title: 'aspirin' }, { title: 'Other', doi: '10.1/x' }, { title: 'Other copy', doi: '10.1/X' }];
    const { body: job } = await api(s(), 'deduplicate', { token, method: 'POST', body: { rows } });
    const statuses = [];
    let last;
    for (let i = 0; i < 3; i += 1) {
      last = (await api(s(), `deduplicate/${job.id}`, { token })).body;
      statuses.push(last.status);
    }
    assert.deepEqual(statuses, ['running', 'running', 'complete']);
    assert.deepEqual(last.rows.map((r) => r.title), ['Aspirin!', 'Other']);
    assert.equal(last.num_duplicates_removed, 2);
    assert.equal((await api(s(), `deduplicate/${job.id}`, { token, method: 'DELETE' })).status, 200);
    assert.deepEqual((await control(s(), 'deduplicate/deletes')).deletes, [job.id]);
    assert.equal((await api(s(), 'deduplicate/nope', { token })).status, 404);
  });
});

describe('full-text uploads through storage links', () => {
  test('slots, a PUT with the slot headers, then a confirmation; storage records headers and body', async () => {
    await control(s(), 'storage/reset', {});
    const { status, body } = await api(s(), 'full_text/uploads', { token, method: 'POST', body: { files: [{ filename: 'a.pdf', size_bytes: 5 }, { filename: 'b.pdf', size_bytes: 3 }], contains_phi: false } });
    assert.equal(status, 200);
    const [a, b] = body.uploads;
    const early = await api(s(), 'full_text/uploads/confirm', { token, method: 'POST', body: { document_ids: [a.document_id], page_counts: {} } });
    assert.equal(early.status, 409);

    const preflight = await fetch(a.upload_url, { method: 'OPTIONS', headers: { Origin: APP_ORIGIN, 'Access-Control-Request-Method': 'PUT', 'Access-Control-Request-Headers': 'content-type,x-folvendrix-slot' } });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get('access-control-allow-origin'), APP_ORIGIN);

    const put = await fetch(a.upload_url, { method: 'PUT', headers: { ...a.headers, Origin: APP_ORIGIN }, body: 'hello' });
    assert.equal(put.status, 200);
    assert.equal(put.headers.get('access-control-allow-origin'), APP_ORIGIN);
    const missing = await fetch(b.upload_url, { method: 'PUT', headers: { 'Content-Type': 'application/pdf' }, body: 'abc' });
    assert.equal(missing.status, 403);

    const { uploads } = await control(s(), 'storage/uploads');
    assert.deepEqual(uploads.map((u) => [u.document_id, u.status, u.body_length]), [[a.document_id, 200, 5], [b.document_id, 403, 3]]);
    assert.equal(uploads[0].body_sha256, createHash('sha256').update('hello').digest('hex'));
    assert.ok(uploads[0].headers.some(([k, v]) => k.toLowerCase() === 'x-folvendrix-slot' && v === a.headers['x-folvendrix-slot']));

    const ok = await api(s(), 'full_text/uploads/confirm', { token, method: 'POST', body: { document_ids: [a.document_id], page_counts: { [a.document_id]: 12 } } });
    assert.equal(ok.status, 200);
    assert.equal(ok.body.documents[0].page_count, 12);
    const never = await api(s(), 'full_text/uploads/confirm', { token, method: 'POST', body: { document_ids: [b.document_id] } });
    assert.equal(never.status, 409);
  });

  test('slot requests are checked', async () => {
    for (const body of [{ files: [] }, { files: [{ filename: 'a.pdf', size_bytes: 26_214_401 }] }, { files: [{ filename: '', size_bytes: 1 }] }]) {
      assert.equal((await api(s(), 'full_text/uploads', { token, method: 'POST', body })).status, 422, JSON.stringify(body));
    }
  });
});
