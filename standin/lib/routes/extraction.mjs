// Data extraction: starts from a finished full-text screening or from uploads, the state with
// its form, report criteria, pilot and run, and document details. Each job keeps its stage and
// form hash, moves on by itself (or on test controls when paced by hand), sends the live frames
// the page listens for, and charges 4 credits a page with the 50-credit minimum per job.
// What the page only shows, this refuses too, so a page bug cannot slip past the tests.
import { createHash, randomUUID } from 'node:crypto';

import { HttpError } from '../http.mjs';
import { spend } from '../records/credits.mjs';
import { invalid, notFound, objectBody } from './helpers.mjs';
import { FIXTURE_DOCUMENT_ID, FIXTURE_JOB_ID, realPaperDetail, realPaperDocument } from './extraction_fixture.mjs';
import { confirmedDocument, storedDocument } from './new-screening.mjs';
import { pdfSentences } from '../pdf-text.mjs';
import { DEFAULT_EXTRACTION_MAX_PAGES, fullTextDocuments, setFullTextDocuments } from './run_log.mjs';
import { SEEDED, addJob, workspaceOf } from './workspace.mjs';
import { projectLink, tell } from '../work/inbox.mjs';

const MAX_PAPERS = 80;
const MAX_TABLES = 3;
const MAX_COLUMNS = 8;
const MAX_FORM_DRAFTS = 3;
const PILOT_SIZE = 5;
const BRIEF_MIN = 20;
const KEY = /^[a-z0-9_]+$/;
const RUNNING = ['pilot_running', 'extracting', 'reporting', 'rehighlighting'];
// Auto pace: how long each step takes when no test drives the job by hand.
const PACE = { draftMs: 1500, paperMs: 700, reportMs: 1200 };

const iso = (ms) => new Date(ms).toISOString();

/** 4 credits a page; nothing for a missing or empty count. */
export function creditsForPages(pages) {
  return Number.isInteger(pages) && pages >= 1 ? 4 * pages : 0;
}

/** Work under 50 credits is charged as 50, less what this job was charged before. */
export function chargedCredits(work, already = 0) {
  return work <= 0 ? 0 : Math.max(work, 50 - Math.max(0, already));
}

const stores = new WeakMap();

function storeOf(record) {
  let store = stores.get(record);
  if (!store) {
    store = { extractions: new Map(), manual: false, timers: new Set() };
    stores.set(record, store);
  }
  return store;
}

// ---- Full-text results the dialog reads ----

const STUDIES = [
  ['Okafor', 2019, 'Switching from originator to biosimilar etanercept in rheumatoid arthritis'],
  ['Lindqvist', 2020, 'Nocebo effects after a non-medical switch to biosimilar infliximab'],
  ['Haddad', 2021, 'Retention of adalimumab biosimilars in spondyloarthritis: a registry study'],
  ['Moreau', 2018, 'Open-label switching in psoriatic arthritis: one-year follow-up'],
  ['Tanaka', 2022, 'Patient-reported reasons for switching back to the originator'],
  ['Brennan', 2020, 'A randomised switching study of biosimilar rituximab'],
  ['Castillo', 2021, 'Real-world persistence after mandatory biosimilar transition'],
  ['Nguyen', 2019, 'Cost and outcome of a managed switching programme'],
];

function studyOf(i) {
  const [author, year, title] = STUDIES[i % STUDIES.length];
  const round = Math.floor(i / STUDIES.length);
  return { author, year: year + (round % 4), title: round === 0 ? title : `${title} (cohort ${round + 1})` };
}

/** The full-text documents of a screening: the full-text results' own (a test control may set them). */
export function fullTextDocumentsOf(_record, job) {
  return fullTextDocuments(job);
}

/** The account's page limit for one extraction, which the full-text results also report; 0 acts as none. */
export function maxPagesOf(record) {
  return workspaceOf(record).extractionMaxPages ?? DEFAULT_EXTRACTION_MAX_PAGES;
}

// ---- Jobs and access ----

const roleOf = (j) => j.access ?? (j._scope === 'mine' ? 'owner' : 'viewer');
const canEdit = (j) => ['owner', 'editor'].includes(roleOf(j));
const publicJob = ({ _scope, ...fields }) => fields;

function findJob(record, id) {
  const found = workspaceOf(record).jobs.find((j) => j.id === id);
  if (!found) throw notFound('Job');
  return found;
}

function forbid() {
  return new HttpError(403, { detail: 'Only the owner or an editor of this project can change it.' });
}

function conflict(message, code) {
  return new HttpError(409, { detail: code ? { code, message } : message });
}

function refuse(message) {
  return new HttpError(422, { detail: message });
}


// ---- Forms ----

const hashOf = (form) => createHash('sha256').update(JSON.stringify(form)).digest('hex').slice(0, 16);

