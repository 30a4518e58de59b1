// Starting screenings: new abstract and full-text jobs, a job's saved set-up, reruns, and a test
// control that walks a job through its states with the live frames the page listens for.
// What the page refuses, this refuses too, so a page bug cannot slip past the tests.
import { randomUUID } from 'node:crypto';

import { HttpError } from '../http.mjs';
import { chargedCredits, historyOf, spend } from '../records/credits.mjs';
import { invalid, notFound, objectBody } from './helpers.mjs';
import { confirmedDocument } from './new-screening.mjs';
import { addJob, jobFor, workspaceOf } from './workspace.mjs';
import { papersOf } from '../work/papers.mjs';
import { archiveRun } from '../work/run-archive.mjs';
import { finish, runScreening, startRunning } from '../work/screening-run.mjs';
import { recordsOfRequest, remember, rerunWith } from '../work/submissions.mjs';

const REASONS = ['short', 'included', 'all'];
const MAX_RECORDS = 50_000;
const MAX_PDFS = 1000;
const MAX_PAGES = 10_000;
const CRITERION_LIMIT = 2000;
const SETUP_FIELDS = Symbol('setup');


function textField(body, field) {
  const value = body[field];
  if (typeof value !== 'string' || value.trim() === '') throw invalid(field, 'Field required', 'missing');
  if (value.length > 2000) throw invalid(field, 'String should have at most 2000 characters', 'string_too_long');
  return value.trim();
}

function criteriaField(body, field) {
  const value = body[field];
  if (!Array.isArray(value) || value.length === 0) throw invalid(field, 'List should have at least 1 item', 'too_short');
  value.forEach((item, i) => {
    if (typeof item !== 'string' || item.trim() === '') throw invalid(`${field}.${i}`, 'Input should be a non-empty string', 'string_type');
    // Said in words, as the page shows a refusal's reason and not the fields of a list.
    if (item.trim().length > CRITERION_LIMIT) {
      const kind = field === 'inclusion_criteria' ? 'Inclusion' : 'Exclusion';
      throw new HttpError(422, {
        detail: `${kind} criterion ${i + 1} is ${item.trim().length.toLocaleString('en-US')} characters long; a criterion holds at most ${CRITERION_LIMIT.toLocaleString('en-US')} characters.`,
      });
    }
  });
  return value.map((item) => item.trim());
}

function criteriaOf(body) {
  return {
    review_title: textField(body, 'review_title'),
    research_question: textField(body, 'research_question'),
    inclusion_criteria: criteriaField(body, 'inclusion_criteria'),
    exclusion_criteria: criteriaField(body, 'exclusion_criteria'),
  };
}

function boolField(body, field) {
  if (body[field] === undefined) return undefined;
  if (typeof body[field] !== 'boolean') throw invalid(field, 'Input should be a valid boolean', 'bool_type');
  return body[field];
}

function textList(body, field, length, required) {
  const value = body[field];
  if (value === undefined && !required) return;
  if (!Array.isArray(value)) throw invalid(field, 'Input should be a valid list', 'list_type');
  if (length !== undefined && value.length !== length) throw invalid(field, `List should have ${length} items, one per record`, 'length');
  value.forEach((item, i) => {
    if (item !== null && typeof item !== 'string' && !(field === 'years' && Number.isInteger(item))) {
      throw invalid(`${field}.${i}`, 'Input should be a valid string', 'string_type');
    }
  });
}


const roleOf = (j) => j.access ?? (j._scope === 'mine' ? 'owner' : 'viewer');

function findJob(record, id) {
  const found = workspaceOf(record).jobs.find((j) => j.id === id);
  if (!found) throw notFound('Job');
  return found;
}

function savedSetup(j) {
  if (j[SETUP_FIELDS]) return j[SETUP_FIELDS];
  const title = (j.abstract_screening_job ?? j.full_text_screening_job)?.review_title ?? '';
  return {
    review_title: title,
    research_question: `What does the evidence say about ${title.toLowerCase() || 'this topic'}?`,
    inclusion_criteria: ['Randomised or controlled study', 'Adult participants'],
    exclusion_criteria: ['Animal or in-vitro study'],
    reason_detail: 'short',
    items: [],
  };
}

const publicSetup = ({ items, document_ids, ...rest }) => rest;

