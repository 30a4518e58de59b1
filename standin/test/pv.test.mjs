import assert from 'node:assert/strict';
import { once } from 'node:events';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, test } from 'node:test';
import WebSocket from 'ws';

import { makePdf } from '../lib/pdf.mjs';
import { countPdfPages } from '../lib/routes/pv.mjs';
import { APP_ORIGIN, api, control, signIn, useStandins } from './helpers.mjs';

// Checks here are moved on by the step controls alone.
const s = useStandins({ manualJobs: true });
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

/** Uploads the files through slots, storage and confirmation; gives the confirmed ids. */
async function upload(files) {
  const { status, body } = await api(s(), 'pv/uploads', { token, method: 'POST', body: { files: files.map((f) => ({ filename: f.name, size_bytes: f.bytes.length })) } });
  assert.equal(status, 200);
  const ids = [];
  const pages = [];
  for (const [i, slot] of body.uploads.entries()) {
    const put = await fetch(slot.upload_url, { method: 'PUT', headers: slot.headers, body: files[i].bytes });
    assert.equal(put.status, 200);
    const confirmed = await api(s(), 'pv/uploads/confirm', { token, method: 'POST', body: { document_ids: [slot.document_id] } });
    assert.equal(confirmed.status, 200, JSON.stringify(confirmed.body));
    ids.push(slot.document_id);
    pages.push(confirmed.body.documents[0].pages);
  }
  return { ids, pages };
}

const settings = (extra = {}) => ({ markets: ['EU'], custom_checks: [], ...extra });

describe('drug-safety uploads', () => {
  test('PDFs are confirmed with the pages read from their bytes, text documents without', async () => {
    const { pages } = await upload([
      { name: 'two.pdf', bytes: makePdf(['one', 'two']) },
      { name: 'Notes.DOCX', bytes: Buffer.from('PK fake word file') },
      { name: 'note.txt', bytes: Buffer.from('A patient on adalimumab developed a rash.') },
    ]);
    assert.deepEqual(pages, [2, null, null]);
  });

  test('page counts of real PDFs agree with their page trees, compressed or not', () => {
    // The PDF each package keeps in its documentation folder.
    const real = [
      ['/usr/share/doc/shared-mime-info', 17],
      ['/usr/share/doc/libtasn1-doc', 36],
    ];
    for (const [folder, pages] of real) {
      const file = join(folder, readdirSync(folder).find((n) => n.endsWith('.pdf')));
      assert.equal(countPdfPages(readFileSync(file)), pages, file);
    }
    assert.equal(countPdfPages(Buffer.from('not a pdf')), null);
  });

  test('a file that is not a PDF is refused at confirmation', async () => {
    const { body } = await api(s(), 'pv/uploads', { token, method: 'POST', body: { files: [{ filename: 'x.pdf', size_bytes: 5 }] } });
    const [slot] = body.uploads;
    await fetch(slot.upload_url, { method: 'PUT', headers: slot.headers, body: 'hello' });
    const res = await api(s(), 'pv/uploads/confirm', { token, method: 'POST', body: { document_ids: [slot.document_id] } });
    assert.equal(res.status, 422);
  });
});