function keyOf(name) {
  const key = name.toLowerCase().replace(/[^a-z0-9]+/g, '_').replace(/^_+|_+$/g, '').slice(0, 60).replace(/_+$/, '');
  return /^[0-9]/.test(key) ? `n_${key}`.slice(0, 60).replace(/_+$/, '') : key;
}

/** A form drafted from the brief: one field per phrase of it, plus the study label. */
function draftForm(ext, notes) {
  const phrases = (ext.brief || 'study design, number of patients, outcome')
    .split(/,|;|\band\b|\./)
    .map((p) => p.trim())
    .filter((p) => keyOf(p) !== '')
    .slice(0, 10);
  const fields = [
    { field: 'study_label', description: 'First author and year of publication.', judgement: 'Use the first listed author.' },
    ...phrases.map((p) => ({
      field: keyOf(p),
      description: `${p.charAt(0).toUpperCase()}${p.slice(1)} as the paper reports it.`,
      judgement: 'Write "not reported" when the paper is silent; never infer.',
    })),
  ].filter((f, i, all) => all.findIndex((g) => g.field === f.field) === i);
  if (notes) fields.push({ field: 'reviewer_notes', description: notes, judgement: '' });
  const keys = fields.map((f) => f.field);
  return {
    review_title: ext.title,
    review_question: ext.question,
    unit_of_analysis: 'One study (the primary publication of each trial or cohort).',
    protocol: 'Read the methods and results sections first. Quote the sentence each value comes from, verbatim. Prefer numbers from tables over the abstract.',
    fields,
    tables: [
      { title: 'Table 1. Study characteristics', caption: 'Design and population of the included studies.', columns: [{ header: 'Study', fields: ['study_label'] }, { header: 'Details', fields: keys.slice(1, 3) }] },
      { title: 'Table 2. Outcomes', caption: '', columns: [{ header: 'Study', fields: ['study_label'] }, { header: 'Outcomes', fields: keys.slice(3, 4) }] },
    ],
    figure: null,
    study_label_field: 'study_label',
    style_hints: { tone: 'neutral' },
  };
}

/** What is wrong with a form, as texts; empty when it may be stored. */
export function formProblems(form) {
  const problems = [];
  const fields = Array.isArray(form.fields) ? form.fields : null;
  const tables = Array.isArray(form.tables) ? form.tables : null;
  if (!fields) problems.push('The form needs a list of fields.');
  if (!tables) problems.push('The form needs a list of tables.');
  if (!fields || !tables) return problems;
  const keys = new Set();
  fields.forEach((f, i) => {
    const key = typeof f?.field === 'string' ? f.field : '';
    if (!KEY.test(key)) problems.push(`Field ${i + 1} ("${key}") must use only lower-case letters, digits and "_".`);
    else if (keys.has(key)) problems.push(`Field ${i + 1} repeats the key "${key}".`);
    keys.add(key);
  });
  if (tables.length === 0 || tables.length > MAX_TABLES) problems.push(`A form has 1 to ${MAX_TABLES} tables.`);
  tables.forEach((t, ti) => {
    const columns = Array.isArray(t?.columns) ? t.columns : [];
    if (columns.length === 0 || columns.length > MAX_COLUMNS) problems.push(`Table ${ti + 1} needs 1 to ${MAX_COLUMNS} columns.`);
    columns.forEach((c, ci) => {
      for (const key of Array.isArray(c?.fields) ? c.fields : []) {
        if (!keys.has(key)) problems.push(`Table ${ti + 1}, column ${ci + 1} ("${c.header ?? ''}") shows "${key}", which names no field.`);
      }
    });
  });
  const label = form.study_label_field;
  if (typeof label === 'string' && label !== '' && !keys.has(label)) problems.push(`The study label field "${label}" names no field.`);
  return problems;
}

// ---- Extraction records ----

function newExtraction(job, fields) {
  return {
    id: job.id,
    job,
    title: fields.title,
    question: fields.question ?? '',
    brief: fields.brief ?? '',
    stage: 'form_drafting',
    form_status: 'drafting',
    form_error: null,
    form: null,
    form_hash: null,
    form_drafts: 1,
    draftNotes: null,
    documents: fields.documents,
    credits_charged: 0,
    pilot_floor_applied: undefined,
    report_criteria_text: null,
    report_criteria_approved: false,
    report_criteria_origin: null,
    sourceCriteria: fields.sourceCriteria ?? null,
    source: fields.source ?? null,
    report: null,
    details: new Map(),
    queue: [],
    // The uploaded PDFs' bytes by paper, and the sentences read from them.
    pdfs: fields.pdfs ?? new Map(),
    sentences: new Map(),
  };
}

function extractionDocument(doc, i) {
  return {
    id: doc.id,
    paper_id: `paper-${i + 1}`,
    title: doc.title,
    study_key: doc.study_key,
    n_pages: doc.n_pages ?? null,
    pdf_available: doc.pdf_available !== false,
    is_pilot: false,
    status: 'pending',
    error_message: null,
    stale: false,
    hash: null,
  };
}