function hasFullText(store, abstractJob) {
  return store.jobs.some(
    (j) => j.job_type === 'full_text_screening' && (j.source_job_id === abstractJob.id || (abstractJob.group_id && j.group_id === abstractJob.group_id)),
  );
}

function itemCount(j) {
  if (j.abstract_screening_job) return j.abstract_screening_job.total_papers ?? 0;
  return j.full_text_screening_job?.total_pdfs ?? 0;
}

function setupOf(store, j) {
  const saved = savedSetup(j);
  const count = itemCount(j);
  const fullText = j.job_type === 'full_text_screening';
  const done = j.status === 'complete' || j.status === 'failed';
  const pdfsKept = !fullText || (j.full_text_screening_job?.pdfs_available ?? 0) > 0;
  const groupFullText = j.group_id ? store.jobs.find((o) => o.group_id === j.group_id && o.job_type === 'full_text_screening') : null;
  const preview = saved.items.length > 0
    ? saved.items.slice(0, 20)
    : Array.from({ length: Math.min(20, count) }, (_, i) => ({ label: fullText ? `paper-${i + 1}.pdf` : `Saved paper ${i + 1}`, detail: fullText ? '' : 'Abstract kept from the first run.' }));
  return {
    job_id: j.id,
    job_type: j.job_type,
    can_rerun: done && pdfsKept && count > 0,
    can_start_full_text: j.job_type === 'abstract_screening' && j.status === 'complete' && !hasFullText(store, j),
    ...publicSetup(saved),
    // Saved PDFs of the seeded jobs have no page counts; 12 pages each stands in for them.
    rerun_credit_cost: chargedCredits(fullText ? count * 12 * 2 : count),
    rerun_item_count: count,
    can_replace_full_text: j.job_type === 'abstract_screening' && !!groupFullText,
    grouped_full_text_misaligned: !!groupFullText?.misaligned,
    group_id: j.group_id,
    misaligned: j.misaligned === true,
    run_version: j.run_version ?? 1,
    saved_preview: preview,
    saved_preview_total: count,
  };
}

/** The counts of what was set aside before screening, as the request gives them. */
function countsOf(input) {
  const whole = (v) => (Number.isInteger(v) && v >= 0 ? v : 0);
  return { duplicates_removed: whole(input.duplicates_removed), records_missing_fields: whole(input.records_missing_fields), skipped_records: input.skipped_records };
}

/** A paper read back as the record it was made from, for deciding again. */
const recordOf = ({ id, title, abstract, authors, doi, pmid, year, journal }) => ({ id, title, abstract, authors, doi, pmid, year, journal });

/** The subject whose records these are: a shared project runs for its owner. */
function subOf(ctx, ownerRecord) {
  for (const [sub, r] of ctx.state.records) if (r === ownerRecord) return sub;
  return ctx.sub;
}

/** Names the job on the ledger row its charge just wrote. */
function chargedFor(record, job, credits) {
  if (credits > 0) historyOf(record)[0].job_id = job.id;
}

function newJob(record, fields, setup, extra = {}) {
  const created = addJob(record, { id: randomUUID(), status: 'pending', started_at: null, last_run_at: null, ...fields, ...extra });
  created[SETUP_FIELDS] = setup;
  return created;
}

