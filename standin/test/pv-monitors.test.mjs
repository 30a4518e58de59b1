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

const call = (path, method = 'GET', body) => api(s(), path, { token, method, ...(body === undefined ? {} : { body }) });
const newMonitor = (extra = {}) => ({ kind: 'drug', name: 'Semaglutide weekly', drug: 'Semaglutide', sources: ['pubmed', 'crossref'], schedule: 'automatic', settings: { markets: ['EU'] }, ...extra });

describe('monitor records', () => {
  test('a created monitor joins the list and reads back with its runs and next searches', async () => {
    const made = await call('pv/monitors', 'POST', newMonitor({ searches: [{ terms: 'semaglutide AND pancreatitis', sources: null }, { terms: 'ozempic', sources: ['pubmed'] }] }));
    assert.equal(made.status, 200, JSON.stringify(made.body));
    assert.match(made.body.id, /^[0-9a-f-]{36}$/);
    const list = await call('pv/monitors');
    assert.equal(list.body[0].id, made.body.id);
    const detail = await call(`pv/monitors/${made.body.id}`);
    assert.deepEqual(detail.body.runs, []);
    // Two searches reach PubMed, one reaches Crossref.
    assert.equal(detail.body.next_queries.pubmed.length, 2);
    assert.equal(typeof detail.body.next_queries.crossref, 'string');
  });

  test('the seeded drug monitor has several weeks of runs with papers and a history', async () => {
    const { body } = await call(`pv/monitors/${SEEDED.monitorDrug}`);
    assert.ok(body.runs.length >= 5);
    assert.deepEqual(new Set(body.runs.map((r) => r.status)), new Set(['complete', 'nothing_new', 'failed']));
    assert.equal(body.monitor.search_history.length, 2);
    const papers = await call(`pv/monitors/${SEEDED.monitorDrug}/runs/${body.runs[0].id}/papers?limit=500&status=needs_pdf`);
    assert.ok(papers.body.items.length > 0);
    assert.ok(papers.body.items.every((p) => p.outcome === 'needs_pdf' || p.outcome === 'no_full_text'));
  });

  test('changing the searches records the change; pausing stops Run now', async () => {
    const changed = await call(`pv/monitors/${SEEDED.monitorDrug}`, 'PATCH', { searches: [{ terms: 'adalimumab' }] });
    assert.equal(changed.status, 200);
    assert.equal(changed.body.search_history.length, 3);
    await call(`pv/monitors/${SEEDED.monitorDrug}`, 'PATCH', { status: 'paused' });
    const run = await call(`pv/monitors/${SEEDED.monitorDrug}/run`, 'POST', {});
    assert.equal(run.status, 409);
  });

  test('refusals', async () => {
    const unknown = '00000000-0000-4000-8000-000000000999';
    const cases = [
      ['POST', 'pv/monitors', newMonitor({ name: ' ' }), 422],
      ['POST', 'pv/monitors', newMonitor({ kind: 'competitor' }), 422],
      ['POST', 'pv/monitors', newMonitor({ sources: [] }), 422],
      ['POST', 'pv/monitors', newMonitor({ sources: ['altavista'] }), 422],
      ['POST', 'pv/monitors', newMonitor({ searches: Array.from({ length: 11 }, () => ({ terms: 'x' })) }), 422],
      ['POST', 'pv/monitors', newMonitor({ searches: [{ terms: 'x'.repeat(2001) }] }), 422],
      ['PATCH', `pv/monitors/${SEEDED.monitorDrug}`, { status: 'sleeping' }, 422],
      ['PATCH', `pv/monitors/${SEEDED.monitorDrug}`, { drug: 'Other' }, 422],
      ['POST', 'pv/monitors/preview', { drug: 'x', query: '', sources: [] }, 422],
      ['POST', 'search_assist/quick', { sources: ['pubmed'] }, 422],
      ['GET', `pv/monitors/${unknown}`, undefined, 404],
      ['PATCH', `pv/monitors/${unknown}`, { status: 'paused' }, 404],
      ['DELETE', `pv/monitors/${unknown}`, undefined, 404],
      ['POST', `pv/monitors/${unknown}/run`, {}, 404],
      ['GET', `pv/monitors/${SEEDED.monitorDrug}/runs/${unknown}/papers`, undefined, 404],
      ['GET', `pv/monitors/${SEEDED.monitorReminder}/report.pdf`, undefined, 200],
    ];
    for (const [method, path, body, status] of cases) {
      const answer = await call(path, method, body);
      assert.equal(answer.status, status, `${method} ${path} ${JSON.stringify(answer.body)}`);
    }
  });

  test('a control-set rate limit answers 429 once, then the call goes through', async () => {
    await control(s(), 'pv-monitors/rate-limit', { kind: 'quick', times: 1 });
    const body = { drug: 'Semaglutide', sources: ['pubmed', 'europepmc'] };
    assert.equal((await call('search_assist/quick', 'POST', body)).status, 429);
    const answer = await call('search_assist/quick', 'POST', body);
    assert.equal(answer.status, 200);
    assert.deepEqual(Object.keys(answer.body.by_source), ['pubmed', 'europepmc']);
  });

  test('a preview counts per search and per source', async () => {
    const { body } = await call('pv/monitors/preview', 'POST', {
      drug: 'Semaglutide', query: '', sources: ['pubmed', 'crossref'],
      searches: [{ id: 's1', terms: 'a', sources: ['pubmed'] }, { id: 's2', terms: 'b', sources: ['pubmed', 'crossref'] }],
    });
    assert.deepEqual(Object.keys(body.by_search), ['s1', 's2']);
    assert.deepEqual(Object.keys(body.by_search.s1), ['pubmed']);
    assert.equal(typeof body.total, 'number');
  });

  test('deleting a monitor takes it off the list', async () => {
    assert.equal((await call(`pv/monitors/${SEEDED.monitorReminder}`, 'DELETE')).status, 204);
    const list = await call('pv/monitors');
    assert.ok(!list.body.some((m) => m.id === SEEDED.monitorReminder));
  });
});

