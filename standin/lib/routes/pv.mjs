// Drug-safety checks: uploads of papers (PDFs and text documents) to the loopback storage, their
// confirmation with the page counts read from the stored PDFs, the standard criteria, label
// availability, and checks that move from queued to complete on test controls, with the live
// frames the service sends. New checks join the user's job list of the workspace module.
import { randomUUID } from 'node:crypto';
import { constants as zlib, inflateSync } from 'node:zlib';

import { HttpError } from '../http.mjs';
import { chargedCredits, refund, spend } from '../records/credits.mjs';
import { invalid, notFound, objectBody } from './helpers.mjs';
import { openUploadSlots, storedDocument } from './new-screening.mjs';
import { addJob, workspaceOf } from './workspace.mjs';
import { patientsPerArticle, setStage, syncListed } from '../records/checks.mjs';
import { finishCheck, runCheck } from '../work/check-run.mjs';

const MAX_FILES = 80;
const MAX_BYTES = 26_214_400;
const MAX_RULES = 10;
const RULE_TEXT_LIMIT = 500;
const RULE_NAME_LIMIT = 80;
const REFERENCE_LIMIT = 20_000;
const STANDARD_LIMIT = 2_000;
const MARKETS = ['EU', 'US', 'UK', 'CA', 'JP', 'AU'];
const STAGES = ['queued', 'fetching', 'screening', 'extracting', 'classifying', 'highlighting', 'complete', 'failed'];
const TEXT_DOCUMENT = /\.(xml|txt|docx|htm|html|md|markdown|rtf)$/i;

const CONTENT_TYPES = {
  pdf: 'application/pdf',
  zip: 'application/zip',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xml: 'application/xml',
  txt: 'text/plain',
  htm: 'text/html',
  html: 'text/html',
  md: 'text/markdown',
  markdown: 'text/markdown',
  rtf: 'application/rtf',
};
const contentType = (filename) => CONTENT_TYPES[String(filename).toLowerCase().split('.').pop()] ?? 'application/octet-stream';
const sourceKind = (filename) => {
  const ext = String(filename).toLowerCase().split('.').pop();
  if (ext === 'htm') return 'html';
  if (ext === 'markdown') return 'md';
  return ext;
};

// A page object of the page tree, not the tree itself ("/Pages").
const PAGE_OBJECT = /\/Type\s*\/Page(?![a-zA-Z])/g;

/**
 * The page count of a PDF file's bytes, or null when they are not a PDF. Counts page objects in
 * the file and inside its compressed object streams (where newer writers put them).
 */
export function countPdfPages(bytes) {
  if (!bytes || bytes.length < 5 || bytes.subarray(0, 5).toString('latin1') !== '%PDF-') return null;
  const text = bytes.toString('latin1');
  let pages = (text.match(PAGE_OBJECT) ?? []).length;
  const stream = />>\s*stream\r?\n/g;
  let m;
  while ((m = stream.exec(text))) {
    const start = m.index + m[0].length;
    const end = text.indexOf('endstream', start);
    if (end < 0) break;
    const head = text.slice(Math.max(0, m.index - 300), m.index);
    if (/\/Type\s*\/ObjStm/.test(head) && /\/FlateDecode/.test(head)) {
      try {
        const inflated = inflateSync(bytes.subarray(start, end), { finishFlush: zlib.Z_SYNC_FLUSH });
        pages += (inflated.toString('latin1').match(PAGE_OBJECT) ?? []).length;
      } catch {
        // A stream that does not inflate holds no pages we can see.
      }
    }
    stream.lastIndex = end;
  }
  return pages > 0 ? pages : null;
}

// ---- Checks, per user ----

const stores = new WeakMap();
function checksOf(record) {
  let store = stores.get(record);
  if (!store) {
    store = new Map();
    stores.set(record, store);
  }
  return store;
}

const nowIso = () => new Date().toISOString();

/** Every check created, across users, oldest first: what tests read back. */
const createdLog = [];

function publicCheck(check) {
  const { _owner, ...fields } = check;
  return fields;
}