// Words of a field's key that tell which sentence of a paper speaks of it.
const fieldWords = (key) => key.split('_').filter((w) => w.length > 3 && !['number', 'main', 'months', 'with'].includes(w));
const NUMERIC_FIELD = /(^|_)(number|count|age|size|months|years|dose|rate|n)(_|$)/;

/** A value read from a sentence: its first number for a numeric field, else its first words. */
function valueFrom(field, sentence) {
  const number = NUMERIC_FIELD.test(field) ? /\d+(?:[.,]\d+)?/.exec(sentence)?.[0] : null;
  if (number) return number;
  const words = sentence.replace(/[.!?]$/, '').split(/\s+/);
  return words.length > 12 ? `${words.slice(0, 12).join(' ')}…` : words.join(' ');
}

/**
 * What the service read from one paper: from the uploaded PDF's own sentences where it has
 * readable text (each value and quote taken from a sentence of the page, boxed where the line
 * stands), else made-up values that name the paper.
 */
function detailFor(ext, doc, index) {
  const sentences = sentencesOf(ext, doc);
  const fields = {};
  const highlights = {};
  for (const [i, f] of (ext.form?.fields ?? []).entries()) {
    if (sentences.length > 0) {
      const words = fieldWords(f.field);
      const about = sentences.find((x) => words.some((w) => x.text.toLowerCase().includes(w.replace(/s$/, ''))));
      const sentence = f.field === 'study_label' ? sentences[0] : (about ?? sentences[(i + index) % sentences.length]);
      // As the service sometimes does, the first paper's second value quotes its sentence
      // reworded, so the check against the paper cannot find it.
      const unverified = index === 0 && i === 1;
      const said = sentence.text.split(' ');
      fields[f.field] = {
        value: f.field === 'study_label' ? doc.study_key : valueFrom(f.field, sentence.text),
        quote: unverified && said.length > 2 ? [...said.slice(1), said[0].toLowerCase()].join(' ') : sentence.text,
        page: sentence.page,
        source_type: 'text',
        quote_in_paper: !unverified,
        figure_id: null,
      };
      // A box is drawn only where the line's place on the page was read.
      highlights[f.field] = sentence.rect ? { status: 'ok', page: sentence.page, rects: [sentence.rect], weak: unverified } : { status: 'page', page: sentence.page };
      continue;
    }
    const unverified = index === 0 && i === 1;
    fields[f.field] = {
      value: f.field === 'study_label' ? doc.study_key : `Value ${i + 1} of ${doc.study_key}`,
      quote: f.field === 'study_label' ? `${doc.study_key}. ${doc.title}.` : `The ${f.field.replace(/_/g, ' ')} was reported in the results section of ${doc.title}.`,
      page: 1 + (i % Math.max(1, doc.n_pages ?? 1)),
      source_type: i === 2 ? 'derived' : '',
      quote_in_paper: !unverified,
      figure_id: null,
    };
    highlights[f.field] = { status: 'ok', page: 1, rects: [[72, 700 - i * 20, 400, 712 - i * 20]], weak: unverified };
  }
  return { fields, highlights };
}

/** The readable sentences of a paper's uploaded PDF (read once), boxes only for plain sizes. */
function sentencesOf(ext, doc) {
  if (!ext.sentences.has(doc.id)) {
    const bytes = ext.pdfs.get(doc.id) ?? null;
    const read = bytes ? pdfSentences(bytes) : [];
    ext.sentences.set(doc.id, read.map((x) => ({ ...x, rect: x.rect[3] - x.rect[1] >= 4 ? x.rect.map((n) => Math.round(n * 10) / 10) : null })));
  }
  return ext.sentences.get(doc.id);
}

/** The bytes the user uploaded for a paper of an extraction, or null (not theirs, or not kept). */
export function uploadedPdfOf(record, id, docId) {
  const ext = storeOf(record).extractions.get(id);
  return ext?.pdfs.get(docId) ?? null;
}

/** A paper's name: its file's name without the extension. */
const paperName = (filename) => String(filename ?? '').replace(/\.pdf$/i, '').trim() || 'Untitled PDF';

/** Papers named by their files, one name each. */
function namedPapers(list) {
  const seen = new Map();
  return list.map((d) => {
    const name = paperName(d.filename);
    const n = (seen.get(name) ?? 0) + 1;
    seen.set(name, n);
    return { id: d.id, title: name, study_key: n > 1 ? `${name} (${n})` : name, n_pages: d.pages, pdf_available: d.pdf_available !== false };
  });
}

/** The uploaded bytes of each paper that the storage stand-in keeps. */
function uploadedPdfs(record, docs) {
  return new Map(docs.map((d) => [d.id, storedDocument(record, d.id)?.stored?.bytes ?? null]));
}

