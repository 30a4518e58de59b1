import assert from 'node:assert/strict';
import { once } from 'node:events';
import { beforeEach, describe, test } from 'node:test';

import WebSocket from 'ws';

import { SEEDED } from '../lib/routes/workspace.mjs';
import { APP_ORIGIN, api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const jobs = async (scope) => {
  const res = await api(s(), `user/jobs?limit=200&offset=0${scope ? `&scope=${scope}` : ''}`, { token });
  assert.equal(res.status, 200);
  return res.body.jobs;
};

describe('job lists', () => {
  test('each scope lists its own seeded jobs, newest first, without internal fields', async () => {
    const mine = await jobs();
    const shared = await jobs('shared');
    const all = await jobs('all');
    assert.deepEqual(
      new Set(all.map((j) => j.id)),
      new Set([...mine, ...shared].map((j) => j.id)),
    );
    assert.ok(mine.every((j) => j.access === 'owner' && !('_scope' in j)));
    assert.ok(shared.some((j) => !('access' in j)), 'a shared record without access is seeded');
    const times = mine.map((j) => Date.parse(j.updated_at));
    assert.deepEqual(times, [...times].sort((a, b) => b - a));
    const types = new Set(mine.map((j) => j.job_type));
    for (const type of ['abstract_screening', 'full_text_screening', 'data_extraction', 'pharmacovigilance', 'discovery_export']) {
      assert.ok(types.has(type), type);
    }
    assert.ok(mine.some((j) => j.full_text_screening_job?.pdfs_expire_at));
    assert.ok(mine.some((j) => j.pv_job?.monitor_id));
  });

  test('limit, offset and scope are checked', async () => {
    const page = await api(s(), 'user/jobs?limit=2&offset=1', { token });
    assert.deepEqual(page.body.jobs.map((j) => j.id), (await jobs()).slice(1, 3).map((j) => j.id));
    for (const query of ['scope=everyone', 'limit=0', 'offset=-1']) {
      assert.equal((await api(s(), `user/jobs?${query}`, { token })).status, 422, query);
    }
    assert.equal((await api(s(), 'user/jobs')).status, 401);
  });
});

describe('deleting a project', () => {
  test("the owner's delete takes the group and what was made from it", async () => {
    const res = await api(s(), `jobs/${SEEDED.groupAbstract}`, { token, method: 'DELETE' });
    assert.equal(res.status, 204);
    const left = new Set((await jobs()).map((j) => j.id));
    for (const id of [SEEDED.groupAbstract, SEEDED.groupFullText, SEEDED.groupExtraction]) assert.ok(!left.has(id), id);
    assert.ok(left.has(SEEDED.openAbstract));
  });

  const refusals = [
    ['a shared project', SEEDED.sharedEditor, 403],
    ['a running project', SEEDED.running, 409],
    ['an unknown id', '3f2a9c1e-0000-4000-8000-00000000ffff', 404],
  ];
  for (const [name, id, status] of refusals) {
    test(`is refused for ${name}`, async () => {
      const before = (await jobs('all')).length;
      assert.equal((await api(s(), `jobs/${id}`, { token, method: 'DELETE' })).status, status);
      assert.equal((await jobs('all')).length, before);
    });
  }
});

describe('logo and living flag', () => {
  test('the owner sets a logo; bad keys and other people are refused', async () => {
    const ok = await api(s(), `jobs/${SEEDED.openAbstract}/logo`, { token, method: 'PUT', body: { icon: 'atom', color: 'teal' } });
    assert.equal(ok.status, 200);
    const job = (await jobs()).find((j) => j.id === SEEDED.openAbstract);
    assert.deepEqual([job.logo_icon, job.logo_color], ['atom', 'teal']);
    assert.equal((await api(s(), `jobs/${SEEDED.openAbstract}/logo`, { token, method: 'PUT', body: { icon: 'rocket', color: 'teal' } })).status, 422);
    assert.equal((await api(s(), `jobs/${SEEDED.sharedViewer}/logo`, { token, method: 'PUT', body: { icon: 'atom', color: 'teal' } })).status, 403);
  });

  test('living answers with the retraction record; viewers and non-screenings are refused', async () => {
    const res = await api(s(), `jobs/${SEEDED.failed}/living`, { token, method: 'PATCH', body: { living: true } });
    assert.equal(res.status, 200);
    assert.equal(res.body.living, true);
    assert.equal(res.body.supported, true);
    assert.deepEqual(res.body.items, []);
    const read = await api(s(), `jobs/${SEEDED.failed}/retractions`, { token });
    assert.equal(read.body.living, true);
    assert.equal((await api(s(), `jobs/${SEEDED.sharedViewer}/living`, { token, method: 'PATCH', body: { living: true } })).status, 403);
    assert.equal((await api(s(), `jobs/${SEEDED.safety}/living`, { token, method: 'PATCH', body: { living: true } })).status, 403);
    assert.equal((await api(s(), `jobs/${SEEDED.failed}/living`, { token, method: 'PATCH', body: { living: 'yes' } })).status, 422);
  });
});

test('monitors are listed as a bare list', async () => {
  const res = await api(s(), 'pv/monitors', { token });
  assert.equal(res.status, 200);
  assert.deepEqual(res.body.map((m) => m.id), [SEEDED.monitorDrug, SEEDED.monitorReminder]);
});

test('controls replace the lists and move a job on with its live frames', async () => {
  await control(s(), 'workspace/seed', { jobs: [{ id: 'j-1', job_type: 'abstract_screening', status: 'running', updated_at: new Date().toISOString(), abstract_screening_job: { processed_papers: 1, total_papers: 10 } }], monitors: [] });
  assert.deepEqual((await jobs()).map((j) => j.id), ['j-1']);

  const ticket = (await api(s(), 'ws_ticket', { token, method: 'POST', body: {} })).body.ticket;
  const ws = new WebSocket(`${s().api.base.replace('http', 'ws')}api/v1/ws?ticket=${ticket}`, { headers: { Origin: APP_ORIGIN } });
  await once(ws, 'open');
  const frames = [];
  ws.on('message', (data) => frames.push(JSON.parse(data.toString())));

  await control(s(), 'workspace/progress', { job_id: 'j-1', processed: 4, total: 10 });
  await control(s(), 'workspace/complete', { job_id: 'j-1' });
  while (frames.length < 2) await new Promise((resolve) => setTimeout(resolve, 10));
  ws.close();
  assert.deepEqual(frames.map((f) => f.type), ['progress', 'job_complete']);
  assert.deepEqual(frames[0].data, { job_id: 'j-1', processed: 4, total: 10 });
  const [job] = await jobs();
  assert.equal(job.status, 'complete');
  assert.equal(job.abstract_screening_job.processed_papers, 4);
});

test('a held job list answers late with the list as it was when asked', async () => {
  await control(s(), 'workspace/hold-jobs', { delayMs: 300, scope: 'mine' });
  const held = api(s(), 'user/jobs?scope=mine', { token });
  // Asked after the held one, answered first, and already without the deleted project.
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.equal((await api(s(), `jobs/${SEEDED.openAbstract}`, { token, method: 'DELETE' })).status, 204);
  const fresh = await jobs();
  assert.ok(!fresh.some((j) => j.id === SEEDED.openAbstract));
  const late = await held;
  assert.ok(late.body.jobs.some((j) => j.id === SEEDED.openAbstract));
});