/** A check record for a seeded drug-safety project of the job list. */
function fromJobList(record, id) {
  const listed = workspaceOf(record).jobs.find((j) => j.id === id && j.job_type === 'pharmacovigilance');
  if (!listed) return null;
  const pv = listed.pv_job ?? {};
  const n = pv.n_articles ?? 0;
  const perArticle = patientsPerArticle(pv.n_patients ?? 0, Math.min(n, 40));
  return {
    job_id: listed.id,
    title: pv.title ?? null,
    drug: pv.drug ?? null,
    status: listed.status,
    stage: listed.status === 'complete' ? 'complete' : listed.status === 'failed' ? 'failed' : 'extracting',
    error: listed.error_message ?? null,
    access: listed.access ?? (listed._scope === 'mine' ? 'owner' : 'viewer'),
    share_count: listed.share_count ?? 0,
    owner_email: listed.owner_email ?? null,
    owner_name: listed.owner_name ?? null,
    contains_phi: listed.contains_phi === true,
    created_at: listed.created_at,
    n_articles: n,
    n_done: pv.n_done ?? 0,
    n_patients: pv.n_patients ?? 0,
    n_positive: perArticle.filter((k) => k > 0).length,
    monitor_id: pv.monitor_id ?? null,
    settings: { markets: ['EU', 'US'], custom_checks: [{ id: 'rule-pediatric', name: 'Paediatric use', kind: 'question', level: 'patient', text: 'Is the patient under 18?', action: 'review' }], reference: { expected_use: '', expected_reactions: '', use: 'fallback' }, policies: { causality: 'authors_attribute', silence: 'unknown', carrier_blamed: 'not_suspected' }, interest: { standard: 'Children and adolescents under 18.' } },
    articles: Array.from({ length: Math.min(n, 40) }, (_, i) => ({
      id: `${listed.id}-a${i + 1}`,
      status: 'done',
      n_patients: perArticle[i],
      pmid: String(38_000_000 + i * 17),
      doi: null,
      title: `Case report ${i + 1} of ${pv.drug ?? 'the drug'}`,
      source_kind: 'pdf',
      n_pages: 6,
      n_chars: null,
      screen: null,
      reason: null,
    })),
  };
}

export function findCheck(record, id) {
  return checksOf(record).get(id) ?? fromJobList(record, id);
}

/** The ids of every drug-safety check the user holds: created ones and the job list's. */
export function checkIds(record) {
  const listed = workspaceOf(record).jobs.filter((j) => j.job_type === 'pharmacovigilance').map((j) => j.id);
  return [...new Set([...checksOf(record).keys(), ...listed])];
}


// ---- Input checks ----

function uploadFiles(body) {
  objectBody(body);
  if (!Array.isArray(body.files) || body.files.length === 0 || body.files.length > MAX_FILES) {
    throw invalid('files', `List should have 1 to ${MAX_FILES} items`, 'too_long');
  }
  body.files.forEach((f, i) => {
    if (typeof f?.filename !== 'string' || f.filename === '') throw invalid(`files.${i}.filename`, 'Field required', 'missing');
    if (!Number.isInteger(f?.size_bytes) || f.size_bytes < 1 || f.size_bytes > MAX_BYTES) {
      throw invalid(`files.${i}.size_bytes`, `Input should be from 1 to ${MAX_BYTES}`, 'less_than_equal');
    }
  });
  if (body.contains_phi !== undefined && typeof body.contains_phi !== 'boolean') throw invalid('contains_phi', 'Input should be a valid boolean', 'bool_type');
  return body;
}

const isText = (v) => typeof v === 'string';

