import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { makePdf } from '../lib/pdf.mjs';
import { decide } from '../lib/work/decide.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

// Work runs on its own here, at a quick step.
const s = useStandins({ jobStepMs: 15 });
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const CRITERIA = {
  review_title: 'Exercise therapy for knee osteoarthritis',
  research_question: 'Does supervised exercise reduce knee pain in adults with osteoarthritis?',
  inclusion_criteria: ['Adults with knee osteoarthritis', 'Supervised exercise programme'],
  exclusion_criteria: ['Animal studies', 'Surgical interventions'],
};

const RECORDS = Array.from({ length: 20 }, (_, i) => ({
  title: i === 3
    ? 'Cartilage loss after treadmill running in a rat model of osteoarthritis'
    : i === 7
      ? 'Total knee arthroplasty versus physiotherapy: surgical outcomes at five years'
      : `Supervised strengthening exercise for knee osteoarthritis, trial ${i + 1}`,
  abstract: i === 3 ? 'Twenty animals were followed for eight weeks.' : `Adults with painful knee osteoarthritis (n=${60 + i}) took part.`,
  doi: `10.5555/knee.${2020 + (i % 5)}.${String(i + 1).padStart(3, '0')}`,
}));

function submission(records = RECORDS, extra = {}) {
  return {
    ...CRITERIA,
    titles: records.map((r) => r.title),
    abstracts: records.map((r) => r.abstract),
    dois: records.map((r) => r.doi),
    duplicates_removed: 4,
    records_missing_fields: 2,
    skipped_records: [{ source_file: 'knee.ris', position: 22, reason: 'missing_abstract', title: 'Knee pain notes', author: '', year: '', doi: '' }, { source_file: 'knee.ris', position: 23, reason: 'missing_title', title: '', author: '', year: '', doi: '' }],
    ...extra,
  };
}

async function listed(id) {
  return (await api(s(), 'user/jobs?scope=mine', { token })).body.jobs.find((j) => j.id === id);
}

