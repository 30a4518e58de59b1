import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { SEEDED } from '../lib/routes/workspace.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
const JOB = SEEDED.safety;
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  await control(s(), 'pv/cases_reset', {});
  ({ access_token: token } = await signIn(s()));
});

const get = (path) => api(s(), path, { token });
const list = async (query = '') => {
  const res = await get(`pv/jobs/${JOB}/patients${query}`);
  assert.equal(res.status, 200, JSON.stringify(res.body));
  return res.body;
};

describe('the seeded check', () => {
  test('holds about sixty cases over three queues, with overdue ones and every kind of country', async () => {
    const { body: counts } = await get(`pv/jobs/${JOB}/queues`);
    const total = counts.needs_review + counts.to_report + counts.not_reportable;
    assert.ok(total >= 50 && total <= 70, `total ${total}`);
    assert.ok(counts.overdue > 0);
    const { body: summary } = await get(`pv/jobs/${JOB}/summary?route=valid_case`);
    const names = summary.countries.map((c) => c.country);
    assert.ok(names.includes('United States') && names.includes('Malta') && names.includes(null));
    assert.equal(summary.countries.reduce((n, c) => n + c.count, 0), total);
  });

  test('filters and sorts on its side', async () => {
    const all = await list('?queue=to_report');
    assert.ok(all.every((c) => c.queue === 'to_report' && c.effective_status === 'report' && c.decided_by === 'system'));
    const germany = await list('?queue=to_report&country=Germany');
    assert.ok(germany.length > 0 && germany.every((c) => c.country === 'Germany'));
    const search = await list('?queue=needs_review&q=pancreatitis');
    assert.ok(search.length > 0 && search.every((c) => c.events.some((e) => /pancreatitis/i.test(e.term))));
    const dues = (await list('?queue=needs_review&sort=due')).map((c) => c.deadlines.map((d) => d.due_date).sort()[0] ?? '9999');
    assert.deepEqual(dues, [...dues].sort());
    const bad = await get(`pv/jobs/${JOB}/patients?queue=elsewhere`);
    assert.equal(bad.status, 422);
  });

  test('a review is saved, changes the row and the counts', async () => {
    const [first] = await list('?queue=needs_review');
    const saved = await api(s(), `pv/patients/${first.id}/review`, { token, method: 'PATCH', body: { status: 'report', note: 'Checked.' } });
    assert.equal(saved.status, 200);
    assert.equal(saved.body.status, 'report');
    const { body: detail } = await get(`pv/patients/${first.id}`);
    assert.equal(detail.review.note, 'Checked.');
    assert.equal(detail.effective_status, 'report');
    const { body: counts } = await get(`pv/jobs/${JOB}/queues`);
    assert.equal(counts.reviewed.needs_review, 1);
    assert.equal((await list('?queue=needs_review&status=report')).length, 1);
    const invalid = await api(s(), `pv/patients/${first.id}/review`, { token, method: 'PATCH', body: { status: 'maybe', note: '' } });
    assert.equal(invalid.status, 422);
  });
});

describe('the counts agree with the cases', () => {
  for (const [name, job] of [
    ['the seeded check', JOB],
    ['the monitor-made check', SEEDED.monitorSafety],
  ]) {
    test(`${name}: the check record, the job list, the queues and the articles count the same patients`, async () => {
      const { body: check } = await get(`pv/jobs/${job}`);
      const { body: counts } = await get(`pv/jobs/${job}/queues`);
      const { body: jobs } = await get('user/jobs?limit=500');
      const listed = (Array.isArray(jobs) ? jobs : (jobs.jobs ?? jobs.items)).find((j) => j.id === job);
      const cases = counts.needs_review + counts.to_report + counts.not_reportable;
      assert.equal(check.n_patients, cases);
      assert.equal(listed.pv_job.n_patients, cases);
      assert.equal(check.articles.reduce((n, a) => n + a.n_patients, 0), cases);
      assert.equal(check.n_positive, check.articles.filter((a) => a.n_patients > 0).length);
      const rows = (await Promise.all(['needs_review', 'to_report', 'not_reportable'].map((q) => get(`pv/jobs/${job}/patients?queue=${q}`)))).flatMap((r) => r.body);
      for (const article of check.articles) assert.equal(rows.filter((r) => r.article_id === article.id).length, article.n_patients, article.id);
    });
  }

  test('a monitor check with papers waiting says so; a check of uploads does not', async () => {
    const { body: fromMonitor } = await get(`pv/jobs/${SEEDED.monitorSafety}/queues`);
    const { body: uploaded } = await get(`pv/jobs/${JOB}/queues`);
    assert.ok(fromMonitor.reconciliation.waiting > 0 && fromMonitor.reconciliation.period);
    assert.equal(uploaded.reconciliation.waiting, 0);
    assert.equal(typeof uploaded.reconciliation.parts.could_not_read, 'number');
  });
});