/** The settings as the service takes them; a 422 names the first field that is not valid. */
export function checkSettings(settings) {
  if (settings === undefined || settings === null) return;
  if (typeof settings !== 'object' || Array.isArray(settings)) throw invalid('settings', 'Input should be a valid dictionary', 'dict_type');
  const { markets, custom_checks: rules = [], reference, interest } = settings;
  if (!Array.isArray(markets) || markets.length === 0) throw invalid('settings.markets', 'Pick at least one market.', 'too_short');
  markets.forEach((m, i) => {
    if (!MARKETS.includes(m)) throw invalid(`settings.markets.${i}`, `Input should be one of ${MARKETS.join(', ')}`, 'enum');
  });
  if (!Array.isArray(rules)) throw invalid('settings.custom_checks', 'Input should be a valid list', 'list_type');
  if (rules.length > MAX_RULES) throw invalid('settings.custom_checks', `List should have at most ${MAX_RULES} items`, 'too_long');
  rules.forEach((r, i) => {
    if (!isText(r?.text) || r.text.trim() === '') throw invalid(`settings.custom_checks.${i}.text`, 'A rule needs its text.', 'missing');
    if (r.text.length > RULE_TEXT_LIMIT) throw invalid(`settings.custom_checks.${i}.text`, `String should have at most ${RULE_TEXT_LIMIT} characters`, 'string_too_long');
    if (r.name !== undefined && (!isText(r.name) || r.name.length > RULE_NAME_LIMIT)) {
      throw invalid(`settings.custom_checks.${i}.name`, `String should have at most ${RULE_NAME_LIMIT} characters`, 'string_too_long');
    }
    if (r.kind !== undefined && !['question', 'field'].includes(r.kind)) throw invalid(`settings.custom_checks.${i}.kind`, "Input should be 'question' or 'field'", 'enum');
    if (r.level !== undefined && !['patient', 'event'].includes(r.level)) throw invalid(`settings.custom_checks.${i}.level`, "Input should be 'patient' or 'event'", 'enum');
    if (r.action !== undefined && !['interest', 'review', 'report_section', 'tag'].includes(r.action)) {
      throw invalid(`settings.custom_checks.${i}.action`, 'Input should be one of the rule actions', 'enum');
    }
  });
  for (const field of ['expected_use', 'expected_reactions']) {
    const value = reference?.[field];
    if (value !== undefined && (!isText(value) || value.length > REFERENCE_LIMIT)) {
      throw invalid(`settings.reference.${field}`, `String should have at most ${REFERENCE_LIMIT} characters`, 'string_too_long');
    }
  }
  const standard = interest?.standard;
  if (standard !== undefined && (!isText(standard) || standard.length > STANDARD_LIMIT)) {
    throw invalid('settings.interest.standard', `String should have at most ${STANDARD_LIMIT} characters`, 'string_too_long');
  }
}

const STANDARD_CRITERIA = {
  groups: [
    {
      group: 'basic_case_elements',
      title: 'Minimum case criteria',
      labels: [
        { label_id: 'identifiable_patient', title: 'Identifiable patient', definition: 'At least one detail such as age, sex, initials or date of birth.', guidance: 'ICH E2D 4.1' },
        { label_id: 'identifiable_reporter', title: 'Identifiable reporter', definition: 'The authors of the article count as reporters.', guidance: 'GVP VI.B.2' },
        { label_id: 'identifiable_target_product', title: 'Suspect drug', definition: 'The drug under review is named as given to the patient.', guidance: null },
        { label_id: 'identifiable_adverse_event', title: 'Adverse event', definition: 'An untoward medical occurrence in the patient.', guidance: null },
      ],
    },
    {
      group: 'seriousness',
      title: 'Seriousness (ICH E2A)',
      labels: [
        { label_id: 'death', title: 'Results in death', definition: null, guidance: null },
        { label_id: 'life_threatening', title: 'Life-threatening', definition: 'The patient was at risk of death at the time of the event.', guidance: null },
        { label_id: 'hospitalization', title: 'Hospitalization', definition: 'Requires or prolongs a stay in hospital.', guidance: null },
        { label_id: 'disability', title: 'Disability or incapacity', definition: null, guidance: null },
        { label_id: 'congenital_anomaly', title: 'Congenital anomaly', definition: null, guidance: null },
        { label_id: 'medically_important', title: 'Medically important', definition: 'Judged serious by medical opinion though none of the above.', guidance: 'Use with care; say why.' },
      ],
    },
    {
      group: 'special_situations',
      title: 'Special situations',
      labels: [
        { label_id: 'pregnancy_exposure', title: 'Exposure in pregnancy', definition: null, guidance: 'Reportable even without an adverse event.' },
        { label_id: 'off_label_use', title: 'Off-label use', definition: 'Use outside the label of the market.', guidance: null },
        { label_id: 'overdose', title: 'Overdose', definition: null, guidance: null },
      ],
    },
  ],
  policies: [
    { key: 'causality', title: 'Is the drug suspected?', options: [{ value: 'authors_attribute', label: 'Follow the authors', effect: '', default: true }, { value: 'reasonable_possibility', label: 'Reasonable possibility', effect: '', default: false }] },
    { key: 'silence', title: '', options: [{ value: 'unknown', label: '', effect: '' }, { value: 'no', label: '', effect: '' }] },
  ],
};

