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

const call = (endpoint, options = {}) => api(s(), endpoint, { token, ...options });

describe('rights', () => {
  for (const [name, endpoint, method, body, job] of [
    ['a commenter saving the flow diagram', 'prisma', 'PUT', { overrides: {}, extra_reasons: {}, notes: 'x' }, SEEDED.sharedCommenter],
    ['an editor deleting the stored PDFs', 'pdfs', 'DELETE', undefined, SEEDED.sharedEditor],
    ['an editor pinning a run', 'pin', 'POST', { run_version: 1 }, SEEDED.sharedEditor],
    ['a commenter asking for a PDF ZIP', 'full_text_exports', 'POST', { decision: 'include' }, SEEDED.sharedCommenter],
  ]) {
    test(`refuses ${name}`, async () => {
      const res = await call(`jobs/${job}/${endpoint}`, { method, body });
      assert.equal(res.status, 403);
      assert.equal(typeof res.body.detail, 'string');
    });
  }

  test('lets an editor save the flow diagram and build a ZIP, and the record says who may edit', async () => {
    const before = await call(`jobs/${SEEDED.sharedEditor}/prisma`);
    assert.equal(before.body.can_edit, true);
    const saved = await call(`jobs/${SEEDED.sharedEditor}/prisma`, { method: 'PUT', body: { overrides: { included: { value: 10 } }, extra_reasons: {}, notes: 'Checked twice.' } });
    assert.equal(saved.status, 200);
    assert.deepEqual(saved.body.boxes.find((b) => b.id === 'included').edited, true);
    assert.equal(saved.body.user_notes, 'Checked twice.');
    assert.equal((await call(`jobs/${SEEDED.sharedEditor}/full_text_exports`, { method: 'POST', body: { decision: 'include' } })).status, 202);
    assert.equal((await call(`jobs/${SEEDED.sharedCommenter}/prisma`)).body.can_edit, false);
  });

  test('edits and removes only the comments the flags allow', async () => {
    const list = await call(`comments/${SEEDED.groupFullText}?limit=500`);
    const theirs = list.body.comments.find((c) => !c.mine);
    assert.equal(theirs.can_edit, false);
    assert.equal(theirs.can_delete, true, 'the owner may remove any comment');
    assert.equal((await call(`comments/${SEEDED.groupFullText}/${theirs.id}`, { method: 'PATCH', body: { body: 'forged' } })).status, 403);
    const posted = await call(`comments/${SEEDED.groupFullText}`, { method: 'POST', body: { body: '  mine  ', about_run_version: 1 } });
    assert.equal(posted.status, 200);
    assert.equal(posted.body.body, 'mine');
    const edited = await call(`comments/${SEEDED.groupFullText}/${posted.body.id}`, { method: 'PATCH', body: { body: 'mine, edited' } });
    assert.equal(edited.status, 200);
    assert.ok(edited.body.edited_at);
    assert.equal((await call(`comments/${SEEDED.sharedViewer}`, { method: 'POST', body: { body: 'hello' } })).status, 403);
  });
});

describe('discussion and runs', () => {
  test('pages comments and keeps the read mark', async () => {
    await control(s(), 'run-log/comments', { job_id: SEEDED.groupFullText, count: 730 });
    const first = await call(`comments/${SEEDED.groupFullText}?limit=500`);
    assert.equal(first.body.total, 730);
    assert.equal(first.body.comments.length, 500);
    const second = await call(`comments/${SEEDED.groupFullText}?limit=500&offset=230`);
    assert.equal(second.body.comments[0].id, 'bulk-231');
    assert.equal(second.body.comments.at(-1).id, 'bulk-730');
    assert.equal(first.body.last_read_at, null);
    await call(`comments/${SEEDED.groupFullText}/read`, { method: 'POST', body: {} });
    assert.ok((await call(`comments/${SEEDED.groupFullText}?limit=1`)).body.last_read_at);
  });

  test('pins a saved or the current run for the owner and refuses unknown runs', async () => {
    assert.equal((await call(`jobs/${SEEDED.alignAbstract}/pin`, { method: 'POST', body: { run_version: 1 } })).status, 200);
    assert.equal((await call(`jobs/${SEEDED.alignAbstract}/pin`, { method: 'POST', body: { run_version: 9 } })).status, 422);
    assert.equal((await call(`jobs/${SEEDED.alignAbstract}/pin`, { method: 'POST', body: { run_version: null } })).status, 200);
  });

  test('filters a saved run’s decisions and has none for a run before they were stored', async () => {
    const all = await call(`jobs/${SEEDED.oldAbstract}/run_history/1/records?limit=25&offset=0`);
    assert.equal(all.body.total, 118);
    assert.equal(all.body.records.length, 25);
    const excluded = await call(`jobs/${SEEDED.oldAbstract}/run_history/1/records?limit=25&offset=75&decision=exclude`);
    assert.equal(excluded.body.total, 89);
    assert.ok(excluded.body.records.length === 14 && excluded.body.records.every((r) => r.decision === 'exclude'));
    assert.equal((await call(`jobs/${SEEDED.alignAbstract}/run_history/1/records?limit=25`)).body.total, 0);
    assert.equal((await call(`jobs/${SEEDED.alignAbstract}/run_history/7/records?limit=25`)).status, 404);
  });
});

