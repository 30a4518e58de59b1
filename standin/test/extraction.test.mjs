import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { makePdf } from '../lib/pdf.mjs';
import { SEEDED } from '../lib/routes/workspace.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  await control(s(), 'extraction/pace', { manual: true });
  ({ access_token: token } = await signIn(s()));
});

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const call = (method, endpoint, body) => api(s(), endpoint, { token, method, body });
const state = async (id) => (await call('GET', `extraction/${id}`)).body;
const advance = (id, outcome) => control(s(), 'extraction/advance', { job_id: id, ...(outcome ? { outcome } : {}) });
const balance = async () => (await call('GET', 'user/credits')).body.credits_remaining;

async function uploaded(pages) {
  const { body } = await call('POST', 'full_text/uploads', { files: pages.map((_, i) => ({ filename: `p${i}.pdf`, size_bytes: 5 })) });
  for (const u of body.uploads) await fetch(u.upload_url, { method: 'PUT', headers: u.headers, body: 'hello' });
  const ids = body.uploads.map((u) => u.document_id);
  await call('POST', 'full_text/uploads/confirm', { document_ids: ids, page_counts: Object.fromEntries(ids.map((id, i) => [id, pages[i]])) });
  return ids;
}

const brief = 'Study design, country and the number of patients';

/** An uploaded extraction with its form drafted. */
async function drafted(pages = [4, 4]) {
  const ids = await uploaded(pages);
  const res = await call('POST', 'extraction', { document_ids: ids, review_title: 'Biosimilars', research_question: '', brief });
  assert.equal(res.status, 200);
  await advance(res.body.job_id);
  return res.body.job_id;
}

describe('starting an extraction', () => {
  test('uploads start a drafting job with a UUID that the workspace lists', async () => {
    const ids = await uploaded([3, 5]);
    const res = await call('POST', 'extraction', { document_ids: ids, review_title: ' Biosimilars ', research_question: 'How often?', brief, contains_phi: false });
    assert.equal(res.status, 200);
    assert.match(res.body.job_id, UUID);
    const st = await state(res.body.job_id);
    assert.deepEqual([st.stage, st.form_status, st.form], ['form_drafting', 'drafting', null]);
    assert.deepEqual(st.documents.map((d) => d.n_pages), [3, 5]);
    const { body } = await call('GET', 'user/jobs');
    assert.equal(body.jobs.find((j) => j.id === res.body.job_id).data_extraction_job.review_title, 'Biosimilars');
  });

  const badUploads = [
    ['a brief under 20 characters', { brief: 'too short brief  ' }],
    ['a blank title', { review_title: '  ' }],
    ['a contains_phi that is not a boolean', { contains_phi: 'no' }],
    ['an unknown document', { document_ids: ['nope'] }],
  ];
  for (const [name, change] of badUploads) {
    test(`refuses ${name} with 422`, async () => {
      const ids = await uploaded([2]);
      const res = await call('POST', 'extraction', { document_ids: ids, review_title: 'T', research_question: '', brief, ...change });
      assert.equal(res.status, 422);
    });
  }

  test('a screening start holds 80 papers and the page limit, and a viewer may not start one', async () => {
    const job = SEEDED.groupFullText;
    await control(s(), 'extraction/full-text', { job_id: job, included: 120, pages: 5 });
    const { body } = await call('GET', `jobs/${job}/full_text_results/?limit=500&offset=0&include_reasoning=false`);
    assert.equal(body.documents.length, 120);
    // No ids: every included PDF, which is over 80.
    const all = await call('POST', `jobs/${job}/extraction`, {});
    assert.equal(all.status, 422);
    assert.match(all.body.detail, /at most 80/);
    const first80 = body.documents.slice(0, 80).map((d) => d.id);
    await control(s(), 'extraction/pace', { manual: true, max_pages: 300 });
    const overPages = await call('POST', `jobs/${job}/extraction`, { document_ids: first80 });
    assert.equal(overPages.status, 422);
    assert.match(overPages.body.detail, /400 pages, over the 300-page limit/);
    const ok = await call('POST', `jobs/${job}/extraction`, { document_ids: first80.slice(0, 60) });
    assert.equal(ok.status, 200);
    const st = await state(ok.body.job_id);
    assert.equal(st.source.job_id, job);
    assert.equal(st.report_criteria_origin, null);
    await advance(ok.body.job_id);
    assert.equal((await state(ok.body.job_id)).report_criteria_origin, 'screening');
    const shared = await call('POST', `jobs/${SEEDED.sharedCommenter}/extraction`, {});
    assert.equal(shared.status, 403);
  });
});

