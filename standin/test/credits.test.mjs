// One credit ledger behind every figure of credits, and refusals that say why.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { makePdf } from '../lib/pdf.mjs';
import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins({ manualJobs: true });
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const call = (method, endpoint, body) => api(s(), endpoint, { token, method, body });
const CRITERIA = {
  review_title: 'SGLT2 inhibitors and kidney outcomes',
  research_question: 'Do SGLT2 inhibitors slow kidney decline in adults with type 2 diabetes?',
  inclusion_criteria: ['Adults with type 2 diabetes', 'Reports cardiovascular or kidney outcomes'],
  exclusion_criteria: ['Animal studies'],
};

function screening(n, extra = {}) {
  const titles = Array.from({ length: n }, (_, i) => `Empagliflozin and eGFR decline in type 2 diabetes, cohort ${i + 1}`);
  return { ...CRITERIA, titles, abstracts: titles.map((t) => `${t}. Adults with diabetes were followed for kidney outcomes.`), ...extra };
}

async function uploaded(route, files) {
  const { body } = await call('POST', route, { files: files.map((filename) => ({ filename, size_bytes: 900 })) });
  for (const u of body.uploads) await fetch(u.upload_url, { method: 'PUT', headers: u.headers, body: makePdf(['page one', 'page two']) });
  const ids = body.uploads.map((u) => u.document_id);
  const confirm = route === 'pv/uploads' ? 'pv/uploads/confirm' : 'full_text/uploads/confirm';
  await call('POST', confirm, { document_ids: ids, page_counts: Object.fromEntries(ids.map((id) => [id, 2])) });
  return ids;
}

/** Every place that shows the user's credits, read at once. */
async function figures() {
  const account = (await call('GET', 'user/credits')).body;
  const billing = (await call('GET', 'billing/summary')).body.credits;
  const members = await call('GET', 'organizations/members');
  const me = members.status === 200 ? members.body.members.find((m) => m.email === account.email) : null;
  const history = (await call('GET', 'user/credits/history?limit=200')).body.transactions;
  return { account, billing, me, history };
}

describe('refusals', () => {
  const parse = (name, bytes) => {
    const form = new FormData();
    form.append('file', new Blob([bytes]), name);
    return fetch(`${s().api.base}api/v1/parse_documents`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
  };
  const cases = [
    ['work over the balance names both figures', () => call('POST', 'process_abstracts', screening(600)), 402, /^Not enough credits: this needs 600 credits and you have 180\./],
    ['a criterion over the limit names the limit', () => call('POST', 'process_abstracts', screening(3, { exclusion_criteria: ['Animal studies', 'x'.repeat(2001)] })), 422, /^Exclusion criterion 2 is 2,001 characters long; a criterion holds at most 2,000 characters\.$/],
    ['a citation file over the 30 MB the page offers names the file', async () => {
      const res = await parse('huge.ris', Buffer.alloc(31 * 1024 * 1024, 'a'));
      return { status: res.status, body: await res.json() };
    }, 413, /^huge\.ris is over the 30 MB limit of one file\.$/],
  ];
  for (const [name, send, status, detail] of cases) {
    test(name, async () => {
      const res = await send();
      assert.equal(res.status, status, JSON.stringify(res.body).slice(0, 300));
      assert.equal(typeof res.body.detail, 'string');
      assert.match(res.body.detail, detail);
    });
  }

  test('a JSON body over the cap is answered with its reason, not a cut connection', async () => {
    const res = await fetch(`${s().api.base}api/v1/deduplicate`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ rows: [{ title: 'x'.repeat(61 * 1024 * 1024) }] }),
    });
    assert.equal(res.status, 413);
    assert.match((await res.json()).detail, /at most 60 MB in one request/);
  });

  test('the records of a 2.3 MB file of 5,000 records are taken, deduplicated and screened', async () => {
    await control(s(), 'seed', { account: { credits_remaining: 6000 } });
    const n = 5000;
    const ris = Array.from({ length: n }, (_, i) => `TY  - JOUR\nTI  - Dapagliflozin and albuminuria in adults with type 2 diabetes: report ${i + 1}\nAB  - ${'Adults with type 2 diabetes and kidney outcomes over three years of follow-up. '.repeat(5)}\nDO  - 10.5555/dapa.${i + 1}\nER  - \n`).join('');
    assert.ok(ris.length > 2_300_000, `${ris.length} bytes`);
    const parsed = await (await parse('dapa.ris', ris)).json();
    assert.equal(parsed.rows.length, n);
    const dedupe = await call('POST', 'deduplicate', { rows: parsed.rows });
    assert.equal(dedupe.status, 200, JSON.stringify(dedupe.body));
    const started = await call('POST', 'process_abstracts', screening(0, { titles: parsed.rows.map((r) => r.title), abstracts: parsed.rows.map((r) => r.abstract) }));
    assert.equal(started.status, 200, JSON.stringify(started.body));
    assert.equal(started.body.charged_credits, n);
  });
});