export const SCREENING_ROUTES = [
  [
    'POST',
    'process_abstracts',
    (ctx) => {
      const { record, body } = ctx;
      const input = objectBody(body);
      textList(input, 'abstracts', undefined, true);
      const n = input.abstracts.length;
      if (n === 0) throw invalid('abstracts', 'List should have at least 1 item', 'too_short');
      if (n > MAX_RECORDS) throw invalid('abstracts', `List should have at most ${MAX_RECORDS} items`, 'too_long');
      textList(input, 'titles', n, true);
      for (const field of ['dois', 'pmids', 'authors', 'years']) textList(input, field, n, false);
      const criteria = criteriaOf(input);
      const reason = input.reason_detail ?? 'short';
      if (!REASONS.includes(reason)) throw invalid('reason_detail', "Input should be 'short', 'included' or 'all'", 'enum');
      const phi = boolField(input, 'contains_phi');
      const living = boolField(input, 'living');
      if (input.skipped_records !== undefined && (!Array.isArray(input.skipped_records) || input.skipped_records.length > MAX_RECORDS)) {
        throw invalid('skipped_records', `List should have at most ${MAX_RECORDS} items`, 'too_long');
      }
      const credits = spend(record, chargedCredits(n), { note: `Abstract screening: ${criteria.review_title}` });
      const items = input.titles.slice(0, 20).map((title, i) => ({ label: title || '(untitled)', detail: input.abstracts[i] ?? '' }));
      const job = newJob(
        record,
        {
          job_type: 'abstract_screening',
          contains_phi: phi === true,
          living: living === true,
          abstract_screening_job: { review_title: criteria.review_title, processed_papers: 0, total_papers: n },
        },
        { ...criteria, reason_detail: reason, items },
      );
      remember(job, { records: recordsOfRequest(input), criteria, ...countsOf(input) });
      chargedFor(record, job, credits);
      runScreening(ctx, job);
      return [200, { job_id: job.id, status: 'pending', charged_credits: credits }];
    },
  ],
  [
    'POST',
    'process_full_texts',
    (ctx) => {
      const { record, body } = ctx;
      const input = objectBody(body);
      const ids = input.document_ids;
      if (!Array.isArray(ids) || ids.length === 0) throw invalid('document_ids', 'List should have at least 1 item', 'too_short');
      if (ids.length > MAX_PDFS) throw invalid('document_ids', `List should have at most ${MAX_PDFS} items`, 'too_long');
      const docs = ids.map((id, i) => {
        const doc = typeof id === 'string' ? confirmedDocument(record, id) : null;
        if (!doc) throw invalid(`document_ids.${i}`, 'This document was never uploaded and confirmed.', 'value_error');
        return doc;
      });
      const pages = docs.reduce((sum, d) => sum + (d.pages ?? 0), 0);
      if (pages > MAX_PAGES) throw invalid('document_ids', `A run holds at most ${MAX_PAGES} pages`, 'value_error');
      const criteria = criteriaOf(input);
      const phi = boolField(input, 'contains_phi');
      const living = boolField(input, 'living');
      const markAligned = boolField(input, 'mark_aligned');
      const store = workspaceOf(record);
      let source = null;
      if (input.source_job_id !== undefined) {
        if (typeof input.source_job_id !== 'string') throw invalid('source_job_id', 'Input should be a valid string', 'string_type');
        source = findJob(record, input.source_job_id);
        if (source.job_type !== 'abstract_screening') throw invalid('source_job_id', 'The source must be an abstract screening', 'value_error');
        const replaceable = setupOf(store, source).can_replace_full_text;
        if (markAligned && !replaceable) throw invalid('mark_aligned', 'This project has no full-text set to replace', 'value_error');
        if (hasFullText(store, source) && !(markAligned && replaceable)) {
          throw new HttpError(409, { detail: 'This abstract screening already has a full-text job. Rerun that job instead.' });
        }
      }
      const credits = spend(record, chargedCredits(pages * 2), { note: `Full-text screening: ${criteria.review_title}` });
      // A follow-on joins its abstract screening's project: both stages share one group.
      if (source && !source.group_id) source.group_id = randomUUID();
      const job = newJob(
        record,
        {
          job_type: 'full_text_screening',
          contains_phi: phi === true,
          living: living === true,
          source_job_id: source?.id ?? null,
          group_id: source?.group_id ?? null,
          full_text_screening_job: { review_title: criteria.review_title, processed_pdfs: 0, total_pdfs: docs.length, included_count: 0, pdfs_available: docs.length, pdfs_expire_at: null },
        },
        { ...criteria, reason_detail: 'short', document_ids: ids.slice(), items: docs.slice(0, 20).map((d) => ({ label: d.filename, detail: '' })) },
      );
      remember(job, { documents: docs, criteria });
      chargedFor(record, job, credits);
      runScreening(ctx, job);
      if (source && markAligned) {
        for (const j of store.jobs) if (j !== job && j.job_type === 'full_text_screening' && j.group_id && j.group_id === source.group_id) j.misaligned = false;
      }
      return [200, { job_id: job.id, status: 'pending', charged_credits: credits }];
    },
  ],
  ['GET', 'jobs/:id/setup', ({ record, params }) => [200, setupOf(workspaceOf(record), findJob(record, params.id))]],
  [
    'POST',
    'jobs/:id/rerun',
    (ctx) => {
      const { record, params, body } = ctx;
      const input = objectBody(body);
      // A project shared from another account is rerun on the caller's own credits.
      const { job: target, role, ownerRecord } = jobFor(ctx, params.id);
      if (!['owner', 'editor'].includes(role)) throw new HttpError(403, { detail: 'Only the owner and editors can rerun this project.' });
      if (target.job_type !== 'abstract_screening' && target.job_type !== 'full_text_screening') throw new HttpError(409, { detail: 'Only screenings can be rerun.' });
      if ('document_ids' in input || 'abstracts' in input) throw invalid('document_ids', 'A rerun uses the saved records', 'extra_forbidden');
      const criteria = criteriaOf(input);
      const current = target.run_version ?? 1;
      const expected = input.expected_run_version;
      if (expected !== undefined && !Number.isInteger(expected)) throw invalid('expected_run_version', 'Input should be a valid integer', 'int_type');
      if (expected !== undefined && expected < current) {
        throw new HttpError(409, { detail: { message: 'Someone already reran this project.', code: 'stale' } });
      }
      const setup = setupOf(workspaceOf(ownerRecord), target);
      if (!setup.can_rerun) throw new HttpError(409, { detail: 'This job cannot be rerun.' });
      let reason = savedSetup(target).reason_detail;
      if (target.job_type === 'abstract_screening' && input.reason_detail !== undefined) {
        if (!REASONS.includes(input.reason_detail)) throw invalid('reason_detail', "Input should be 'short', 'included' or 'all'", 'enum');
        reason = input.reason_detail;
      }
      chargedFor(record, target, spend(record, setup.rerun_credit_cost, { note: 'Rerun' }));
      target[SETUP_FIELDS] = { ...savedSetup(target), ...criteria, reason_detail: reason };
      archiveRun(ownerRecord, target);
      rerunWith(target, criteria, target.job_type === 'abstract_screening' ? papersOf(ownerRecord, target).map(recordOf) : null);
      target.run_version = current + 1;
      target.status = 'pending';
      target.completed_at = null;
      target.updated_at = new Date().toISOString();
      if (target.job_type === 'abstract_screening' && target.group_id) {
        for (const j of workspaceOf(ownerRecord).jobs) if (j.group_id === target.group_id && j.job_type === 'full_text_screening') j.misaligned = true;
      }
      runScreening({ ...ctx, record: ownerRecord, sub: subOf(ctx, ownerRecord) }, target);
      return [200, { job_id: target.id, status: 'pending', run_version: target.run_version }];
    },
  ],
];