describe('the form', () => {
  test('a saved form keeps unknown keys and gets a new hash; bad keys and dangling columns give problems', async () => {
    const id = await drafted();
    const st = await state(id);
    assert.equal(st.form_status, 'ready');
    const form = { ...st.form, extra_key: { kept: true } };
    const saved = await call('PUT', `extraction/${id}/form`, form);
    assert.equal(saved.status, 200);
    assert.deepEqual(saved.body.form.extra_key, { kept: true });
    assert.notEqual((await state(id)).form_hash, st.form_hash);

    const bad = { ...form, study_label_field: '', fields: [{ field: 'Bad Key', description: '', judgement: '' }], tables: [{ title: '', caption: '', columns: [{ header: 'A', fields: ['gone'] }] }] };
    const refused = await call('PUT', `extraction/${id}/form`, bad);
    assert.equal(refused.status, 422);
    assert.equal(refused.body.detail.problems.length, 2);
    assert.match(refused.body.detail.problems.join(' '), /lower-case letters.*names no field/s);
  });

  test('redrafts: 409 while drafting, 429 once none are left, and a failed draft may be retried', async () => {
    const id = await drafted();
    assert.equal((await call('POST', `extraction/${id}/form/draft`, { notes: 'merge outcomes' })).status, 200);
    assert.equal((await call('POST', `extraction/${id}/form/draft`, { notes: null })).status, 409);
    await advance(id);
    assert.equal((await call('POST', `extraction/${id}/form/draft`, { notes: null })).status, 200);
    await advance(id, 'fail');
    const st = await state(id);
    assert.equal(st.form_drafts, st.max_form_drafts);
    assert.equal(st.form_status, 'draft_failed');
    assert.equal((await call('POST', `extraction/${id}/form/draft`, { notes: null })).status, 200);
    await advance(id);
    assert.equal((await call('POST', `extraction/${id}/form/draft`, { notes: null })).status, 429);
  });

  test("a viewer's token is refused every change", async () => {
    const id = await drafted();
    const st = await state(id);
    await control(s(), 'extraction/access', { job_id: id, access: 'viewer' });
    assert.equal((await state(id)).can_edit, false);
    const changes = [
      ['PUT', 'form', st.form],
      ['POST', 'form/draft', { notes: null }],
      ['PUT', 'report_criteria', { text: null }],
      ['POST', 'pilot', { document_ids: [st.documents[0].id] }],
      ['POST', 'run', { expected_form_hash: st.form_hash }],
    ];
    for (const [method, tail, body] of changes) assert.equal((await call(method, `extraction/${id}/${tail}`, body)).status, 403, tail);
  });
});

describe('pilot and run', () => {
  test('the pilot charges its work with the 50-credit floor once, and the run charges the rest', async () => {
    const id = await drafted([8, 2, 3]);
    const st = await state(id);
    const before = await balance();
    const pilot = await call('POST', `extraction/${id}/pilot`, { document_ids: [st.documents[0].id] });
    assert.equal(pilot.status, 200);
    let now = await state(id);
    assert.deepEqual([now.stage, now.credits_charged, now.pilot_floor_applied], ['pilot_running', 50, true]);
    assert.equal(await balance(), before - 50);
    await advance(id);
    await advance(id);
    now = await state(id);
    assert.equal(now.stage, 'pilot_ready');
    const detail = await call('GET', `extraction/${id}/documents/${st.documents[0].id}`);
    assert.equal(detail.status, 200);
    assert.ok(Object.values(detail.body.fields).some((v) => v.quote_in_paper === false));
    // The piloted paper is not charged again: 5 pages left, 20 credits, past the floor.
    assert.deepEqual([now.credits_to_run, now.floor_applied], [20, false]);
  });

  test('the run needs approved criteria and the current form hash, and refuses a second start', async () => {
    const id = await drafted();
    const st = await state(id);
    const run = (hash = st.form_hash) => call('POST', `extraction/${id}/run`, { expected_form_hash: hash });
    const unapproved = await run();
    assert.equal(unapproved.status, 409);
    assert.equal(unapproved.body.detail.code, 'criteria_unapproved');
    assert.equal((await call('PUT', `extraction/${id}/report_criteria`, { text: '  ' })).status, 200);
    const approved = await state(id);
    assert.deepEqual([approved.report_criteria_text, approved.report_criteria_approved], [null, true]);
    assert.equal((await run('stale')).body.detail.code, 'form_changed');
    assert.equal((await run()).status, 200);
    const again = await run();
    assert.equal(again.status, 409);
    assert.match(again.body.detail, /already running/i);
    for (let i = 0; i < 4; i += 1) await advance(id);
    const done = await state(id);
    assert.equal(done.stage, 'complete');
    assert.equal(done.job.status, 'complete');
  });

  test('a pilot takes 1 to the pilot size of papers of this extraction', async () => {
    const id = await drafted();
    for (const ids of [[], ['other'], ['a', 'b', 'c', 'd', 'e', 'f']]) {
      assert.equal((await call('POST', `extraction/${id}/pilot`, { document_ids: ids })).status, 422);
    }
  });
});