function counts(ext) {
  const done = ext.documents.filter((d) => d.status === 'complete' || d.status === 'failed').length;
  Object.assign(ext.job.data_extraction_job, {
    review_title: ext.form?.review_title || ext.title,
    stage: ext.stage,
    processed_documents: done,
    total_documents: ext.documents.length,
    pilot_total: ext.documents.filter((d) => d.is_pilot).length,
  });
  ext.job.updated_at = iso(Date.now());
}

function toRunWork(ext) {
  return ext.documents.filter((d) => !(d.status === 'complete' && d.hash === ext.form_hash)).reduce((sum, d) => sum + creditsForPages(d.n_pages), 0);
}

// Boxed values of the finished papers; the report's own audit carries the citation counts.
function evidenceStats(ext) {
  let located = 0;
  let attempted = 0;
  for (const detail of ext.details.values()) {
    for (const key of Object.keys(detail.fields)) {
      attempted += 1;
      if (detail.highlights[key]?.rects?.length) located += 1;
    }
  }
  return { located, attempted, cite_spans: 0, cite_ok: 0, cite_general: 0, cite_flagged: 0 };
}

function stateOf(ext) {
  const work = toRunWork(ext);
  const toRun = chargedCredits(work, ext.credits_charged);
  return {
    job: { ...publicJob(ext.job), access: roleOf(ext.job) },
    stage: ext.stage,
    form_status: ext.form_status,
    form_error: ext.form_error,
    form: ext.form,
    form_hash: ext.form_hash,
    form_drafts: ext.form_drafts,
    max_form_drafts: MAX_FORM_DRAFTS,
    figures_enabled: true,
    can_edit: canEdit(ext.job),
    documents: ext.documents.map(({ hash, ...d }) => ({ ...d, stale: d.status === 'complete' && hash !== null && hash !== ext.form_hash })),
    pilot_size: PILOT_SIZE,
    credits_charged: ext.credits_charged,
    ...(ext.pilot_floor_applied === undefined ? {} : { pilot_floor_applied: ext.pilot_floor_applied }),
    credits_to_run: toRun,
    floor_applied: toRun > work,
    report_criteria_text: ext.report_criteria_text,
    report_criteria_approved: ext.report_criteria_approved,
    report_criteria_origin: ext.report_criteria_origin,
    source: ext.source,
    report: ext.report,
    evidence_stats: evidenceStats(ext),
  };
}

// ---- Moving a job on ----

function push(ctx, ext, type, data) {
  ctx.live.push({ type, data: { job_id: ext.id, ...data }, sub: ctx.sub });
}

/** One step of the job's current work; false when there is nothing left to do. */
function step(ctx, ext, outcome = 'ok') {
  if (ext.stage === 'form_drafting') {
    if (outcome === 'fail') {
      ext.form_status = 'draft_failed';
      ext.form_error = 'The brief did not name anything to extract. Add a few concrete fields.';
      ext.stage = ext.form ? 'form_ready' : 'form_drafting';
      if (!ext.form) ext.stage = 'form_failed';
      counts(ext);
      push(ctx, ext, 'extraction_form_failed', {});
      return false;
    }
    ext.form = draftForm(ext, ext.draftNotes);
    ext.form_hash = hashOf(ext.form);
    ext.form_status = 'ready';
    ext.stage = 'form_ready';
    if (ext.sourceCriteria !== null && ext.report_criteria_origin === null) {
      ext.report_criteria_text = ext.sourceCriteria;
      ext.report_criteria_origin = 'screening';
    }
    counts(ext);
    push(ctx, ext, 'extraction_form_ready', {});
    return false;
  }
  if (ext.stage === 'pilot_running' || ext.stage === 'extracting') {
    const next = ext.queue.shift();
    if (next) {
      const doc = ext.documents.find((d) => d.id === next);
      const index = ext.documents.indexOf(doc);
      if (outcome === 'fail') {
        doc.status = 'failed';
        doc.error_message = 'The PDF text could not be read.';
      } else {
        doc.status = 'complete';
        doc.error_message = null;
        ext.details.set(doc.id, detailFor(ext, doc, index));
      }
      doc.hash = ext.form_hash;
      counts(ext);
      const set = ext.stage === 'pilot_running' ? ext.documents.filter((d) => d.is_pilot) : ext.documents;
      const done = set.filter((d) => d.status === 'complete' || d.status === 'failed').length;
      push(ctx, ext, 'progress', { processed: done, total: set.length });
      if (ext.queue.length > 0) return true;
    }
    if (ext.stage === 'pilot_running') {
      ext.stage = 'pilot_ready';
      counts(ext);
      push(ctx, ext, 'extraction_pilot_ready', {});
      return false;
    }
    ext.stage = 'reporting';
    counts(ext);
    push(ctx, ext, 'progress', { processed: ext.documents.length, total: ext.documents.length });
    return true;
  }
  if (ext.stage === 'reporting') {
    ext.stage = 'complete';
    ext.job.status = 'complete';
    ext.job.completed_at = iso(Date.now());
    ext.job.run_version = (ext.report?.run_version ?? 0) + 1;
    ext.report = { run_version: ext.job.run_version, generated_at: ext.job.completed_at };
    counts(ext);
    push(ctx, ext, 'job_complete', { kind: 'extraction', review_title: ext.form?.review_title || ext.title });
    tell(ctx.record, ctx.live, ctx.sub, {
      kind: 'job_complete',
      title: `Data extraction finished: ${ext.form?.review_title || ext.title}`,
      body: `Values were extracted from ${ext.job.data_extraction_job?.total_documents ?? 0} papers; the report is ready.`,
      link: projectLink(ext.id, 'extraction'),
      job_id: ext.id,
    });
    return false;
  }
  return false;
}