// Drugs whose dated labels the stand-in holds, by market.
const LABELS = { adalimumab: ['EU', 'US'], semaglutide: ['EU', 'US', 'UK'], metformin: ['US'] };



export const PV_ROUTES = [
  [
    'POST',
    'pv/uploads',
    ({ record, body, self, storage }) => {
      const { files, contains_phi } = uploadFiles(body);
      return [200, { uploads: openUploadSlots(record, files, { self, storage }, { contains_phi, keepBytes: true, contentType, feature: 'pv' }) }];
    },
  ],
  [
    'POST',
    'pv/uploads/confirm',
    ({ record, body }) => {
      objectBody(body);
      if (!Array.isArray(body.document_ids) || body.document_ids.length === 0) throw invalid('document_ids', 'List should have at least 1 item', 'too_short');
      const docs = body.document_ids.map((id) => {
        const doc = storedDocument(record, id);
        if (!doc || doc.feature !== 'pv') throw notFound('Document');
        if (!doc.stored) throw new HttpError(409, { detail: `${doc.filename} was never uploaded to storage.` });
        return doc;
      });
      for (const doc of docs) {
        if (!TEXT_DOCUMENT.test(doc.filename)) {
          const pages = countPdfPages(doc.stored.bytes);
          if (pages === null) throw new HttpError(422, { detail: `${doc.filename} is not a readable PDF.` });
          doc.pages = pages;
        } else doc.pages = null;
        doc.confirmed = true;
      }
      return [200, { documents: docs.map((d) => ({ document_id: d.id, filename: d.filename, pages: d.pages, status: 'uploaded' })) }];
    },
  ],
  ['GET', 'pv/criteria/standard', () => [200, STANDARD_CRITERIA]],
  [
    'GET',
    'pv/labels/available',
    ({ url }) => {
      const drug = (url.searchParams.get('drug') ?? '').trim().toLowerCase();
      const markets = LABELS[drug] ?? [];
      return [200, { available: markets.length > 0, markets }];
    },
  ],
  [
    'POST',
    'pv/jobs',
    (ctx) => {
      const { record, body } = ctx;
      objectBody(body);
      if (!isText(body.drug) || body.drug.trim() === '') throw invalid('drug', 'Name the drug.', 'missing');
      if (!Array.isArray(body.document_ids) || body.document_ids.length === 0) throw invalid('document_ids', 'List should have at least 1 item', 'too_short');
      if (body.title !== undefined && body.title !== null && !isText(body.title)) throw invalid('title', 'Input should be a valid string', 'string_type');
      if (body.contains_phi !== undefined && typeof body.contains_phi !== 'boolean') throw invalid('contains_phi', 'Input should be a valid boolean', 'bool_type');
      checkSettings(body.settings);
      const docs = body.document_ids.map((id, i) => {
        const doc = storedDocument(record, id);
        if (!doc || doc.feature !== 'pv' || !doc.confirmed) throw invalid(`document_ids.${i}`, 'This document was not uploaded.', 'value_error');
        return doc;
      });
      const pages = docs.reduce((sum, d) => sum + (d.pages ?? 0), 0);
      if (pages > 1000) throw invalid('document_ids', 'A check holds at most 1000 pages', 'value_error');
      const id = randomUUID();
      // 4 credits a page, as the page prices it, with the 50-credit minimum.
      const charged = spend(record, chargedCredits(pages * 4), { job_id: id, note: `Safety check: ${body.drug.trim()}` });
      const drug = body.drug.trim();
      const title = isText(body.title) && body.title.trim() !== '' ? body.title.trim() : null;
      const settings = body.settings ?? { markets: ['EU', 'US'], custom_checks: [] };
      const check = {
        job_id: id,
        title,
        drug,
        status: 'pending',
        stage: 'queued',
        error: null,
        access: 'owner',
        share_count: 0,
        owner_email: null,
        owner_name: null,
        contains_phi: body.contains_phi === true,
        created_at: nowIso(),
        n_articles: docs.length,
        n_done: 0,
        n_patients: 0,
        n_positive: 0,
        monitor_id: null,
        settings: { ...settings, custom_checks: (settings.custom_checks ?? []).map((r) => ({ ...r, id: r.id ?? randomUUID() })) },
        articles: docs.map((d) => ({
          id: randomUUID(), status: 'pending', n_patients: 0, pmid: null, doi: null, title: d.filename, source_kind: sourceKind(d.filename),
          n_pages: d.pages, n_chars: d.pages === null ? d.size : null, screen: null, reason: null,
        })),
        request: body,
        charged_credits: charged,
      };
      checksOf(record).set(id, check);
      createdLog.push({ job_id: id, request: body, filenames: docs.map((d) => d.filename) });
      addJob(record, {
        id,
        job_type: 'pharmacovigilance',
        status: 'pending',
        contains_phi: check.contains_phi,
        pv_job: { title, drug, monitor_id: null, monitor_name: null, n_done: 0, n_articles: docs.length, n_patients: 0 },
      });
      runCheck(ctx, check);
      return [200, { job_id: id, status: 'pending', charged_credits: charged }];
    },
  ],
  [
    'GET',
    'pv/jobs/:id',
    ({ record, params }) => {
      const check = findCheck(record, params.id);
      if (!check) throw notFound('Check');
      const { request: _request, ...fields } = publicCheck(check);
      return [200, fields];
    },
  ],
];

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function controlCheck(ctx, body) {
  if (!isObject(body) || typeof body.job_id !== 'string') throw new HttpError(400, { detail: 'name a job_id' });
  const sub = typeof body.sub === 'string' ? body.sub : ctx.defaultSub;
  const record = ctx.state.of(sub);
  const check = checksOf(record).get(body.job_id);
  if (!check) throw new HttpError(404, { detail: 'no such check' });
  return { sub, record, check };
}

