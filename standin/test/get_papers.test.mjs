import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

describe('get papers records', () => {
  test('a fresh user has finished and running jobs, monitors with windowed papers', async () => {
    const jobs = await api(s(), 'user/jobs?limit=200&offset=0&scope=all', { token });
    assert.equal(jobs.status, 200);
    const complete = jobs.body.jobs.filter((j) => j.status === 'complete' && j.job_type === 'abstract_screening');
    assert.ok(complete.length >= 2);
    assert.ok(complete.every((j) => j.included_count > 0 && j.abstract_screening_job.review_title === j.review_title));
    const monitors = await api(s(), 'pv/monitors', { token });
    assert.ok(Array.isArray(monitors.body) && monitors.body.length >= 1);
    const list = await api(s(), `pv/monitors/${monitors.body[0].id}/to_retrieve`, { token });
    assert.ok(list.body.items.some((i) => i.decision === 'skip'));
    assert.ok(list.body.items.every((i) => 'window_start' in i && 'item_id' in i && !('pmcid' in i)));
    assert.equal((await api(s(), 'user/jobs?scope=everyone', { token })).status, 422);
  });

  test('results come in pages with their total; ids are taken decoded from the path', async () => {
    await control(s(), 'get-papers', { jobs: [{ id: 'a/b', title: 'Slash', resultCount: 1200 }] });
    const pages = [];
    for (const offset of [0, 500, 1000]) {
      const res = await api(s(), `jobs/a%2Fb/results/?limit=500&offset=${offset}&include_reasoning=false`, { token });
      assert.equal(res.status, 200);
      assert.equal(res.body.total, 1200);
      pages.push(res.body.papers.length);
    }
    assert.deepEqual(pages, [500, 500, 200]);
    assert.equal((await api(s(), 'jobs/a/b/results/?limit=500', { token })).status, 404);
    assert.equal((await api(s(), 'jobs/nope/results/', { token })).status, 404);
    assert.equal((await api(s(), 'jobs/a%2Fb/results/?limit=501', { token })).status, 422);
  });

  test('a PDF reaches a monitor paper through a slot, a confirm and the item link', async () => {
    const [{ id: monitor }] = (await api(s(), 'pv/monitors', { token })).body;
    const [item] = (await api(s(), `pv/monitors/${monitor}/to_retrieve`, { token })).body.items;
    const slots = await api(s(), 'full_text/uploads', { token, method: 'POST', body: { files: [{ filename: 'paper.pdf', size_bytes: 1234 }] } });
    assert.equal(slots.status, 200);
    const [{ document_id: doc, upload_url: url, headers }] = slots.body.uploads;
    assert.equal((await fetch(url, { method: 'PUT', headers, body: Buffer.from('%PDF-1.4 stand-in') })).status, 200);
    const link = () => api(s(), `pv/monitors/${monitor}/items/${item.item_id}/pdf`, { token, method: 'POST', body: { document_id: doc } });
    assert.equal((await link()).status, 409, 'not before the confirm');
    const confirm = await api(s(), 'full_text/uploads/confirm', { token, method: 'POST', body: { document_ids: [doc], page_counts: { [doc]: 7 } } });
    assert.equal(confirm.status, 200);
    assert.equal((await link()).status, 200);
    const after = (await api(s(), `pv/monitors/${monitor}/to_retrieve`, { token })).body.items;
    assert.equal(after.some((i) => i.item_id === item.item_id), false);
    const state = await control(s(), 'get-papers');
    assert.deepEqual(state.attached, [{ monitor_id: monitor, item_id: item.item_id, document_id: doc }]);
    assert.equal(state.uploads[0].page_count, 7);
    const bad = await api(s(), 'full_text/uploads', { token, method: 'POST', body: { files: [{ filename: 'x.pdf', size_bytes: -1 }] } });
    assert.equal(bad.status, 422);
  });
});
