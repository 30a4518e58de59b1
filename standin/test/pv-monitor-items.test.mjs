import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { makePdf } from '../lib/pdf.mjs';
import { SEEDED } from '../lib/routes/workspace.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
const MONITOR = SEEDED.monitorDrug;
const base = `pv/monitors/${MONITOR}`;
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const get = (path) => api(s(), path, { token });
const send = (method, path, body) => api(s(), path, { token, method, body });

/** Uploads and confirms drug-safety documents; gives their ids in order. */
async function upload(files) {
  const { status, body } = await send('POST', 'pv/uploads', { files: files.map((f) => ({ filename: f.name, size_bytes: f.bytes.length })) });
  assert.equal(status, 200);
  for (const [i, slot] of body.uploads.entries()) {
    assert.equal((await fetch(slot.upload_url, { method: 'PUT', headers: slot.headers, body: files[i].bytes })).status, 200);
  }
  const ids = body.uploads.map((u) => u.document_id);
  assert.equal((await send('POST', 'pv/uploads/confirm', { document_ids: ids })).status, 200);
  return ids;
}

const pdf = (name, lines = ['A paper']) => ({ name, bytes: makePdf(lines) });

describe('monitor papers to retrieve', () => {
  test('the seeded list has this fortnight, older weeks hidden until asked, abstracts only when asked', async () => {
    const plain = (await get(`${base}/to_retrieve`)).body;
    assert.equal(plain.items.length, 12);
    assert.equal(plain.hidden_older, 16);
    assert.equal(plain.untriaged, 0);
    assert.ok(plain.items.every((i) => !('abstract' in i)));
    assert.deepEqual(new Set(plain.items.map((i) => i.decision)), new Set(['get', 'skip', '']));
    const all = (await get(`${base}/to_retrieve?abstracts=true&include_older=true`)).body;
    assert.equal(all.items.length, 28);
    assert.equal(all.hidden_older, 0);
    assert.ok(all.items.every((i) => typeof i.abstract === 'string' && i.abstract.length > 0));
    assert.ok(new Set(all.items.map((i) => i.window_end)).size >= 6, 'several weeks');
    assert.equal((await get('pv/monitors/nope/to_retrieve')).status, 404);
  });

  test('decisions: a reviewer choice, null restoring the suggestion, batches of at most 500, unknown ids refused', async () => {
    const items = (await get(`${base}/to_retrieve`)).body.items;
    const likely = items.find((i) => i.triage.likely === 'likely');
    const other = items.find((i) => i.triage.likely !== 'likely');
    const find = async (id) => (await get(`${base}/to_retrieve`)).body.items.find((i) => i.item_id === id);

    assert.equal((await send('PATCH', `${base}/to_retrieve`, { item_ids: [likely.item_id, other.item_id], decision: 'skip' })).status, 200);
    assert.deepEqual(await find(likely.item_id).then((i) => [i.decision, i.decided_by]), ['skip', 'reviewer']);
    await send('PATCH', `${base}/to_retrieve`, { item_ids: [likely.item_id, other.item_id], decision: null });
    assert.deepEqual(await find(likely.item_id).then((i) => [i.decision, i.decided_by]), ['get', 'system']);
    assert.deepEqual(await find(other.item_id).then((i) => [i.decision, i.decided_by]), ['', '']);

    const refusals = [
      [{ item_ids: Array.from({ length: 501 }, () => likely.item_id), decision: 'get' }, 422],
      [{ item_ids: [], decision: 'get' }, 422],
      [{ item_ids: [likely.item_id], decision: 'maybe' }, 422],
      [{ item_ids: [likely.item_id, 'nope'], decision: 'skip' }, 404],
    ];
    for (const [body, status] of refusals) assert.equal((await send('PATCH', `${base}/to_retrieve`, body)).status, status, JSON.stringify(body).slice(0, 60));
    assert.equal((await find(likely.item_id)).decision, 'get', 'a refused request changes nothing');
    assert.equal((await send('PATCH', `${base}/to_retrieve`, { item_ids: Array.from({ length: 500 }, () => likely.item_id), decision: 'get' })).status, 200);
  });

  test("a run's papers arrive unjudged; triage passes judge five at a time until none remain", async () => {
    const papers = Array.from({ length: 12 }, (_, i) => ({
      title: i % 2 ? `Adalimumab-induced hepatitis: a case report ${i}` : `Adherence to biologics in practice ${i}`,
      doi: `10.7777/run.${i}`,
      window_start: '2026-12-21',
      window_end: '2026-12-27',
    }));
    const { item_ids: ids } = await control(s(), 'monitor-items', { monitor_id: MONITOR, run_id: 'r1', papers });
    assert.equal(new Set(ids).size, 12);
    const again = await control(s(), 'monitor-items', { monitor_id: MONITOR, run_id: 'r2', papers: papers.slice(0, 2) });
    assert.deepEqual(again.item_ids, ids.slice(0, 2), 'a paper already listed is not added twice');
    assert.equal((await get(`${base}/to_retrieve`)).body.untriaged, 12);

    const passes = [];
    for (;;) {
      const pass = (await send('POST', `${base}/to_retrieve/triage`, {})).body;
      passes.push([pass.checked, pass.remaining]);
      if (pass.checked === 0 || pass.remaining === 0) break;
    }
    assert.deepEqual(passes, [[5, 7], [5, 2], [2, 0]]);
    const list = (await get(`${base}/to_retrieve`)).body;
    assert.equal(list.untriaged, 0);
    const judged = list.items.filter((i) => ids.includes(i.item_id));
    assert.ok(judged.filter((i) => /case report/.test(i.title)).every((i) => i.decision === 'get' && i.decided_by === 'system'));
    assert.ok(judged.filter((i) => !/case report/.test(i.title)).every((i) => i.decision === '' && i.triage.likely === 'unlikely'));
  });

  test('exports: the papers to get or every paper, as CSV or RIS; other formats and scopes refused', async () => {
    const items = (await get(`${base}/to_retrieve`)).body.items;
    const csv = await get(`${base}/to_retrieve.csv?scope=recommended`);
    assert.equal(csv.status, 200);
    assert.match(csv.headers.get('content-disposition'), /filename="adalimumab-papers-to-retrieve\.csv"/);
    assert.equal(csv.body.trim().split('\r\n').length, 1 + items.filter((i) => i.decision === 'get').length);
    const ris = await get(`${base}/to_retrieve.ris?scope=all`);
    assert.equal(ris.body.match(/^TY {2}- JOUR/gm).length, items.length);
    assert.equal((await get(`${base}/to_retrieve.bib?scope=all`)).status, 404);
    assert.equal((await get(`${base}/to_retrieve.csv?scope=some`)).status, 422);
  });
});