describe('the credit ledger', () => {
  test('a screening, a safety check and an extraction are charged once, and every view agrees', async () => {
    await control(s(), 'org-admin', { fixture: 'subscription' });
    await control(s(), 'extraction/pace', { manual: true });
    const start = await figures();
    assert.equal(start.me.total_credits, start.account.credits_remaining + start.account.purchased_credits, 'the console shows the member their own balance');

    const screened = await call('POST', 'process_abstracts', screening(60));
    assert.equal(screened.body.charged_credits, 60);
    const pvIds = await uploaded('pv/uploads', ['case-series.pdf']);
    const check = await call('POST', 'pv/jobs', { drug: 'Adalimumab', document_ids: pvIds, title: 'Adalimumab cases', settings: { markets: ['EU'], custom_checks: [] } });
    assert.equal(check.status, 200, JSON.stringify(check.body));
    assert.equal(check.body.charged_credits, 50, 'two pages at 4 credits, under the 50-credit minimum');
    const ftIds = await uploaded('full_text/uploads', ['Tanaka 2020 empagliflozin.pdf']);
    const ext = (await call('POST', 'extraction', { document_ids: ftIds, review_title: 'SGLT2 data', research_question: '', brief: 'Study design, country and the number of patients' })).body.job_id;
    await control(s(), 'extraction/advance', { job_id: ext });
    const docs = (await call('GET', `extraction/${ext}`)).body.documents;
    const pilot = await call('POST', `extraction/${ext}/pilot`, { document_ids: [docs[0].id] });
    assert.equal(pilot.status, 200, JSON.stringify(pilot.body));

    const spent = 60 + 50 + pilot.body.credits_charged;
    const end = await figures();
    const total = end.account.credits_remaining + end.account.purchased_credits;
    assert.equal(total, start.account.credits_remaining + start.account.purchased_credits - spent);
    assert.equal(end.billing.total_available, total);
    assert.equal(end.billing.monthly_remaining, end.account.credits_remaining);
    assert.equal(end.me.total_credits, total);
    const fresh = end.history.slice(0, 3);
    assert.deepEqual(fresh.map((t) => [t.kind, t.amount]), [['debit', -pilot.body.credits_charged], ['debit', -50], ['debit', -60]]);
    assert.deepEqual([fresh[0].balance_monthly_after, fresh[0].balance_purchased_after], [end.account.credits_remaining, end.account.purchased_credits]);
    assert.equal(fresh[1].job_id, check.body.job_id);
    assert.equal(fresh[2].job_id, screened.body.job_id);

    // A check that fails gives its credits back, on the same ledger.
    await control(s(), 'pv/fail', { job_id: check.body.job_id, error: 'The reader stopped.' });
    const after = await figures();
    assert.equal(after.account.credits_remaining + after.account.purchased_credits, total + 50);
    assert.deepEqual([after.history[0].kind, after.history[0].amount, after.history[0].job_id], ['refund', 50, check.body.job_id]);
  });

  const presets = ['free', 'plus', 'pending', 'cancelling'];
  for (const preset of [null, ...presets]) {
    test(`the history ends at the balance the account shows (${preset ?? 'as signed up'})`, async () => {
      if (preset) await control(s(), 'billing/preset', { preset });
      const { account, history } = await figures();
      if (history.length === 0) return;
      assert.deepEqual([history[0].balance_monthly_after, history[0].balance_purchased_after], [account.credits_remaining, account.purchased_credits]);
      // Each older row's balances, moved on by the newer row's amount, give the newer row's.
      for (let i = 0; i + 1 < history.length; i += 1) {
        const [newer, older] = [history[i], history[i + 1]];
        const before = older.balance_monthly_after + older.balance_purchased_after;
        const after = newer.balance_monthly_after + newer.balance_purchased_after;
        assert.equal(after - before, newer.amount, `row ${i} (${newer.kind})`);
        assert.ok(newer.balance_monthly_after >= 0 && newer.balance_purchased_after >= 0, `row ${i}`);
      }
    });
  }
});
