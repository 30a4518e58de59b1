import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeEach, describe, test } from 'node:test';

import { SEEDED } from '../lib/routes/workspace.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const OWNED = SEEDED.resultsOwner;
const as = (t) => ({
  get: (endpoint) => api(s(), endpoint, { token: t }),
  send: (method, endpoint, body) => api(s(), endpoint, { token: t, method, body }),
});
const me = () => as(token);

/** Another person of the service with a token of their own. */
async function otherUser(email, sub = `standin|${email}`) {
  await control(s(), 'sign-in-as', { sub, email, given_name: 'Omar', family_name: 'Said' });
  const { access_token } = await signIn(s());
  // Their own seeded projects would share ids with the owner's: they start with none.
  await control(s(), 'workspace/seed', { sub, jobs: [] });
  return as(access_token);
}

async function fileOf(endpoint, init = {}) {
  const res = await fetch(`${s().api.base}api/v1/${endpoint}`, {
    method: init.body ? 'POST' : 'GET',
    headers: { Authorization: `Bearer ${token}`, ...(init.body ? { 'Content-Type': 'application/json' } : {}) },
    body: init.body ? JSON.stringify(init.body) : undefined,
  });
  return { status: res.status, disposition: res.headers.get('content-disposition'), text: await res.text() };
}

