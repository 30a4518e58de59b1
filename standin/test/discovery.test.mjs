import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { csvFile, risFile } from '../lib/routes/discovery.mjs';
import { SEEDED } from '../lib/routes/workspace.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});
const post = (endpoint, body) => api(s(), endpoint, { token, method: 'POST', body });
const get = (endpoint) => api(s(), endpoint, { token });

describe('discovery search', () => {
  test('lists sources with one not configured, and pages each kind with totals', async () => {
    const { body } = await get('discovery/sources');
    assert.ok(body.sources.some((x) => x.configured === false));
    const first = await post('discovery', { query: 'telehealth rehab', domains: ['papers', 'patents', 'trademarks'], offset: 0, results_per_source: 25, sources: [], mode: 'normal' });
    assert.equal(first.status, 200);
    assert.equal(first.body.papers.length, 25);
    assert.ok(first.body.papers.some((p) => p.url === 'javascript:alert(1)'));
    assert.ok(first.body.papers.some((p) => p.url.startsWith('http://')));
    assert.ok(first.body.patents.some((p) => p.publication_number.includes('/')));
    assert.ok(first.body.providers.some((p) => p.state === 'disabled'));
    assert.equal(first.body.credits_charged, 1);
    assert.ok(Object.keys(first.body.source_queries).length > 0);
    const later = await post('discovery', { query: 'telehealth rehab', domains: ['trademarks'], offset: 25, results_per_source: 25, sources: [], mode: 'normal' });
    assert.deepEqual(later.body.trademarks, [], 'past the end of a kind is an empty page');
    assert.equal(later.body.credits_charged, 0);
  });

  test('a trials search filters by NCT ids', async () => {
    const all = await post('discovery', { query: 'clinical trials', domains: ['trials'], trial_query: { status: ['RECRUITING'] }, offset: 0, results_per_source: 25, mode: 'advanced' });
    const id = all.body.trials[3].nct_id;
    const one = await post('discovery', { query: id, domains: ['trials'], trial_query: { nct_ids: [id] }, offset: 0, results_per_source: 25, mode: 'advanced' });
    assert.deepEqual(one.body.trials.map((t) => t.nct_id), [id]);
  });

  test('full records are addressed by one encoded segment', async () => {
    const patent = await get(`discovery/patent/${encodeURIComponent('US 2020/0123456 A1')}?source_id=src-0&source_db=US-PGPUB`);
    assert.equal(patent.status, 200);
    assert.equal(patent.body.publication_number, 'US 2020/0123456 A1');
    assert.equal((await get('discovery/patent/US%202020/0123456%20A1')).status, 404);
    const failing = await get(`discovery/patent/${encodeURIComponent('EP 3400011 A1')}`);
    assert.equal(failing.status, 502, 'an EP document without full text');
  });
});

describe('discovery exports', () => {
  test('CSV fields are quoted and formula guarded; RIS values stay on one line', () => {
    const csv = csvFile('papers', [{ title: '=1+2', authors: ['-A', 'B'], venue: '@x', year: 2020, doi: 'd"q', url: 'u', abstract: 'a\nb', providers: [] }]).toString('utf8');
    const row = csv.split('\r\n')[1];
    assert.equal(row, `"'=1+2","'-A; B","'@x","2020","d""q","u","a\nb",""`);
    const ris = risFile([{ title: 'Line one\r\nline two', authors: ['A'], abstract: 'x\ny' }]).toString('utf8');
    assert.match(ris, /TI {2}- Line one line two\r\n/);
    assert.match(ris, /AB {2}- x y\r\n/);
  });

  test('a direct export names its file', async () => {
    const res = await fetch(`${s().api.base}api/v1/discovery/export`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ query: 'Heart rehab', domain: 'papers', format: 'csv', include_full_text: false, abstracts_only: false, records: [{ title: '+SUM(A1)' }] }),
    });
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-disposition'), /filename="folvendrix-papers-heart-rehab\.csv"/);
    assert.match(await res.text(), /"'\+SUM\(A1\)"/);
  });

  test('a job moves on with each poll, appears in user/jobs and serves its records and file', async () => {
    const started = await post('discovery/export/job', { query: 'heart rehab', domains: ['papers', 'patents'], sources: [], source_queries: {}, format: 'csv', include_full_text: false, full_text: {}, abstracts_only: false, abstracts_only_for: {}, mode: 'normal', target_records: 1000 });
    assert.equal(started.status, 200);
    assert.equal(started.body.status, 'pending');
    const id = started.body.job_id;
    const listed = (await get('user/jobs?scope=mine')).body.jobs.find((j) => j.id === id);
    assert.equal(listed.job_type, 'discovery_export');
    const statuses = [];
    let job;
    for (let i = 0; i < 3; i += 1) {
      job = (await get(`discovery/export/job/${encodeURIComponent(id)}`)).body;
      statuses.push(job.status);
    }
    assert.deepEqual(statuses, ['running', 'complete', 'complete']);
    const patents = job.exports.find((h) => h.domain === 'patents');
    assert.equal(patents.records_ceiling, 2000);
    assert.ok(job.exports.some((h) => h.source_report.some((r) => r.stopped_because === 'ceiling')));
    const papers = job.exports.find((h) => h.domain === 'papers');
    const page = (await get(`discovery/export/${papers.id}/records?offset=0&limit=10`)).body;
    assert.equal(page.records.length, 10);
    assert.equal(page.total, papers.records_collected);
    const file = await get(`discovery/export/${papers.id}/download`);
    assert.equal(file.status, 200);
    const after = (await get('user/jobs?scope=mine')).body.jobs.find((j) => j.id === id);
    assert.equal(after.status, 'complete');
    assert.equal(after.discovery_export_jobs.length, 2);
  });

  test('the seeded export has its detail', async () => {
    const job = (await get(`discovery/export/job/${SEEDED.discoveryExport}`)).body;
    assert.equal(job.status, 'complete');
    assert.equal(job.exports[0].records_collected, 480);
    assert.ok(job.exports[0].provenance.length > 0);
  });
});

describe('search assist', () => {
  test('refuses a short question and a refinement without its previous result', async () => {
    assert.equal((await post('search_assist', { research_question: 'too short' })).status, 422);
    assert.equal((await post('search_assist', { research_question: 'telehealth cardiac rehab', refine: 'narrow' })).status, 422);
  });

  test('narrowing lowers the PubMed count of the previous result', async () => {
    const first = (await post('search_assist', { research_question: 'telehealth cardiac rehabilitation adherence', existing_search_strings: [], databases: [], target_results: 500 })).body;
    const narrowed = (await post('search_assist', { research_question: 'telehealth cardiac rehabilitation adherence', existing_search_strings: [], databases: [], target_results: 500, refine: 'narrow', previous_result: first })).body;
    assert.ok(narrowed.pubmed.count < first.pubmed.count);
    assert.ok(first.pubmed.blocks.length >= 2);
  });
});