/** Waits, with a generous deadline, until the job's status is `status`. */
async function until(id, status) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const job = await listed(id);
    if (job?.status === status) return job;
    if (Date.now() > deadline) throw new Error(`job ${id} is ${job?.status}, not ${status}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const boxValue = (prisma, id) => prisma.boxes.find((b) => b.id === id)?.value;

describe('a submitted abstract screening', () => {
  test('runs on its own to complete, and every view of it counts the records sent', async () => {
    const started = await api(s(), 'process_abstracts', { token, method: 'POST', body: submission() });
    assert.equal(started.status, 200, JSON.stringify(started.body));
    const id = started.body.job_id;
    const row = await until(id, 'complete');

    const results = (await api(s(), `jobs/${id}/results/?limit=500`, { token })).body;
    assert.deepEqual(results.papers.map((p) => p.title), RECORDS.map((r) => r.title));
    assert.deepEqual(results.papers.map((p) => p.doi), RECORDS.map((r) => r.doi));
    assert.equal(results.total, 20);
    const included = results.papers.filter((p) => p.decision === 'include').length;
    const stage = results.job.abstract_screening_job;
    assert.equal(stage.included_count + stage.excluded_count, 20);
    assert.equal(stage.included_count, included);
    assert.ok(included > 0 && included < 20, `a mix of decisions, not ${included} of 20`);
    assert.equal(row.included_count, included);
    assert.deepEqual(stage.raw_exclusion_criteria.split('\n'), CRITERIA.exclusion_criteria);

    // The records that name an excluded kind of study are excluded for that criterion.
    assert.equal(results.papers[3].decision, 'exclude');
    assert.equal(results.papers[3].auto_label, 'Animal studies');
    assert.equal(results.papers[7].auto_label, 'Surgical interventions');

    const labels = (await api(s(), `jobs/${id}/label_counts`, { token })).body;
    assert.equal(labels.included, included);
    assert.equal(labels.exclusion_labels.reduce((n, l) => n + l.count, 0), 20 - included);

    const prisma = (await api(s(), `jobs/${id}/prisma`, { token })).body;
    assert.equal(boxValue(prisma, 'identified'), 26);
    assert.equal(boxValue(prisma, 'duplicates'), 4);
    assert.equal(boxValue(prisma, 'skipped'), 2);
    assert.equal(boxValue(prisma, 'screened'), 20);
    assert.equal(boxValue(prisma, 'screen_excluded'), 20 - included);
    assert.equal(boxValue(prisma, 'included'), included);

    const skipped = (await api(s(), `jobs/${id}/skipped_records`, { token })).body.records;
    assert.deepEqual(skipped.map((r) => r.position), [22, 23]);

    const ris = await fetch(`${s().api.base}api/v1/jobs/${id}/export.ris?decision=include`, { headers: { Authorization: `Bearer ${token}` } });
    const text = await ris.text();
    assert.equal((text.match(/^TY {2}- /gm) ?? []).length, included);

    const { notifications } = (await api(s(), 'notifications', { token })).body;
    assert.equal(notifications[0].job_id, id);
    assert.equal(notifications[0].link, `/workspace?tab=results&job=${id}`);
    assert.match(notifications[0].body, new RegExp(`^20 records screened: ${included} included, ${20 - included} excluded\\.$`));
  });

  test('a rerun with the same criteria decides every record as before', async () => {
    const id = (await api(s(), 'process_abstracts', { token, method: 'POST', body: submission() })).body.job_id;
    await until(id, 'complete');
    const first = (await api(s(), `jobs/${id}/results/?limit=500`, { token })).body.papers.map((p) => p.decision);
    const rerun = await api(s(), `jobs/${id}/rerun`, { token, method: 'POST', body: { ...CRITERIA } });
    assert.equal(rerun.status, 200, JSON.stringify(rerun.body));
    await until(id, 'complete');
    const again = (await api(s(), `jobs/${id}/results/?limit=500`, { token })).body;
    assert.deepEqual(again.papers.map((p) => p.decision), first);
    // The first run is kept with its own counts.
    const [run] = again.job.abstract_screening_job.run_history;
    assert.deepEqual([run.run_version, run.total, run.included_count], [1, 20, first.filter((d) => d === 'include').length]);
  });

  test('held work waits for the step control, and runs on its own once let go', async () => {
    await control(s(), 'jobs/manual', { manual: true });
    const held = (await api(s(), 'process_abstracts', { token, method: 'POST', body: submission() })).body.job_id;
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal((await listed(held)).status, 'pending');
    await control(s(), 'screening/advance', { job_id: held, processed: 5 });
    assert.equal((await listed(held)).abstract_screening_job.processed_papers, 5);
    await control(s(), 'jobs/manual', { manual: false });
    await until(held, 'complete');
    const results = (await api(s(), `jobs/${held}/results/?limit=500`, { token })).body;
    assert.equal(results.total, 20);
  });
});

describe('the dashboard rows of submitted work', () => {
  test('a full-text follow-on joins its abstract screening in one project, and both are dated now', async () => {
    const started = Date.now();
    const abstractId = (await api(s(), 'process_abstracts', { token, method: 'POST', body: submission() })).body.job_id;
    await until(abstractId, 'complete');
    const slots = (await api(s(), 'full_text/uploads', { token, method: 'POST', body: { files: [{ filename: 'Okafor 2021 supervised exercise.pdf', size_bytes: 900 }] } })).body.uploads;
    await fetch(slots[0].upload_url, { method: 'PUT', headers: slots[0].headers, body: makePdf(['page']) });
    const ids = slots.map((slot) => slot.document_id);
    await api(s(), 'full_text/uploads/confirm', { token, method: 'POST', body: { document_ids: ids, page_counts: { [ids[0]]: 3 } } });
    const followOn = await api(s(), 'process_full_texts', { token, method: 'POST', body: { ...CRITERIA, document_ids: ids, source_job_id: abstractId } });
    assert.equal(followOn.status, 200, JSON.stringify(followOn.body));
    const [abstractRow, fullTextRow] = [await listed(abstractId), await listed(followOn.body.job_id)];
    assert.ok(abstractRow.group_id, 'the abstract screening has a group');
    assert.equal(fullTextRow.group_id, abstractRow.group_id);
    const recent = (text) => text === null || (Date.parse(text) >= started - 1000 && Date.parse(text) <= Date.now() + 1000);
    for (const row of [abstractRow, fullTextRow]) {
      for (const field of ['created_at', 'started_at', 'last_run_at', 'updated_at']) assert.ok(recent(row[field]), `${row.job_type} ${field} ${row[field]}`);
    }
  });
});

describe('a submitted full-text screening', () => {
  test('reads the uploaded PDFs by their own names and counts them in its flow diagram', async () => {
    const names = ['Okafor 2021 supervised exercise RCT.pdf', 'Lindqvist 2019 knee replacement surgical cohort.pdf', 'Haddad 2022 aquatic exercise.pdf'];
    const slots = (await api(s(), 'full_text/uploads', { token, method: 'POST', body: { files: names.map((filename) => ({ filename, size_bytes: 900 })) } })).body.uploads;
    for (const slot of slots) {
      const put = await fetch(slot.upload_url, { method: 'PUT', headers: slot.headers, body: makePdf(['page']) });
      assert.equal(put.status, 200);
    }
    const ids = slots.map((slot) => slot.document_id);
    await api(s(), 'full_text/uploads/confirm', { token, method: 'POST', body: { document_ids: ids, page_counts: Object.fromEntries(ids.map((d) => [d, 4])) } });
    const started = await api(s(), 'process_full_texts', { token, method: 'POST', body: { ...CRITERIA, document_ids: ids } });
    assert.equal(started.status, 200, JSON.stringify(started.body));
    const id = started.body.job_id;
    await until(id, 'complete');
    const results = (await api(s(), `jobs/${id}/full_text_results/?limit=50`, { token })).body;
    assert.deepEqual(results.documents.map((d) => d.original_filename), names);
    assert.equal(results.documents[1].decision, 'exclude');
    const included = results.documents.filter((d) => d.decision === 'include').length;
    assert.equal(results.job.full_text_screening_job.included_count, included);
    const prisma = (await api(s(), `jobs/${id}/prisma`, { token })).body;
    assert.equal(boxValue(prisma, 'assessed'), 3);
    assert.equal(boxValue(prisma, 'included'), included);
    assert.equal(boxValue(prisma, 'assessed_excluded'), 3 - included);
  });

  test("its flow diagram's reasons for excluded reports are its own criteria and add up", async () => {
    const criteria = {
      review_title: 'SGLT2 inhibitors and kidney outcomes',
      research_question: 'Do SGLT2 inhibitors protect the kidneys of adults with type 2 diabetes?',
      inclusion_criteria: ['Adults with type 2 diabetes', 'Reports cardiovascular or kidney outcomes'],
      exclusion_criteria: ['Animal studies', 'Paediatric populations'],
    };
    const names = [
      'Tanaka 2020 empagliflozin type 2 diabetes kidney outcomes.pdf', 'Rossi 2019 dapagliflozin in diabetic mice animal model.pdf',
      'Okoye 2021 canagliflozin paediatric type 1 cohort.pdf', 'Berg 2018 metformin adherence survey.pdf',
      'Ahmed 2022 empagliflozin diabetes cardiovascular outcomes.pdf', 'Lund 2017 insulin pump usability.pdf',
    ];
    const slots = (await api(s(), 'full_text/uploads', { token, method: 'POST', body: { files: names.map((filename) => ({ filename, size_bytes: 900 })) } })).body.uploads;
    for (const slot of slots) await fetch(slot.upload_url, { method: 'PUT', headers: slot.headers, body: makePdf(['page']) });
    const ids = slots.map((slot) => slot.document_id);
    await api(s(), 'full_text/uploads/confirm', { token, method: 'POST', body: { document_ids: ids, page_counts: Object.fromEntries(ids.map((d) => [d, 3])) } });
    const id = (await api(s(), 'process_full_texts', { token, method: 'POST', body: { ...criteria, document_ids: ids } })).body.job_id;
    await until(id, 'complete');
    const prisma = (await api(s(), `jobs/${id}/prisma`, { token })).body;
    const excluded = boxValue(prisma, 'assessed_excluded');
    const reasons = prisma.reasons.assessed_excluded.effective;
    assert.ok(excluded >= 3, `${excluded} excluded`);
    assert.equal(reasons.reduce((n, r) => n + r.count, 0), excluded);
    const own = new Set([...criteria.exclusion_criteria, ...criteria.inclusion_criteria.map((c) => `Not met: ${c}`)]);
    for (const r of reasons) assert.ok(own.has(r.label), `"${r.label}" is none of the project's criteria`);
    assert.ok(reasons.some((r) => r.label === 'Animal studies'));
    assert.ok(reasons.some((r) => r.label === 'Paediatric populations'));
  });
});