describe('files for monitor papers', () => {
  test('matching by the DOI or PMID in the file name or inside the file, the same paper twice in a batch, an unknown file', async () => {
    const items = (await get(`${base}/to_retrieve`)).body.items;
    const byDoi = items.find((i) => i.doi);
    const byPmid = items.find((i) => i.pmid && !i.doi);
    const inside = items.filter((i) => i.doi && i !== byDoi)[0];
    const ids = await upload([
      pdf(`${byDoi.doi.replace('/', '_')}.pdf`),
      pdf(`PMID ${byPmid.pmid}.pdf`),
      pdf('scan-0042.pdf', ['Full text', `doi: ${inside.doi}`]),
      pdf(`copy of ${encodeURIComponent(byDoi.doi)}.pdf`),
      pdf('unrelated.pdf'),
    ]);
    const { status, body } = await send('POST', `${base}/to_retrieve/match`, { document_ids: ids });
    assert.equal(status, 200);
    assert.deepEqual(
      body.map((m) => [m.item_id, m.by, m.duplicate_of?.kind ?? null]),
      [
        [byDoi.item_id, 'doi_filename', null],
        [byPmid.item_id, 'pmid_filename', null],
        [inside.item_id, 'doi_text', null],
        [byDoi.item_id, 'doi_filename', 'same_batch'],
        [null, null, null],
      ],
    );
    assert.equal(body[3].duplicate_of.document_id, ids[0]);
    assert.equal((await send('POST', `${base}/to_retrieve/match`, { document_ids: ['nope'] })).status, 404);
  });

  test('an attached file leaves the list; the same file again is a same-file duplicate', async () => {
    const [item] = (await get(`${base}/to_retrieve`)).body.items;
    const [doc] = await upload([pdf('first.pdf', ['The one'])]);
    assert.equal((await send('POST', `${base}/items/${item.item_id}/pdf`, { document_id: doc })).status, 200);
    assert.equal((await get(`${base}/to_retrieve`)).body.items.some((i) => i.item_id === item.item_id), false);
    assert.equal((await send('POST', `${base}/items/${item.item_id}/pdf`, { document_id: doc })).status, 409);
    const [again] = await upload([pdf('renamed.pdf', ['The one'])]);
    const [match] = (await send('POST', `${base}/to_retrieve/match`, { document_ids: [again] })).body;
    assert.deepEqual([match.item_id, match.duplicate_of.kind, match.duplicate_of.title], [item.item_id, 'same_file', item.title]);
    const state = await control(s(), 'get-papers');
    assert.deepEqual(state.attached, [{ monitor_id: MONITOR, item_id: item.item_id, document_id: doc }]);
  });

  test('adding a new paper: a known DOI is 409 with its item, a DOI that is not one 422, a blank title 422', async () => {
    const known = (await get(`${base}/to_retrieve`)).body.items.find((i) => i.doi);
    const [doc] = await upload([pdf('new-paper.pdf')]);
    const add = (body) => send('POST', `${base}/to_retrieve/add_new`, { document_id: doc, ...body });

    const conflict = await add({ title: 'Same one', doi: known.doi.toUpperCase() });
    assert.equal(conflict.status, 409);
    assert.equal(conflict.body.item_id, known.item_id);
    assert.equal((await add({ title: 'Odd', doi: 'doi.org/10.1/x' })).status, 422);
    assert.equal((await add({ title: '   ' })).status, 422);
    assert.equal((await send('POST', `${base}/to_retrieve/add_new`, { document_id: 'nope', title: 'X' })).status, 404);

    const made = await add({ title: 'A new paper', doi: '10.9999/new.1' });
    assert.equal(made.status, 200);
    const state = await control(s(), 'get-papers');
    assert.deepEqual(state.attached, [{ monitor_id: MONITOR, item_id: made.body.item_id, document_id: doc }]);
    assert.equal((await add({ title: 'Again', doi: '10.9999/new.1' })).status, 409, 'the new paper is in the monitor now');
  });
});