/** Runs the job's work on its own unless a test paces it by hand. */
function schedule(ctx, ext) {
  const store = storeOf(ctx.record);
  if (store.manual) return;
  const wait = ext.stage === 'form_drafting' ? PACE.draftMs : ext.stage === 'reporting' ? PACE.reportMs : PACE.paperMs;
  const timer = setTimeout(() => {
    store.timers.delete(timer);
    if (store.extractions.get(ext.id) !== ext) return;
    if (step(ctx, ext)) schedule(ctx, ext);
  }, wait);
  timer.unref?.();
  store.timers.add(timer);
}

// ---- Seeded extractions of the workspace list ----

function seededExtraction(record, job) {
  const x = job.data_extraction_job ?? {};
  const total = x.total_documents ?? 0;
  const documents = Array.from({ length: total }, (_, i) => {
    const s = studyOf(i);
    const real = job.id === FIXTURE_JOB_ID && i === 0 ? realPaperDocument : null;
    return extractionDocument({ id: `${job.id.slice(0, 24)}${String(i + 101).padStart(12, '0')}`, title: s.title, study_key: `${s.author} ${s.year}`, n_pages: 8 + (i % 9), ...real }, i);
  });
  const ext = newExtraction(job, { title: x.review_title ?? 'Data extraction', brief: 'study design, country, number of patients, follow-up in months and the main outcome', documents });
  ext.form = draftForm(ext, null);
  ext.form_hash = hashOf(ext.form);
  ext.form_status = 'ready';
  ext.stage = x.stage === 'form_drafting' ? 'form_drafting' : x.stage ?? 'form_ready';
  if (job.source_job_id) {
    ext.source = { job_id: job.source_job_id, review_title: x.review_title ?? null, misaligned: false };
    ext.report_criteria_origin = 'screening';
    ext.report_criteria_text = 'Studies of adults that report the outcome of interest, in any setting. Excluded: case reports and animal studies.';
    ext.report_criteria_approved = ext.stage !== 'form_ready';
  }
  const done = x.processed_documents ?? 0;
  documents.forEach((d, i) => {
    if (i < done || ext.stage === 'complete') {
      d.status = 'complete';
      d.hash = ext.form_hash;
      d.is_pilot = i < (x.pilot_total ?? 0);
      ext.details.set(d.id, d.id === FIXTURE_DOCUMENT_ID ? realPaperDetail() : detailFor(ext, d, i));
    }
  });
  if (ext.stage === 'complete') ext.report = { run_version: 1, generated_at: job.completed_at ?? iso(Date.now()) };
  if (ext.stage !== 'form_ready') ext.credits_charged = chargedCredits(documents.reduce((s, d) => s + creditsForPages(d.n_pages), 0));
  return ext;
}

export function extractionOf(record, id) {
  const store = storeOf(record);
  let ext = store.extractions.get(id);
  if (!ext) {
    const job = workspaceOf(record).jobs.find((j) => j.id === id && j.job_type === 'data_extraction');
    if (!job) throw notFound('Extraction');
    ext = seededExtraction(record, job);
    store.extractions.set(id, ext);
  }
  ext.job = workspaceOf(record).jobs.find((j) => j.id === id) ?? ext.job;
  return ext;
}

function editable(ext) {
  if (!canEdit(ext.job)) throw forbid();
}

function idList(body, field, { required }) {
  const value = body[field];
  if (value === undefined && !required) return undefined;
  if (!Array.isArray(value) || value.some((v) => typeof v !== 'string' || v === '')) throw invalid(field, 'Input should be a list of document ids', 'list_type');
  if (new Set(value).size !== value.length) throw invalid(field, 'Each document may be listed once', 'unique');
  return value;
}