describe('runs', () => {
  test('Run now moves through its stages on the controls and ends with a live frame', async () => {
    await control(s(), 'pv-monitors/manual', { manual: true });
    const started = await call(`pv/monitors/${SEEDED.monitorDrug}/run`, 'POST', {});
    assert.equal(started.status, 200);
    assert.equal(started.body.progress.stage, 'queued');
    assert.equal((await call(`pv/monitors/${SEEDED.monitorDrug}/run`, 'POST', {})).status, 409);
    let listed = (await call('pv/monitors')).body.find((m) => m.id === SEEDED.monitorDrug);
    assert.equal(listed.last_run_status, 'running');

    await control(s(), 'pv-monitors/stage', { monitor_id: SEEDED.monitorDrug, stage: 'extracting', done: 2, total: 6 });
    const during = await call(`pv/monitors/${SEEDED.monitorDrug}`);
    assert.deepEqual(during.body.runs[0].progress, { total: 6, done: 2, stage: 'extracting' });

    const { ticket } = (await call('ws_ticket', 'POST', {})).body;
    const ws = new WebSocket(`${s().api.base.replace("http", "ws")}api/v1/ws?ticket=${encodeURIComponent(ticket)}`, { origin: APP_ORIGIN });
    await once(ws, 'open');
    const frame = once(ws, 'message');
    await control(s(), 'pv-monitors/finish', { monitor_id: SEEDED.monitorDrug, outcomes: { cases_found: 1, no_full_text: 3 } });
    const [data] = await frame;
    ws.close();
    const message = JSON.parse(data.toString());
    assert.equal(message.type, 'monitor_run_finished');
    assert.equal(message.data.run_id, started.body.id);

    const after = await call(`pv/monitors/${SEEDED.monitorDrug}`);
    assert.equal(after.body.runs[0].status, 'complete');
    assert.deepEqual(after.body.runs[0].outcomes, { cases_found: 1, no_full_text: 3 });
    assert.ok(after.body.runs[0].job_id);
    listed = (await call('pv/monitors')).body.find((m) => m.id === SEEDED.monitorDrug);
    assert.equal(listed.last_run_status, 'complete');
    assert.equal(listed.last_run_cases, 1);
    const papers = await call(`pv/monitors/${SEEDED.monitorDrug}/runs/${started.body.id}/papers?limit=500`);
    assert.equal(papers.body.items.length, 4);
    // The papers without a full text are the retrieval list's, under the same ids.
    const needing = papers.body.items.filter((p) => p.outcome === 'no_full_text').map((p) => p.item_id);
    const toRetrieve = (await call(`pv/monitors/${SEEDED.monitorDrug}/to_retrieve`)).body.items.map((i) => i.item_id);
    assert.equal(needing.length, 3);
    for (const id of needing) assert.ok(toRetrieve.includes(id), id);
    const pdf = await fetch(`${s().api.base}api/v1/pv/monitors/${SEEDED.monitorDrug}/runs/${started.body.id}/report.pdf`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(pdf.status, 200);
    assert.match(pdf.headers.get('content-disposition'), /filename=/);
  });
});