/** Test controls: move a check through its stages, each with the live frame the service sends. */
export const pvControls = {
  // The requests that created checks (of every user), oldest first, with their files' names.
  'GET /__control/pv/jobs': () => ({ jobs: createdLog }),
  'POST /__control/pv/reset': () => {
    createdLog.length = 0;
    return { ok: true };
  },
  'POST /__control/pv/stage': ({ ctx, body }) => {
    const { sub, record, check } = controlCheck(ctx, body);
    if (!STAGES.includes(body.stage) || body.stage === 'complete' || body.stage === 'failed') {
      throw new HttpError(400, { detail: 'stage must be a running stage; use complete or fail' });
    }
    if (body.n_done !== undefined && (!Number.isInteger(body.n_done) || body.n_done < 0)) throw new HttpError(400, { detail: 'n_done must be a whole number' });
    if (body.n_articles !== undefined && (!Number.isInteger(body.n_articles) || body.n_articles < 0)) throw new HttpError(400, { detail: 'n_articles must be a whole number' });
    if (body.n_articles !== undefined) check.n_articles = body.n_articles;
    setStage(check, body.stage, body.n_done);
    syncListed(record, check);
    return ctx.live.push({ type: 'progress', data: { job_id: check.job_id, processed: check.n_done, total: check.n_articles }, sub });
  },
  'POST /__control/pv/complete': ({ ctx, body }) => {
    const { sub, record, check } = controlCheck(ctx, body);
    return finishCheck({ live: ctx.live, sub, record }, check, Number.isInteger(body.n_patients) ? body.n_patients : undefined);
  },
  'POST /__control/pv/fail': ({ ctx, body }) => {
    const { sub, record, check } = controlCheck(ctx, body);
    check.error = typeof body.error === 'string' ? body.error : null;
    setStage(check, 'failed');
    syncListed(record, check);
    // A check that failed gives its credits back.
    if (refund(record, check.charged_credits ?? 0, { job_id: check.job_id, note: 'Safety check failed' }) > 0) {
      check.charged_credits = 0;
      ctx.live.push({ type: 'credits_changed', data: {}, sub });
    }
    return ctx.live.push({ type: 'job_failed', data: { job_id: check.job_id, reason: check.error }, sub });
  },
};