function pushFor(ctx, body) {
  if (body === null || typeof body !== 'object' || typeof body.job_id !== 'string') throw new HttpError(400, { detail: 'name a job_id' });
  const sub = typeof body.sub === 'string' ? body.sub : ctx.defaultSub;
  const target = workspaceOf(ctx.state.of(sub)).jobs.find((j) => j.id === body.job_id);
  if (!target) throw new HttpError(404, { detail: 'no such job' });
  return { sub, target };
}

/** Test controls: `advance` moves a job one state on (pending → running → complete) with its frame. */
export const screeningControls = {
  'POST /__control/screening/advance': ({ ctx, body }) => {
    const { sub, target } = pushFor(ctx, body);
    const run = { state: ctx.state, live: ctx.live, sub, record: ctx.state.of(sub) };
    const counts = target.abstract_screening_job ?? target.full_text_screening_job ?? {};
    const total = counts.total_papers ?? counts.total_pdfs ?? 0;
    if (target.status === 'pending') {
      startRunning(run, target, Number.isInteger(body.processed) ? body.processed : 0);
      const processed = counts.processed_papers ?? counts.processed_pdfs ?? 0;
      return { status: target.status, processed, total };
    }
    if (target.status === 'running') {
      finish(run, target);
      const after = target.abstract_screening_job ?? target.full_text_screening_job ?? {};
      return { status: target.status, processed: after.processed_papers ?? after.processed_pdfs ?? 0, total: after.total_papers ?? after.total_pdfs ?? 0 };
    }
    throw new HttpError(409, { detail: `the job is ${target.status}` });
  },
};