const countOf = (xml) => (xml.match(/<mods ID=/g) ?? []).length;
function readWith(tool, text, ext) {
  const dir = mkdtempSync(join(tmpdir(), 'results-export-'));
  const file = join(dir, `export.${ext}`);
  writeFileSync(file, text);
  return execFileSync(tool, [file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
}

describe('results pages', () => {
  test('a seeded project has 120 papers in pages of 25, its counts and 21 reasons', async () => {
    const first = await me().get(`jobs/${OWNED}/results/?limit=25&offset=0`);
    assert.equal(first.status, 200);
    assert.equal(first.body.total, 120);
    assert.equal(first.body.papers.length, 25);
    assert.equal(first.body.job.access, 'owner');
    const last = await me().get(`jobs/${OWNED}/results/?limit=25&offset=100`);
    assert.equal(last.body.papers.length, 20);
    const counts = (await me().get(`jobs/${OWNED}/label_counts`)).body;
    assert.equal(counts.included, first.body.job.abstract_screening_job.included_count);
    assert.equal(counts.included + counts.excluded, 120);
    assert.equal(counts.exclusion_labels.length, 21);
    assert.equal(counts.exclusion_labels.reduce((sum, l) => sum + l.count, 0), counts.excluded);
    assert.ok(counts.exclusion_labels.some((l) => l.label === 'Excluded'), 'papers without a recorded reason');
    const flagged = (await me().get(`jobs/${OWNED}/retractions`)).body.items;
    assert.equal(flagged.length, 3);
  });

  test('the stage list names the project stages of a group', async () => {
    const { body } = await me().get(`jobs/${SEEDED.alignAbstract}/stages`);
    assert.equal(body.abstracts.id, SEEDED.alignAbstract);
    assert.equal(body.full_text.id, SEEDED.alignFullText);
    assert.equal(body.full_text.misaligned, true);
    assert.equal(body.extraction, null);
  });

  test('clearing a job\'s notices leaves the others', async () => {
    await control(s(), 'seed', {
      notifications: [
        { kind: 'job_complete', job_id: OWNED, title: 'done' },
        { kind: 'comment', job_id: OWNED, title: 'comment' },
        { kind: 'job_complete', job_id: SEEDED.failed, title: 'other' },
      ],
    });
    const res = await me().send('POST', 'notifications/clear', { job_id: OWNED, kinds: ['job_complete', 'job_failed'] });
    assert.equal(res.body.cleared, 1);
    const left = (await me().get('notifications')).body.notifications.map((n) => n.title);
    assert.deepEqual(left.sort(), ['comment', 'other']);
  });
});

describe('export files', () => {
  const TRICKY = ['Sleep\nER  - \nTY  - JOUR', 'Naps}, note={x', '=1+1', 'Plain {balanced} title', 'Back\\'];

  test('values that could break a file still give exactly the exported records', async () => {
    await control(s(), 'results', { job_id: OWNED, papers: TRICKY.map((title, i) => ({ id: `t${i}`, title, abstract: `line one\r\nline two ${title}` })) });
    const ris = await fileOf(`jobs/${OWNED}/export.ris?decision=all`);
    assert.equal(ris.status, 200);
    assert.equal(countOf(readWith('ris2xml', ris.text, 'ris')), TRICKY.length);
    const bib = await fileOf(`jobs/${OWNED}/export.bib?decision=all`);
    const keys = [...bib.text.matchAll(/@article\{([^,]*),/g)].map((m) => m[1]);
    assert.ok(keys.every((k) => /^[A-Za-z0-9:_-]+$/.test(k)), keys.join(' '));
    assert.equal(new Set(keys).size, TRICKY.length);
    const xml = readWith('bib2xml', bib.text, 'bib');
    assert.equal(countOf(xml), TRICKY.length);
    assert.ok(!/<note>x/.test(xml), 'no field made from a title');
    const csv = await fileOf(`jobs/${OWNED}/export.csv?decision=all`);
    assert.match(csv.text, /\r\n"'=1\+1",/);
    assert.match(csv.disposition, /filename="acupuncture-for-migraine-prophylaxis-all\.csv"/);
  });

  test('decisions and chosen ids pick the records', async () => {
    const rows = async (endpoint, body) => (await fileOf(endpoint, { body })).text.trim().split('\r\n').length - 1;
    const counts = (await me().get(`jobs/${OWNED}/label_counts`)).body;
    const table = [
      [`jobs/${OWNED}/export.csv?decision=include`, undefined, counts.included],
      [`jobs/${OWNED}/export.csv?decision=exclude`, undefined, counts.excluded],
      [`jobs/${OWNED}/export.csv?decision=all`, undefined, 120],
      [`jobs/${OWNED}/export.csv`, { decision: 'all', include_ids: ['p1', 'p30', 'p77'] }, 3],
      [`jobs/${OWNED}/export.csv`, { decision: 'all', exclude_ids: ['p1', 'p2'] }, 118],
      [`jobs/${OWNED}/run_history/1/export.csv?decision=all`, undefined, 118],
    ];
    for (const [endpoint, body, expected] of table) assert.equal(await rows(endpoint, body), expected, endpoint);
    assert.equal((await fileOf(`jobs/${OWNED}/export.pdf?decision=all`)).status, 404);
    assert.equal((await fileOf(`jobs/${OWNED}/export.csv?decision=maybe`)).status, 422);
    assert.equal((await fileOf(`jobs/${OWNED}/run_history/9/export.csv`)).status, 404);
  });
});

describe('rights', () => {
  test('each role is refused what it may not do, and the owner is not', async () => {
    const cases = [
      ['editor', 'PUT', `sharing/${SEEDED.resultsEditor}`, { email: 'x@uni.edu', role: 'viewer' }, 403],
      ['viewer', 'PATCH', `jobs/${SEEDED.resultsViewer}/living`, { living: true }, 403],
      ['commenter', 'POST', `jobs/${SEEDED.resultsCommenter}/rerun`, {}, 403],
      ['editor', 'POST', `jobs/${SEEDED.resultsEditor}/pin`, { run_version: 1 }, 403],
      ['viewer', 'GET', `sharing/${SEEDED.resultsViewer}`, undefined, 403],
      ['owner', 'PUT', `sharing/${OWNED}`, { email: 'x@uni.edu', role: 'viewer' }, 200],
      ['owner', 'PATCH', `jobs/${OWNED}/living`, { living: false }, 200],
      ['owner', 'POST', `jobs/${OWNED}/pin`, { run_version: 2 }, 200],
      ['viewer', 'GET', `jobs/${SEEDED.resultsViewer}/export.csv?decision=all`, undefined, 200],
      ['viewer', 'POST', `comments/${SEEDED.resultsViewer}`, { body: 'Looks right' }, 403],
      ['viewer', 'GET', `comments/${SEEDED.resultsViewer}`, undefined, 200],
      ['commenter', 'POST', `comments/${SEEDED.resultsCommenter}`, { body: 'Looks right' }, 200],
    ];
    for (const [role, method, endpoint, body, status] of cases) {
      assert.equal((await me().send(method, endpoint, body)).status, status, `${role} ${method} ${endpoint}`);
    }
    const rerun = await me().send('POST', `jobs/${OWNED}/rerun`, {});
    assert.notEqual(rerun.status, 403, 'the owner may rerun');
  });

  test('a person the owner shares with opens it in their role, may leave, and nothing more', async () => {
    const viewer = await otherUser('a+b@uni.edu');
    assert.equal((await viewer.get(`jobs/${OWNED}/results/?limit=25`)).status, 404, 'not before it is shared');
    const added = await me().send('PUT', `sharing/${OWNED}`, { email: 'A+B@uni.edu', role: 'viewer' });
    assert.deepEqual([added.status, added.body.created, added.body.share.role], [200, true, 'viewer']);
    const again = await me().send('PUT', `sharing/${OWNED}`, { email: 'a+b@uni.edu', role: 'commenter' });
    assert.deepEqual([again.body.created, again.body.share.role], [false, 'commenter']);

    const opened = await viewer.get(`jobs/${OWNED}/results/?limit=25`);
    assert.equal(opened.status, 200);
    assert.equal(opened.body.job.access, 'commenter');
    assert.equal(opened.body.job.owner_email, 'tester@example.edu');
    const listed = (await viewer.get('user/jobs?scope=shared')).body.jobs.map((j) => j.id);
    assert.deepEqual(listed, [OWNED]);
    const record = (await me().get(`sharing/${OWNED}`)).body;
    const entry = record.shares.find((e) => e.email === 'a+b@uni.edu');
    assert.deepEqual([entry.opened, entry.name], [true, 'Omar Said']);

    for (const [method, endpoint, body] of [
      ['PUT', `sharing/${OWNED}`, { email: 'c@uni.edu', role: 'viewer' }],
      ['GET', `sharing/${OWNED}`, undefined],
      ['DELETE', `sharing/${OWNED}/priya.natarajan%40example.org`, undefined],
      ['POST', `sharing/${OWNED}/transfer`, { email: 'a+b@uni.edu' }],
      ['PATCH', `jobs/${OWNED}/living`, { living: false }],
      ['POST', `jobs/${OWNED}/rerun`, {}],
    ]) {
      assert.equal((await viewer.send(method, endpoint, body)).status, 403, `${method} ${endpoint}`);
    }
    assert.equal((await viewer.send('DELETE', `sharing/${OWNED}/a%2Bb%40uni.edu`)).status, 204);
    assert.equal((await viewer.get(`jobs/${OWNED}/results/?limit=25`)).status, 404);
  });

  test('sharing refuses bad addresses, the owner themselves and an eleventh person', async () => {
    for (const body of [{ email: 'nobody', role: 'viewer' }, { email: 'x@uni.edu', role: 'owner' }]) {
      assert.equal((await me().send('PUT', `sharing/${OWNED}`, body)).status, 422, JSON.stringify(body));
    }
    assert.equal((await me().send('PUT', `sharing/${OWNED}`, { email: 'tester@example.edu', role: 'viewer' })).status, 400);
    const start = (await me().get(`sharing/${OWNED}`)).body.shares.length;
    const emailed = [];
    for (let i = start; i < 10; i += 1) emailed.push((await me().send('PUT', `sharing/${OWNED}`, { email: `p${i}@uni.edu`, role: 'viewer' })).body.emailed);
    assert.ok(emailed.includes(true) && emailed.includes(false), 'a few e-mails a day, then a link to copy');
    assert.equal((await me().send('PUT', `sharing/${OWNED}`, { email: 'eleventh@uni.edu', role: 'viewer' })).status, 409);
  });

  test('ownership moves to an editor who has opened the project', async () => {
    const editor = await otherUser('ed@uni.edu');
    await me().send('PUT', `sharing/${OWNED}`, { email: 'ed@uni.edu', role: 'editor' });
    assert.equal((await me().send('POST', `sharing/${OWNED}/transfer`, { email: 'ed@uni.edu' })).status, 409, 'not opened yet');
    await editor.get(`jobs/${OWNED}/results/?limit=1`);
    assert.equal((await me().send('POST', `sharing/${OWNED}/transfer`, { email: 'ed@uni.edu' })).status, 200);
    assert.equal((await editor.get(`jobs/${OWNED}/results/?limit=1`)).body.job.access, 'owner');
    assert.equal((await me().get(`jobs/${OWNED}/results/?limit=1`)).body.job.access, 'editor');
    assert.equal((await me().get(`sharing/${OWNED}`)).status, 403);
  });
});