describe('drug-safety checks', () => {
  test('invalid settings are refused with 422 naming the field', async () => {
    const { ids } = await upload([{ name: 'a.pdf', bytes: makePdf(['x']) }]);
    const rule = { name: '', kind: 'question', level: 'patient', text: 'Any pregnancy', action: 'interest' };
    const cases = [
      ['no market', settings({ markets: [] }), 'settings.markets'],
      ['eleven rules', settings({ custom_checks: Array.from({ length: 11 }, () => rule) }), 'settings.custom_checks'],
      ['a blank rule', settings({ custom_checks: [{ ...rule, text: '   ' }] }), 'settings.custom_checks.0.text'],
      ['a rule over 500', settings({ custom_checks: [{ ...rule, text: 'x'.repeat(501) }] }), 'settings.custom_checks.0.text'],
      ['expected use over 20,000', settings({ reference: { expected_use: 'x'.repeat(20_001), expected_reactions: '', use: 'fallback' } }), 'settings.reference.expected_use'],
      ['a standard over 2,000', settings({ interest: { standard: 'x'.repeat(2001) } }), 'settings.interest.standard'],
    ];
    for (const [name, value, field] of cases) {
      const res = await api(s(), 'pv/jobs', { token, method: 'POST', body: { drug: 'Adalimumab', document_ids: ids, title: 't', settings: value } });
      assert.equal(res.status, 422, name);
      assert.equal(res.body.detail[0].loc.slice(1).join('.'), field, name);
    }
    const ok = await api(s(), 'pv/jobs', { token, method: 'POST', body: { drug: 'Adalimumab', document_ids: ids, title: 't', settings: settings({ custom_checks: Array.from({ length: 10 }, () => rule) }) } });
    assert.equal(ok.status, 200);
  });

  test('a created check is listed, moves through its stages with live frames and completes', async () => {
    const { ids } = await upload([{ name: 'a.pdf', bytes: makePdf(['x', 'y']) }, { name: 'b.txt', bytes: Buffer.from('text') }]);
    const created = await api(s(), 'pv/jobs', { token, method: 'POST', body: { drug: 'Adalimumab', document_ids: ids, title: 'Adalimumab safety check', settings: settings() } });
    const id = created.body.job_id;
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const listed = (await api(s(), 'user/jobs?scope=mine', { token })).body.jobs.find((j) => j.id === id);
    assert.equal(listed.job_type, 'pharmacovigilance');
    const first = (await api(s(), `pv/jobs/${id}`, { token })).body;
    assert.deepEqual([first.status, first.stage, first.n_articles, first.n_done], ['pending', 'queued', 2, 0]);
    assert.deepEqual(first.articles.map((a) => a.source_kind), ['pdf', 'txt']);

    const ticket = (await api(s(), 'ws_ticket', { token, method: 'POST', body: {} })).body.ticket;
    const ws = new WebSocket(`${s().api.base.replace('http', 'ws')}api/v1/ws?ticket=${ticket}`, { headers: { Origin: APP_ORIGIN } });
    await once(ws, 'open');
    const frames = [];
    ws.on('message', (data) => frames.push(JSON.parse(data.toString())));
    await control(s(), 'pv/stage', { job_id: id, stage: 'extracting', n_done: 1 });
    const running = (await api(s(), `pv/jobs/${id}`, { token })).body;
    assert.deepEqual([running.status, running.stage, running.n_done], ['running', 'extracting', 1]);
    await control(s(), 'pv/complete', { job_id: id });
    while (frames.length < 3) await new Promise((resolve) => setTimeout(resolve, 10));
    ws.close();
    assert.deepEqual(frames.map((f) => f.type), ['progress', 'job_complete', 'notification_created']);
    assert.equal(frames[2].data.link, `/workspace?tab=results&job=${id}&kind=pv`);
    assert.deepEqual(frames[0].data, { job_id: id, processed: 1, total: 2 });
    const done = (await api(s(), `pv/jobs/${id}`, { token })).body;
    assert.deepEqual([done.status, done.stage, done.n_done], ['complete', 'complete', 2]);
    assert.equal((await api(s(), 'user/jobs?scope=mine', { token })).body.jobs.find((j) => j.id === id).status, 'complete');
  });

  test('a failed check carries its error; unknown checks are 404', async () => {
    const { ids } = await upload([{ name: 'a.pdf', bytes: makePdf(['x']) }]);
    const id = (await api(s(), 'pv/jobs', { token, method: 'POST', body: { drug: 'X', document_ids: ids, title: 'X safety check', settings: settings() } })).body.job_id;
    await control(s(), 'pv/fail', { job_id: id, error: 'The papers could not be read.' });
    const failed = (await api(s(), `pv/jobs/${id}`, { token })).body;
    assert.deepEqual([failed.status, failed.stage, failed.error], ['failed', 'failed', 'The papers could not be read.']);
    assert.equal((await api(s(), 'pv/jobs/00000000-0000-4000-8000-000000000000', { token })).status, 404);
  });

  test('label availability names the markets of a known drug', async () => {
    assert.deepEqual((await api(s(), 'pv/labels/available?drug=%20Adalimumab%20', { token })).body, { available: true, markets: ['EU', 'US'] });
    assert.deepEqual((await api(s(), 'pv/labels/available?drug=Nothing', { token })).body, { available: false, markets: [] });
  });
});