function holdLimits(docs, maxPages) {
  if (docs.length === 0) throw refuse('Pick at least one paper to extract.');
  if (docs.length > MAX_PAPERS) throw refuse(`${docs.length} papers are more than the ${MAX_PAPERS} one extraction can take. Pick at most ${MAX_PAPERS}.`);
  const pages = docs.reduce((s, d) => s + (d.n_pages ?? 0), 0);
  if (pages > maxPages) throw refuse(`These papers have ${pages.toLocaleString('en-US')} pages, over the ${maxPages.toLocaleString('en-US')}-page limit for one extraction.`);
}

function start(ctx, ext) {
  storeOf(ctx.record).extractions.set(ext.id, ext);
  counts(ext);
  schedule(ctx, ext);
  return [200, { job_id: ext.id, status: 'pending' }];
}

function textOf(body, field, { required, max = 4000 }) {
  const value = body[field];
  if (value === undefined || value === null) {
    if (required) throw invalid(field, 'Field required', 'missing');
    return '';
  }
  if (typeof value !== 'string') throw invalid(field, 'Input should be a valid string', 'string_type');
  if (value.length > max) throw invalid(field, `String should have at most ${max} characters`, 'string_too_long');
  return value.trim();
}

export const EXTRACTION_ROUTES = [
  [
    'POST',
    'jobs/:id/extraction',
    (ctx) => {
      const { record, params } = ctx;
      const body = objectBody(ctx.body ?? {});
      const source = findJob(record, params.id);
      if (source.job_type !== 'full_text_screening' || source.status !== 'complete') throw conflict('Only a finished full-text screening can be extracted.');
      if (!canEdit(source)) throw new HttpError(403, { detail: 'Only the owner and editors can start data extraction from this project.' });
      const store = storeOf(record);
      const included = fullTextDocumentsOf(record, source).filter((d) => d.decision === 'include' && d.pdf_available);
      const ids = idList(body, 'document_ids', { required: false });
      const picked = ids === undefined ? included : ids.map((id) => included.find((d) => d.id === id) ?? null);
      if (picked.some((d) => d === null)) throw refuse('Some of these papers are not included PDFs of this screening.');
      const docs = namedPapers(picked.map((d) => ({ id: d.id, filename: d.original_filename, pages: d.n_pages, pdf_available: d.pdf_available })));
      holdLimits(docs, maxPagesOf(record) > 0 ? maxPagesOf(record) : DEFAULT_EXTRACTION_MAX_PAGES);
      const title = source.full_text_screening_job?.review_title ?? 'Data extraction';
      const job = addJob(record, {
        id: randomUUID(), job_type: 'data_extraction', status: 'running', source_job_id: source.id, group_id: source.group_id, contains_phi: source.contains_phi,
        data_extraction_job: { review_title: title, stage: 'form_drafting', processed_documents: 0, total_documents: docs.length, pilot_total: 0 },
      });
      const ext = newExtraction(job, {
        title, documents: docs.map(extractionDocument), pdfs: uploadedPdfs(record, docs), brief: 'study design, country, number of patients, follow-up and the main outcome',
        source: { job_id: source.id, review_title: title, misaligned: source.misaligned === true },
        sourceCriteria: 'Included: studies of adults switched between a reference biologic and its biosimilar that report retention or switching back. Excluded: single case reports, reviews and studies without follow-up.',
      });
      return start(ctx, ext);
    },
  ],
  [
    'POST',
    'extraction',
    (ctx) => {
      const { record } = ctx;
      const body = objectBody(ctx.body);
      const ids = idList(body, 'document_ids', { required: true });
      const title = textOf(body, 'review_title', { required: true, max: 300 });
      const question = textOf(body, 'research_question', { required: false, max: 2000 });
      const brief = textOf(body, 'brief', { required: true });
      if (title === '') throw invalid('review_title', 'Field required', 'missing');
      if (brief.length < BRIEF_MIN) throw invalid('brief', `String should have at least ${BRIEF_MIN} characters`, 'string_too_short');
      if (body.contains_phi !== undefined && typeof body.contains_phi !== 'boolean') throw invalid('contains_phi', 'Input should be a valid boolean', 'bool_type');
      const uploads = ids.map((id) => confirmedDocument(record, id));
      if (uploads.some((d) => d === null)) throw refuse('Some of these PDFs were not uploaded. Upload them again.');
      const docs = namedPapers(uploads);
      holdLimits(docs, DEFAULT_EXTRACTION_MAX_PAGES);
      const job = addJob(record, {
        id: randomUUID(), job_type: 'data_extraction', status: 'running', contains_phi: body.contains_phi === true,
        data_extraction_job: { review_title: title, stage: 'form_drafting', processed_documents: 0, total_documents: docs.length, pilot_total: 0 },
      });
      const ext = newExtraction(job, { title, question, brief, documents: docs.map(extractionDocument), pdfs: uploadedPdfs(record, docs) });
      ext.created = { contains_phi: body.contains_phi };
      return start(ctx, ext);
    },
  ],
  ['GET', 'extraction/:id', ({ record, params }) => [200, stateOf(extractionOf(record, params.id))]],
  [
    'POST',
    'extraction/:id/form/draft',
    (ctx) => {
      const ext = extractionOf(ctx.record, ctx.params.id);
      const body = objectBody(ctx.body ?? {});
      editable(ext);
      if (ext.stage === 'form_drafting' || ext.form_status === 'drafting' || RUNNING.includes(ext.stage)) throw conflict('The form is being drafted. Try again in a moment.');
      const failed = ext.form_status === 'draft_failed';
      if (!failed && ext.form_drafts >= MAX_FORM_DRAFTS) throw new HttpError(429, { detail: 'No redrafts are left for this form.' });
      if (body.notes !== null && body.notes !== undefined && typeof body.notes !== 'string') throw invalid('notes', 'Input should be a valid string', 'string_type');
      if (!failed) ext.form_drafts += 1;
      ext.draftNotes = typeof body.notes === 'string' && body.notes.trim() !== '' ? body.notes.trim() : null;
      ext.stage = 'form_drafting';
      ext.form_status = 'drafting';
      ext.form_error = null;
      counts(ext);
      schedule(ctx, ext);
      return [200, { status: 'drafting' }];
    },
  ],
  [
    'PUT',
    'extraction/:id/form',
    (ctx) => {
      const ext = extractionOf(ctx.record, ctx.params.id);
      const form = objectBody(ctx.body);
      editable(ext);
      if (ext.form_status === 'drafting' || ext.stage === 'form_drafting') throw conflict('The form is being drafted. Try again in a moment.');
      if (RUNNING.includes(ext.stage)) throw conflict('The form is locked while papers are being extracted.');
      const problems = formProblems(form);
      if (problems.length > 0) throw new HttpError(422, { detail: { code: 'invalid_form', message: 'The form is not valid.', problems } });
      const hash = hashOf(form);
      if (hash !== ext.form_hash) {
        ext.form = structuredClone(form);
        ext.form_hash = hash;
        ext.form_status = 'ready';
      }
      counts(ext);
      return [200, { form: ext.form, form_hash: ext.form_hash }];
    },
  ],
  [
    'PUT',
    'extraction/:id/report_criteria',
    (ctx) => {
      const ext = extractionOf(ctx.record, ctx.params.id);
      const body = objectBody(ctx.body);
      editable(ext);
      if (RUNNING.includes(ext.stage)) throw conflict('The report criteria are locked while papers are being extracted.');
      if (!('text' in body) || (body.text !== null && typeof body.text !== 'string')) throw invalid('text', 'Input should be a valid string or null', 'string_type');
      const text = typeof body.text === 'string' ? body.text.trim() : '';
      ext.report_criteria_text = text === '' ? null : text;
      ext.report_criteria_approved = true;
      return [200, { report_criteria_text: ext.report_criteria_text, report_criteria_approved: true }];
    },
  ],
  [
    'POST',
    'extraction/:id/pilot',
    (ctx) => {
      const ext = extractionOf(ctx.record, ctx.params.id);
      const body = objectBody(ctx.body);
      editable(ext);
      if (RUNNING.includes(ext.stage) || ext.stage === 'form_drafting') throw conflict('This extraction is already running.');
      if (!ext.form_hash) throw conflict('Save the form before the pilot.');
      const ids = idList(body, 'document_ids', { required: true });
      if (ids.length === 0 || ids.length > PILOT_SIZE) throw refuse(`A pilot takes 1 to ${PILOT_SIZE} papers.`);
      const docs = ids.map((id) => ext.documents.find((d) => d.id === id) ?? null);
      if (docs.some((d) => d === null)) throw refuse('Some of these papers are not part of this extraction.');
      const work = docs.reduce((s, d) => s + creditsForPages(d.n_pages), 0);
      const price = chargedCredits(work, ext.credits_charged);
      spend(ctx.record, price, { job_id: ext.job.id, note: 'Data extraction' });
      ext.credits_charged += price;
      ext.pilot_floor_applied = price > work;
      for (const d of ext.documents) d.is_pilot = ids.includes(d.id);
      for (const d of docs) d.status = 'queued';
      ext.queue = [...ids];
      ext.stage = 'pilot_running';
      counts(ext);
      schedule(ctx, ext);
      return [200, { status: 'pilot_running', credits_charged: price }];
    },
  ],
  [
    'POST',
    'extraction/:id/run',
    (ctx) => {
      const ext = extractionOf(ctx.record, ctx.params.id);
      const body = objectBody(ctx.body);
      editable(ext);
      if (RUNNING.includes(ext.stage) || ext.stage === 'complete') throw conflict('This extraction is already running.');
      if (!ext.report_criteria_approved) throw conflict('Approve the report criteria first.', 'criteria_unapproved');
      if (!ext.form_hash || body.expected_form_hash !== ext.form_hash) throw conflict('The form changed since this page loaded. Reload and try again.', 'form_changed');
      const work = toRunWork(ext);
      const price = chargedCredits(work, ext.credits_charged);
      spend(ctx.record, price, { job_id: ext.job.id, note: 'Data extraction' });
      ext.credits_charged += price;
      ext.queue = ext.documents.filter((d) => !(d.status === 'complete' && d.hash === ext.form_hash)).map((d) => d.id);
      for (const d of ext.documents) if (ext.queue.includes(d.id)) d.status = 'queued';
      ext.stage = 'extracting';
      ext.job.status = 'running';
      counts(ext);
      schedule(ctx, ext);
      return [200, { status: 'extracting', credits_charged: price }];
    },
  ],
  [
    'GET',
    'extraction/:id/documents/:doc',
    ({ record, params }) => {
      const ext = extractionOf(record, params.id);
      const detail = ext.details.get(params.doc);
      if (!ext.documents.some((d) => d.id === params.doc)) throw notFound('Document');
      return [200, detail ?? { fields: {}, highlights: {} }];
    },
  ],
];

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function controlTarget(ctx, body) {
  if (!isObject(body) || typeof body.job_id !== 'string') throw new HttpError(400, { detail: 'name a job_id' });
  const sub = typeof body.sub === 'string' ? body.sub : ctx.defaultSub;
  const record = ctx.state.of(sub);
  return { sub, record, ext: extractionOf(record, body.job_id) };
}