describe('full-text results and PDFs', () => {
  test('builds a ZIP over a few polls and hands it out without a token', async () => {
    const started = await call(`jobs/${SEEDED.groupFullText}/full_text_exports`, { method: 'POST', body: { decision: 'include' } });
    assert.equal(started.body.status, 'queued');
    let bundle = started.body;
    const statuses = [];
    while (!['ready', 'failed', 'expired'].includes(bundle.status)) {
      bundle = (await call(`full_text_exports/${bundle.artifact_id}`)).body;
      statuses.push(bundle.status);
    }
    assert.deepEqual(statuses, ['building', 'ready']);
    const res = await fetch(bundle.download_url);
    assert.equal(res.status, 200);
    const bytes = Buffer.from(await res.arrayBuffer());
    assert.equal(bytes.readUInt32LE(0), 0x04034b50);
  });

  test('reports an expired ZIP with its message', async () => {
    await control(s(), 'run-log/zip', { job_id: SEEDED.groupFullText, script: [{ status: 'expired', error_message: 'The stored PDFs expired while the ZIP was built.' }] });
    const started = await call(`jobs/${SEEDED.groupFullText}/full_text_exports`, { method: 'POST', body: { decision: 'all' } });
    const polled = await call(`full_text_exports/${started.body.artifact_id}`);
    assert.deepEqual([polled.body.status, polled.body.error_message, polled.body.download_url], ['expired', 'The stored PDFs expired while the ZIP was built.', null]);
  });

  test('deletes the stored PDFs with partial failures and the results follow', async () => {
    await control(s(), 'run-log/delete-failures', { job_id: SEEDED.groupFullText, failed: 2 });
    const res = await call(`jobs/${SEEDED.groupFullText}/pdfs`, { method: 'DELETE' });
    assert.deepEqual(res.body, { deleted: 84, failed: 2 });
    const after = await call(`jobs/${SEEDED.groupFullText}/full_text_results/?limit=25&offset=0`);
    assert.equal(after.body.pdfs_available, 2);
    assert.equal(after.body.job.full_text_screening_job.pdfs_available, 2);
  });

  test('shapes documents and exports the metadata of a bucket less the un-chosen ids', async () => {
    await control(s(), 'run-log/documents', { job_id: SEEDED.groupFullText, documents: 40, included: 12, stored_included: 10 });
    const page = await call(`jobs/${SEEDED.groupFullText}/full_text_results/?limit=25&offset=25`);
    assert.deepEqual([page.body.total, page.body.documents.length, page.body.included_pdfs_available, page.body.excluded_pdfs_available], [40, 15, 10, 28]);
    const csv = await call(`jobs/${SEEDED.groupFullText}/full_text_export.csv`, { method: 'POST', body: { decision: 'include', exclude_ids: [page.body.documents[0].id] } });
    assert.equal(csv.status, 200);
    assert.equal(csv.body.trim().split('\r\n').length, 13);
    assert.equal((await call(`jobs/${SEEDED.groupAbstract}/full_text_results/`)).status, 404);
  });
});

describe('sharing the discussion', () => {
  test('a person the project is shared with comments as themselves and the owner hears of it live', async () => {
    const ticket = (await call('ws_ticket', { method: 'POST', body: {} })).body.ticket;
    const ws = new WebSocket(`${s().api.base.replace('http', 'ws')}api/v1/ws?ticket=${ticket}`, { headers: { Origin: APP_ORIGIN } });
    await once(ws, 'open');
    const frames = [];
    ws.on('message', (data) => frames.push(JSON.parse(data.toString())));
    const shared = await call(`sharing/${SEEDED.groupFullText}`, { method: 'PUT', body: { email: 'omar.said@uni.edu', role: 'commenter' } });
    assert.equal(shared.status, 200);

    const sub = 'standin|omar';
    await control(s(), 'sign-in-as', { sub, email: 'omar.said@uni.edu', given_name: 'Omar', family_name: 'Said' });
    const { access_token: omar } = await signIn(s());
    await control(s(), 'workspace/seed', { sub, jobs: [] });
    const posted = await api(s(), `comments/${SEEDED.groupFullText}`, { token: omar, method: 'POST', body: { body: 'From the commenter.' } });
    assert.equal(posted.status, 200);
    assert.deepEqual([posted.body.author_name, posted.body.mine, posted.body.can_delete], ['Omar Said', true, true]);
    assert.equal((await api(s(), `jobs/${SEEDED.groupFullText}/prisma`, { token: omar, method: 'PUT', body: { overrides: {}, extra_reasons: {}, notes: '' } })).status, 403);

    const seen = (await call(`comments/${SEEDED.groupFullText}?limit=500`)).body.comments.find((c) => c.id === posted.body.id);
    assert.deepEqual([seen.mine, seen.can_edit, seen.can_delete], [false, false, true]);
    const end = Date.now() + 2000;
    while (!frames.some((f) => f.type === 'comment_posted') && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 10));
    ws.close();
    assert.deepEqual(frames.find((f) => f.type === 'comment_posted')?.data, { job_id: SEEDED.groupFullText });
  });
});
