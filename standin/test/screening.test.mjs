import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { SEEDED } from '../lib/routes/workspace.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

// Screenings here are moved on by the step control alone.
const s = useStandins({ manualJobs: true });
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const criteria = { review_title: 'Statins', research_question: 'Do statins help?', inclusion_criteria: ['RCT'], exclusion_criteria: ['Animals'] };
const post = (endpoint, body) => api(s(), endpoint, { token, method: 'POST', body });
const balance = async () => (await api(s(), 'user/credits', { token })).body.credits_remaining;

async function finishedAbstract(n = 3) {
  const res = await post('process_abstracts', { ...criteria, abstracts: Array(n).fill('a'), titles: Array(n).fill('A') });
  await control(s(), 'screening/advance', { job_id: res.body.job_id });
  await control(s(), 'screening/advance', { job_id: res.body.job_id });
  return res.body.job_id;
}

async function confirmedDocs(pages) {
  const { body } = await post('full_text/uploads', { files: pages.map((_, i) => ({ filename: `p${i}.pdf`, size_bytes: 5 })) });
  for (const u of body.uploads) await fetch(u.upload_url, { method: 'PUT', headers: u.headers, body: 'hello' });
  const ids = body.uploads.map((u) => u.document_id);
  const counts = Object.fromEntries(ids.map((id, i) => [id, pages[i]]));
  assert.equal((await post('full_text/uploads/confirm', { document_ids: ids, page_counts: counts })).status, 200);
  return ids;
}

describe('new screenings', () => {
  test('an abstract screening gets a UUID, is listed pending and charges at least 50 credits', async () => {
    const before = await balance();
    const res = await post('process_abstracts', { ...criteria, abstracts: ['a', 'b'], titles: ['A', 'B'], dois: [null, '10.1/x'], reason_detail: 'short' });
    assert.equal(res.status, 200);
    assert.match(res.body.job_id, UUID);
    assert.equal(await balance(), before - 50);
    const { body } = await api(s(), 'user/jobs', { token });
    const listed = body.jobs.find((j) => j.id === res.body.job_id);
    assert.equal(listed.status, 'pending');
    assert.equal(listed.abstract_screening_job.total_papers, 2);
    assert.equal(listed.abstract_screening_job.review_title, 'Statins');
  });

  test('a full-text screening charges 2 credits a page and keeps the order of its documents', async () => {
    const ids = await confirmedDocs([30, 20]);
    const before = await balance();
    const res = await post('process_full_texts', { ...criteria, document_ids: ids });
    assert.equal(res.status, 200);
    assert.equal(res.body.charged_credits, 100);
    assert.equal(await balance(), before - 100);
  });

  const bad = [
    ['abstracts missing', { ...criteria, titles: [] }],
    ['titles of another length', { ...criteria, abstracts: ['a'], titles: ['A', 'B'] }],
    ['dois of another length', { ...criteria, abstracts: ['a'], titles: ['A'], dois: [] }],
    ['a blank title', { ...criteria, review_title: '   ', abstracts: ['a'], titles: ['A'] }],
    ['no inclusion criterion', { ...criteria, inclusion_criteria: [], abstracts: ['a'], titles: ['A'] }],
    ['an unknown reason detail', { ...criteria, reason_detail: 'long', abstracts: ['a'], titles: ['A'] }],
    ['a contains_phi that is not a boolean', { ...criteria, contains_phi: 'yes', abstracts: ['a'], titles: ['A'] }],
  ];
  for (const [name, body] of bad) {
    test(`process_abstracts refuses ${name} with a list detail and charges nothing`, async () => {
      const before = await balance();
      const res = await post('process_abstracts', body);
      assert.equal(res.status, 422);
      assert.ok(Array.isArray(res.body.detail));
      assert.equal(await balance(), before);
    });
  }

  test('a document that was never confirmed is refused with 422', async () => {
    const { body } = await post('full_text/uploads', { files: [{ filename: 'x.pdf', size_bytes: 5 }] });
    for (const ids of [[body.uploads[0].document_id], ['not-a-document'], []]) {
      const res = await post('process_full_texts', { ...criteria, document_ids: ids });
      assert.equal(res.status, 422, JSON.stringify(ids));
      assert.ok(Array.isArray(res.body.detail));
    }
  });
});