describe('the pace', () => {
  test('without a hand on the pace a new job drafts its form, pilots and runs on its own', async () => {
    await control(s(), 'extraction/pace', { manual: false });
    const ids = await uploaded([2]);
    const { body } = await call('POST', 'extraction', { document_ids: ids, review_title: 'T', research_question: '', brief });
    const reach = async (check) => {
      for (let i = 0; i < 200; i += 1) {
        const st = await state(body.job_id);
        if (check(st)) return st;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      throw new Error('the job never moved on');
    };
    const ready = await reach((st) => st.form_status === 'ready');
    await call('PUT', `extraction/${body.job_id}/report_criteria`, { text: null });
    await call('POST', `extraction/${body.job_id}/run`, { expected_form_hash: ready.form_hash });
    await reach((st) => st.stage === 'complete');
  });
});

describe('seeded extractions', () => {
  test('the workspace list\'s extraction jobs answer with a state', async () => {
    const ready = await state(SEEDED.formReady);
    assert.equal(ready.form_status, 'ready');
    assert.equal(ready.documents.length, 22);
    const running = await state(SEEDED.extracting);
    assert.equal(running.stage, 'extracting');
    assert.equal(running.documents.filter((d) => d.status === 'complete').length, 18);
    assert.equal((await call('GET', `extraction/${SEEDED.failed}`)).status, 404);
  });
});

describe('the papers the user uploaded', () => {
  const FILES = [
    ['Tanaka 2020 empagliflozin.pdf', ['Tanaka 2020 empagliflozin cohort.', 'We enrolled 412 adults with type 2 diabetes in Osaka. The study design was a prospective cohort followed for 36 months.']],
    ['Rossi 2019 dapagliflozin.pdf', ['Rossi 2019 dapagliflozin trial.', 'A randomised trial of 96 patients in Milan. The main outcome was the decline of eGFR over two years.']],
  ];

  async function extracted() {
    const { body } = await call('POST', 'full_text/uploads', { files: FILES.map(([filename]) => ({ filename, size_bytes: 900 })) });
    const pdfs = FILES.map(([, pages]) => makePdf(pages));
    for (const [i, u] of body.uploads.entries()) await fetch(u.upload_url, { method: 'PUT', headers: u.headers, body: pdfs[i] });
    const ids = body.uploads.map((u) => u.document_id);
    await call('POST', 'full_text/uploads/confirm', { document_ids: ids, page_counts: Object.fromEntries(ids.map((id) => [id, 2])) });
    const id = (await call('POST', 'extraction', { document_ids: ids, review_title: 'SGLT2 inhibitors', research_question: '', brief })).body.job_id;
    await advance(id);
    const st = await state(id);
    assert.equal((await call('POST', `extraction/${id}/pilot`, { document_ids: st.documents.map((d) => d.id) })).status, 200);
    await advance(id);
    await advance(id);
    return { id, pdfs, documents: (await state(id)).documents };
  }

  test('are named by their files, shown as the bytes uploaded, and read from their own text', async () => {
    const { id, pdfs, documents } = await extracted();
    assert.deepEqual(documents.map((d) => d.study_key), ['Tanaka 2020 empagliflozin', 'Rossi 2019 dapagliflozin']);
    assert.deepEqual(documents.map((d) => d.title), ['Tanaka 2020 empagliflozin', 'Rossi 2019 dapagliflozin']);
    for (const [i, d] of documents.entries()) {
      const res = await fetch(`${s().api.base}api/v1/extraction/${id}/documents/${d.id}/pdf`, { headers: { Authorization: `Bearer ${token}` } });
      assert.deepEqual(Buffer.from(await res.arrayBuffer()), pdfs[i], `${d.study_key}: the PDF shown is the one uploaded`);
      const { fields, highlights } = (await call('GET', `extraction/${id}/documents/${d.id}`)).body;
      const text = FILES[i][1].join(' ');
      assert.ok(Object.keys(fields).length >= 3);
      assert.equal(Object.values(fields).filter((v) => !v.quote_in_paper).length, i === 0 ? 1 : 0);
      for (const [key, v] of Object.entries(fields)) {
        // A quote the check could not find in the paper says so.
        assert.equal(text.includes(v.quote), v.quote_in_paper, `${d.study_key} ${key}: "${v.quote}"`);
        if (!v.quote_in_paper) continue;
        if (key !== 'study_label') assert.ok(v.quote.includes(v.value.replace(/…$/, '')), `${key}: "${v.value}" is not from its quote`);
        assert.equal(v.page, FILES[i][1].findIndex((page) => page.includes(v.quote)) + 1, key);
        assert.equal(highlights[key].page, v.page);
      }
      // The sentence that speaks of patients gives their number.
      if (i === 1) assert.equal(fields.the_number_of_patients?.value, '96');
    }
  });
});