describe('case lookups', () => {
  test('answer every case of every check held, by ids that name no check', async () => {
    for (const job of [JOB, SEEDED.monitorSafety]) {
      const rows = (await Promise.all(['needs_review', 'to_report', 'not_reportable'].map((q) => get(`pv/jobs/${job}/patients?queue=${q}`)))).flatMap((r) => r.body);
      assert.ok(rows.length > 0);
      for (const r of rows) {
        assert.ok(!r.id.includes(job), r.id);
        const detail = await get(`pv/patients/${encodeURIComponent(r.id)}`);
        assert.equal(detail.status, 200);
        assert.equal(detail.body.id, r.id);
        const passages = await get(`pv/articles/${encodeURIComponent(r.article_id)}/passages`);
        assert.ok(detail.body.locations.every((l) => passages.body.some((p) => p.id === l.passage_id)));
      }
    }
  });

  test('box one passage on its page and refuse unknown ids', async () => {
    const [first] = await list('?queue=needs_review');
    const { body: detail } = await get(`pv/patients/${first.id}`);
    const boxed = detail.locations.filter((l) => l.highlight);
    assert.equal(boxed.length, 1);
    assert.equal(boxed[0].highlight.page, boxed[0].page);
    assert.ok(boxed[0].highlight.rects.length > 0 && boxed[0].highlight.rects.every((r) => r.length === 4 && r[0] < r[2] && r[1] < r[3]));
    for (const path of [`pv/patients/${JOB}-c001`, 'pv/patients/nobody', 'pv/articles/nothing/passages']) assert.equal((await get(path)).status, 404, path);
  });
});

describe('read-only access is the service to enforce', () => {
  const write = async () => {
    const [first] = await list('?queue=needs_review');
    const review = await api(s(), `pv/patients/${first.id}/review`, { token, method: 'PATCH', body: { status: 'report', note: '' } });
    const retry = await api(s(), `pv/jobs/${JOB}/retry_failed`, { token, method: 'POST', body: {} });
    const pdf = await fetch(`${s().api.base}api/v1/pv/articles/${first.article_id}/pdf`, { headers: { Authorization: `Bearer ${token}` } });
    return [review.status, retry.status, pdf.status];
  };

  for (const [access, expected] of [
    ['owner', [200, 200, 200]],
    ['editor', [200, 200, 200]],
    ['commenter', [403, 403, 403]],
    ['viewer', [403, 403, 200]],
  ]) {
    test(`${access} gets ${expected.join(', ')} for review, retry and PDF`, async () => {
      await control(s(), 'pv/access', { job_id: JOB, access });
      assert.deepEqual(await write(), expected);
    });
  }
});

describe('files', () => {
  test('the article PDF is a PDF, also when told to claim another type', async () => {
    const [first] = await list('?queue=needs_review');
    await control(s(), 'pv/pdf_type', { type: 'text/html' });
    const res = await fetch(`${s().api.base}api/v1/pv/articles/${first.article_id}/pdf`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(res.headers.get('content-type'), 'text/html');
    assert.equal(Buffer.from(await res.arrayBuffer()).subarray(0, 5).toString('latin1'), '%PDF-');
  });

  test('the CSV keeps formula-looking cells inert', async () => {
    const res = await fetch(`${s().api.base}api/v1/pv/jobs/${JOB}/export.csv`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(res.status, 200);
    const text = await res.text();
    assert.match(text, /^\uFEFF?"patient"/);
    assert.doesNotMatch(text, /(^|,)"[=+\-@]/m);
  });
});