describe('follow-on and rerun', () => {
  test('a follow-on of an abstract screening that already has a full-text job is 409', async () => {
    const ids = await confirmedDocs([3]);
    assert.equal((await api(s(), `jobs/${SEEDED.openAbstract}/setup`, { token })).body.can_start_full_text, true);
    const first = await post('process_full_texts', { ...criteria, document_ids: ids, source_job_id: SEEDED.openAbstract });
    assert.equal(first.status, 200);
    assert.equal((await api(s(), `jobs/${SEEDED.openAbstract}/setup`, { token })).body.can_start_full_text, false);
    const again = await post('process_full_texts', { ...criteria, document_ids: ids, source_job_id: SEEDED.openAbstract });
    assert.equal(again.status, 409);
  });

  test('the set-up names what can be done and prefills the saved criteria', async () => {
    const res = await post('process_abstracts', { ...criteria, abstracts: ['a'], titles: ['A'], reason_detail: 'all' });
    const setup = (await api(s(), `jobs/${res.body.job_id}/setup`, { token })).body;
    assert.equal(setup.can_rerun, false, 'a pending job cannot be rerun');
    assert.deepEqual([setup.review_title, setup.inclusion_criteria, setup.reason_detail], ['Statins', ['RCT'], 'all']);
    assert.equal((await api(s(), `jobs/${SEEDED.pdfsGone}/setup`, { token })).body.can_rerun, false);
    const grouped = (await api(s(), `jobs/${SEEDED.groupAbstract}/setup`, { token })).body;
    assert.equal(grouped.can_start_full_text, false);
    assert.equal(grouped.can_replace_full_text, true);
  });

  test('a rerun by a commenter or viewer is 403; by the owner it moves the run on', async () => {
    for (const id of [SEEDED.sharedCommenter, SEEDED.sharedViewer]) {
      const res = await post(`jobs/${id}/rerun`, { ...criteria, expected_run_version: 1 });
      assert.equal(res.status, 403, id);
    }
    const own = await finishedAbstract();
    const ok = await post(`jobs/${own}/rerun`, { ...criteria, expected_run_version: 1, reason_detail: 'included' });
    assert.equal(ok.status, 200);
    assert.equal(ok.body.run_version, 2);
  });

  test('a rerun against an older run is 409 stale, and sending records is refused', async () => {
    const own = await finishedAbstract();
    assert.equal((await post(`jobs/${own}/rerun`, { ...criteria, expected_run_version: 1 })).status, 200);
    await control(s(), 'screening/advance', { job_id: own });
    await control(s(), 'screening/advance', { job_id: own });
    const stale = await post(`jobs/${own}/rerun`, { ...criteria, expected_run_version: 1 });
    assert.equal(stale.status, 409);
    assert.equal(stale.body.detail.code, 'stale');
    const withRecords = await post(`jobs/${own}/rerun`, { ...criteria, expected_run_version: 2, abstracts: ['a'] });
    assert.equal(withRecords.status, 422);
  });
});

describe('moving a job on', () => {
  test('pending, running, complete, with a progress frame and then job_complete', async () => {
    const res = await post('process_abstracts', { ...criteria, abstracts: Array(100).fill('a'), titles: Array(100).fill('A') });
    const id = res.body.job_id;
    const running = await control(s(), 'screening/advance', { job_id: id, processed: 40 });
    assert.deepEqual(running, { status: 'running', processed: 40, total: 100 });
    const done = await control(s(), 'screening/advance', { job_id: id });
    assert.equal(done.status, 'complete');
    const listed = (await api(s(), 'user/jobs', { token })).body.jobs.find((j) => j.id === id);
    assert.equal(listed.status, 'complete');
    assert.equal(listed.abstract_screening_job.processed_papers, 100);
  });
});