describe('a submitted drug-safety check', () => {
  test('runs on its own; its patients are those its documents report', async () => {
    const files = ['case-series-1.pdf', 'case-series-2.pdf', 'registry-report.pdf'];
    const slots = (await api(s(), 'pv/uploads', { token, method: 'POST', body: { files: files.map((filename) => ({ filename, size_bytes: 500 })) } })).body.uploads;
    for (const slot of slots) await fetch(slot.upload_url, { method: 'PUT', headers: slot.headers, body: makePdf(['a', 'b']) });
    const ids = slots.map((slot) => slot.document_id);
    await api(s(), 'pv/uploads/confirm', { token, method: 'POST', body: { document_ids: ids } });
    const id = (await api(s(), 'pv/jobs', { token, method: 'POST', body: { drug: 'Adalimumab', document_ids: ids, title: 'Adalimumab case series', settings: { markets: ['EU'], custom_checks: [] } } })).body.job_id;
    const row = await until(id, 'complete');
    const check = (await api(s(), `pv/jobs/${id}`, { token })).body;
    const sum = check.articles.reduce((n, a) => n + a.n_patients, 0);
    assert.equal(check.n_patients, sum);
    assert.equal(check.n_done, 3);
    assert.equal(row.pv_job.n_patients, sum);
    assert.equal((await api(s(), 'notifications', { token })).body.notifications[0].link, `/workspace?tab=results&job=${id}&kind=pv`);
  });
});