/** Holds the user's extractions for the step controls (their timers stop), or lets new ones run. */
export function holdExtractions(record, manual) {
  const store = storeOf(record);
  store.manual = manual;
  if (manual) for (const t of store.timers) clearTimeout(t);
  if (manual) store.timers.clear();
}

/** Test controls: pace by hand, step a job on, change its access, set full-text documents. */
export const extractionControls = {
  'POST /__control/extraction/pace': ({ ctx, body }) => {
    const input = isObject(body) ? body : {};
    const sub = typeof input.sub === 'string' ? input.sub : ctx.defaultSub;
    const store = storeOf(ctx.state.of(sub));
    holdExtractions(ctx.state.of(sub), input.manual === true);
    if (input.max_pages !== undefined) {
      if (input.max_pages !== null && !(Number.isInteger(input.max_pages) && input.max_pages >= 0)) throw new HttpError(400, { detail: 'max_pages must be a whole number or null' });
      workspaceOf(ctx.state.of(sub)).extractionMaxPages = input.max_pages ?? 0;
    }
    return { manual: store.manual, max_pages: maxPagesOf(ctx.state.of(sub)) };
  },

  // One step of the job's work ("fail" fails it): a drafted form, one paper, the report.
  'POST /__control/extraction/advance': ({ ctx, body }) => {
    const { sub, record, ext } = controlTarget(ctx, body);
    const more = step({ ...ctx, sub, record }, ext, body.outcome === 'fail' ? 'fail' : 'ok');
    return { stage: ext.stage, form_status: ext.form_status, form_hash: ext.form_hash, more };
  },

  'POST /__control/extraction/access': ({ ctx, body }) => {
    const { ext } = controlTarget(ctx, body);
    if (!['owner', 'editor', 'commenter', 'viewer'].includes(body.access)) throw new HttpError(400, { detail: 'access must be owner, editor, commenter or viewer' });
    ext.job.access = body.access;
    return { access: body.access };
  },

  // The documents of a full-text screening: a count of included PDFs, or the list itself.
  'POST /__control/extraction/full-text': ({ ctx, body }) => {
    if (!isObject(body) || typeof body.job_id !== 'string') throw new HttpError(400, { detail: 'name a job_id' });
    const sub = typeof body.sub === 'string' ? body.sub : ctx.defaultSub;
    const record = ctx.state.of(sub);
    const job = findJob(record, body.job_id);
    let docs;
    if (Array.isArray(body.documents)) docs = body.documents;
    else if (Number.isInteger(body.included) && body.included >= 0) {
      docs = Array.from({ length: body.included }, (_, i) => {
        const s = studyOf(i);
        return {
          id: randomUUID(), original_filename: `paper-${i + 1}.pdf`, title: s.title, study_key: `${s.author} ${s.year}`,
          n_pages: body.pages ?? 10, decision: 'include', pdf_available: true, screening_status: 'complete',
        };
      });
    } else throw new HttpError(400, { detail: 'give documents or included' });
    setFullTextDocuments(job, docs);
    return { documents: docs.length };
  },
};

export const EXTRACTION_SEEDED = Object.freeze({ fullText: SEEDED.groupFullText, formReady: SEEDED.formReady, extracting: SEEDED.extracting, complete: SEEDED.groupExtraction });