describe('decisions', () => {
  const criteria = { inclusion_criteria: ['Adults with asthma', 'Inhaled corticosteroids'], exclusion_criteria: ['Animal studies', 'Paediatric populations'] };
  const cases = [
    ['a telling word of an exclusion criterion excludes', { id: 'a', title: 'Airway remodelling in mice', abstract: 'Animals were exposed to ovalbumin.' }, 'exclude', 'Animal studies'],
    ['plural and singular forms meet', { id: 'b', title: 'Inhaled budesonide in a paediatric clinic', abstract: '' }, 'exclude', 'Paediatric populations'],
    ['a record naming nothing of an inclusion criterion misses that one', { id: 'd', title: 'Montelukast for adults with asthma', abstract: '' }, 'exclude', 'Not met: Inhaled corticosteroids'],
    ['a record with no text is excluded for that', { id: 'c', title: '', abstract: '' }, 'exclude', 'Not enough information to decide'],
  ];
  for (const [name, record, decision, label] of cases) {
    test(name, () => {
      const got = decide(record, criteria);
      assert.equal(got.decision, decision);
      assert.equal(got.auto_label, label);
    });
  }

  test('the same record and criteria always give the same answer; other records vary', () => {
    const records = Array.from({ length: 60 }, (_, i) => ({ id: `r${i}`, title: `Inhaled corticosteroids in adults with asthma, cohort ${i}`, abstract: '' }));
    const first = records.map((r) => decide(r, criteria).decision);
    assert.deepEqual(records.map((r) => decide(r, criteria).decision), first);
    const included = first.filter((d) => d === 'include').length;
    assert.ok(included > 5 && included < 55, `${included} of 60 included`);
    for (const r of records) {
      const d = decide(r, criteria);
      if (d.decision === 'exclude') assert.match(d.auto_label, /^Not met: (Adults with asthma|Inhaled corticosteroids)$/);
    }
  });
});
