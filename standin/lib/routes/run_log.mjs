// A screening's saved runs and their decisions, its discussion (comments, read marks, pinning),
// its flow diagram, its full-text results with their exports, and the ZIPs of its stored PDFs.
// The data of each project is made on first use from the workspace's job record, so every
// seeded project has a history, a discussion and documents that agree with its counts.
import { crc32 } from 'node:zlib';

import { HttpError } from '../http.mjs';
import { intQuery, invalid, notFound, objectBody } from './helpers.mjs';
import { papersOf, runPapers } from './results.mjs';
import { CRITERIA, runHistoryOf, savedRuns } from '../records/run-history.mjs';
import { exclusionReasons } from '../records/exclusion-reasons.mjs';
import { FILE_STEMS, fullTextDocuments, seededDocuments, setFullTextDocuments } from '../records/full-text-documents.mjs';
import { SEEDED, jobFor, workspaceOf } from './workspace.mjs';

const HOUR = 3_600_000;
const iso = (ms) => new Date(ms).toISOString();
const SCREENINGS = new Set(['abstract_screening', 'full_text_screening']);
const COMMENT_LIMIT = 500;
const BODY_LIMIT = 4000;
const ZIP_BUILD_POLLS = 2;

const forbid = (message) => new HttpError(403, { detail: message });
const ownerOrEditor = (role) => role === 'owner' || role === 'editor';

const stageOf = (j) => j.full_text_screening_job ?? j.abstract_screening_job ?? j.data_extraction_job ?? {};

// ---- per-project data, made once ----

const projects = new WeakMap();

function seededComments(j, now) {
  const version = j.run_version ?? 1;
  const people = [
    ['Ana Ruiz', 'ana.ruiz@example.org'],
    ['Kofi Osei', 'k.osei@example.org'],
  ];
  const texts = [
    [null, 'Kicking off the discussion: criteria look right to me, but we should check how the non-English reports were handled.'],
    [version, 'The workload reduction is higher than I expected. Spot-checked twenty exclusions and agree with all of them.'],
    [version, 'Two of the excluded reports are protocols of trials that have since published. Worth a rerun with a criterion for that?'],
    [null, 'We agreed on the call to pin this run for the protocol appendix.'],
  ];
  return texts.map(([about, body], i) => {
    const [name, email] = people[i % 2];
    return {
      id: `c-${j.id.slice(-4)}-${i + 1}`,
      body,
      author_name: name,
      author_email: email,
      created_at: iso(now - (texts.length - i) * 5 * HOUR),
      edited_at: i === 1 ? iso(now - 3 * HOUR) : null,
      run_version: version,
      about_run_version: about,
      quote_label: i === 2 ? FILE_STEMS[3] : null,
      quote_text: i === 2 ? 'exclude: Conference abstract only; the full report appeared in 2022.' : null,
      _author: email,
    };
  });
}



/** The project data of a job: its saved runs, discussion, flow-diagram edit, documents and ZIPs. */
export function projectOf(j) {
  let p = projects.get(j);
  if (!p) {
    const now = Date.now();
    p = {
      comments: j.id === SEEDED.groupFullText || j.id === SEEDED.groupAbstract || j.id === SEEDED.alignFullText ? seededComments(j, now) : [],
      lastReadAt: null,
      prisma: { overrides: {}, extra_reasons: {}, notes: '' },
      // The documents are the workspace's records, read and written through here.
      get documents() {
        return fullTextDocuments(j);
      },
      set documents(list) {
        setFullTextDocuments(j, list);
      },
      nextDeleteFailures: 0,
      zipScript: null,
    };
    projects.set(j, p);
  }
  return p;
}

// A full-text screening's documents live in lib/records/full-text-documents.mjs.
export { fullTextDocuments, setFullTextDocuments };

/** The page limit of one extraction when the account has none of its own. */
export const DEFAULT_EXTRACTION_MAX_PAGES = 1000;

// ---- comments ----

function publicComment(c, me, owner) {
  const { _author, ...fields } = c;
  const mine = _author === me;
  return { ...fields, mine, can_edit: mine, can_delete: mine || owner };
}

function commentBody(input, field = 'body') {
  const value = input[field];
  if (typeof value !== 'string') throw invalid(field, 'Input should be a valid string', 'string_type');
  const trimmed = value.trim();
  if (trimmed === '') throw invalid(field, 'The comment is empty.');
  if (trimmed.length > BODY_LIMIT) throw invalid(field, `String should have at most ${BODY_LIMIT} characters`, 'string_too_long');
  return trimmed;
}

const emailOf = (record) => record.account?.email ?? '';
const nameOf = (record) => [record.account?.first_name, record.account?.last_name].filter(Boolean).join(' ') || null;

/** Everyone who can read the project's discussion: its owner and the people it is shared with. */
function readersOf(ctx, j) {
  const emails = new Set((j._shares ?? []).map((share) => share.email.toLowerCase()));
  const subs = new Set([ctx.sub]);
  for (const [sub, other] of ctx.state?.records ?? []) {
    if (workspaceOf(other).jobs.includes(j) || emails.has((other.account?.email ?? '').toLowerCase())) subs.add(sub);
  }
  return subs;
}

function findComment(p, id) {
  const found = p.comments.find((c) => c.id === id);
  if (!found) throw notFound('Comment');
  return found;
}

// ---- flow diagram ----

const box = (id, label, computed, source) => ({ id, label, computed, computed_label: label, source });

function prismaBoxes(record, j) {
  const stage = stageOf(j);
  const store = workspaceOf(record);
  const abstractJob = j.job_type === 'abstract_screening' ? j : store.jobs.find((x) => x.id === j.source_job_id && x.job_type === 'abstract_screening');
  const fullTextJob = j.job_type === 'full_text_screening' ? j : store.jobs.find((x) => x.job_type === 'full_text_screening' && x.source_job_id === j.id);
  const boxes = [];
  if (abstractJob) {
    // Every number is counted from the project's own records: those screened, and those set
    // aside at upload as the submission reported them.
    const papers = papersOf(record, abstractJob);
    const screened = papers.length;
    const included = papers.filter((p) => p.decision === 'include').length;
    const stage = abstractJob.abstract_screening_job ?? {};
    const duplicates = Math.max(0, Number(stage.duplicates_removed ?? 0));
    const skipped = Math.max(0, Number(stage.records_missing_fields ?? 0));
    boxes.push(
      box('identified', 'Records identified from databases and registers', screened + duplicates + skipped, 'The records uploaded to the abstract screening.'),
      box('duplicates', 'Duplicate records removed', duplicates, 'Duplicates found when the records were uploaded.'),
      box('skipped', 'Records without title or abstract', skipped, 'Records set aside at upload for missing fields.'),
      box('screened', 'Records screened', screened, 'Records decided in the abstract screening.'),
      box('screen_excluded', 'Records excluded', screened - included, 'Records the abstract screening excluded.'),
    );
    if (!fullTextJob) boxes.push(box('included', 'Studies included in review', included, 'Records the abstract screening included.'));
  } else {
    boxes.push(box('screened', 'Records screened', null, 'No abstract screening is linked to this project.'));
  }
  if (fullTextJob) {
    const docs = projectOf(fullTextJob).documents;
    const assessed = docs.length;
    const included = docs.filter((d) => d.decision === 'include').length;
    const sought = abstractJob ? Math.max(assessed, papersOf(record, abstractJob).filter((p) => p.decision === 'include').length) : assessed;
    boxes.push(
      box('sought', 'Reports sought for retrieval', sought, 'Included abstracts whose full text was looked for.'),
      box('not_retrieved', 'Reports not retrieved', sought - assessed, 'Reports for which no PDF was uploaded.'),
      box('assessed', 'Reports assessed for eligibility', assessed, 'PDFs read in the full-text screening.'),
      box('assessed_excluded', 'Reports excluded', assessed - included, 'PDFs the full-text screening excluded.'),
      box('included', 'Studies included in review', included, 'PDFs the full-text screening included.'),
    );
  } else if (!abstractJob) {
    boxes.push(box('included', 'Studies included in review', stage.included_count ?? j.included_count ?? null, 'Records the abstract screening included.'));
  }
  return { boxes, fullText: Boolean(fullTextJob), fullTextDocs: fullTextJob ? projectOf(fullTextJob).documents : [] };
}

function prismaRecord(record, j, role) {
  const p = projectOf(j);
  const { boxes, fullText, fullTextDocs } = prismaBoxes(record, j);
  const edit = p.prisma;
  const shown = boxes.map((b) => {
    const o = edit.overrides[b.id] ?? {};
    const value = o.value !== undefined ? o.value : b.computed;
    return {
      ...b,
      label: o.label ?? b.label,
      value,
      edited: o.value !== undefined,
      label_edited: o.label !== undefined,
    };
  });
  const reasons = {};
  if (fullText) {
    const extra = edit.extra_reasons.assessed_excluded;
    reasons.assessed_excluded = { effective: extra ?? exclusionReasons(fullTextDocs), edited: extra !== undefined };
  }
  const notes = [];
  if (j.job_type === 'full_text_screening' && !j.source_job_id) notes.push('This full-text screening was not started from an abstract screening, so the records before it are not known.');
  const edited_notes = shown.some((b) => b.edited || b.label_edited) ? ['Edited boxes are marked; the calculated numbers stay available in each box.'] : [];
  return {
    boxes: shown,
    reasons,
    stages: { full_text: fullText },
    full_text_pending: fullText ? null : 'Full text not done yet',
    user_notes: edit.notes,
    notes,
    edited_notes,
    can_edit: ownerOrEditor(role),
  };
}

function prismaEdit(body, boxes) {
  const input = objectBody(body);
  const ids = new Set(boxes.map((b) => b.id));
  const overrides = {};
  const rawOverrides = input.overrides ?? {};
  if (typeof rawOverrides !== 'object' || Array.isArray(rawOverrides)) throw invalid('overrides', 'Input should be an object', 'dict_type');
  for (const [id, o] of Object.entries(rawOverrides)) {
    if (!ids.has(id)) throw invalid('overrides', `Unknown box ${id}`);
    const entry = {};
    if (o?.value !== undefined && o.value !== null) {
      if (!Number.isInteger(o.value) || o.value < 0) throw invalid('overrides', 'Numbers should be whole numbers from 0', 'int_type');
      entry.value = o.value;
    }
    if (typeof o?.label === 'string' && o.label.trim() !== '') entry.label = o.label.trim().slice(0, 200);
    if (Object.keys(entry).length) overrides[id] = entry;
  }
  const extra = {};
  for (const [id, list] of Object.entries(input.extra_reasons ?? {})) {
    if (!ids.has(id) || !Array.isArray(list)) throw invalid('extra_reasons', `Unknown box ${id}`);
    extra[id] = list
      .filter((r) => typeof r?.label === 'string' && r.label.trim() !== '')
      .map((r) => ({ label: r.label.trim().slice(0, 200), count: Math.max(0, Math.round(Number(r.count) || 0)) }));
  }
  const notes = typeof input.notes === 'string' ? input.notes.slice(0, 4000) : '';
  return { overrides, extra_reasons: extra, notes };
}

// ---- files ----

/** A ZIP of stored entries (no compression): enough for a browser to save and a tool to list. */
export function storedZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const crc = crc32(data) >>> 0;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const centralSize = centrals.reduce((n, b) => n + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralSize, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, ...centrals, end]);
}

const csvCell = (value) => {
  let text = value === null || value === undefined ? '' : String(value);
  if (/^[=+\-@\t\r]/.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
};
const csvFile = (header, rows) => Buffer.from(`\uFEFF${[header, ...rows].map((r) => r.map(csvCell).join(',')).join('\r\n')}\r\n`, 'utf8');
const fileHeaders = (name, type) => ({ 'Content-Type': type, 'Content-Disposition': `attachment; filename="${name}"` });
const slug = (title) => (title ?? '').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'results';

function decisionQuery(url) {
  const decision = url.searchParams.get('decision') ?? 'all';
  if (!['all', 'include', 'exclude'].includes(decision)) throw invalid('decision', "Input should be 'all', 'include' or 'exclude'", 'enum');
  return decision;
}

/** A saved run's decisions: the project's own papers for abstracts, its files for full text. */
function runRecords(ownerRecord, j, run) {
  if (j.job_type === 'abstract_screening') {
    if (run._records === 0) return [];
    return runPapers(papersOf(ownerRecord, j), run).map((p) => ({
      label: p.title,
      authors: Array.isArray(p.authors) ? p.authors.join(', ') : p.authors ?? null,
      year: p.year ?? null,
      doi: p.doi || null,
      decision: p.decision,
      reasoning: p.reasoning || p.auto_label || null,
    }));
  }
  return Array.from({ length: run._records }, (_, i) => ({
    label: `${FILE_STEMS[i % FILE_STEMS.length]}${i >= FILE_STEMS.length ? ` (${Math.floor(i / FILE_STEMS.length) + 1})` : ''}.pdf`,
    authors: null,
    year: null,
    doi: null,
    decision: i < run.included_count ? 'include' : 'exclude',
    reasoning: i < run.included_count ? `Meets the criteria of run ${run.run_version}.` : `Excluded in run ${run.run_version}: the outcome criterion is not met.`,
  }));
}

function filterDecision(rows, decision) {
  return decision === 'all' ? rows : rows.filter((r) => r.decision === decision);
}

function findRun(j, version) {
  const run = savedRuns(j).find((r) => String(r.run_version) === version);
  if (!run) throw notFound('Run');
  return run;
}

const DOC_HEADER = ['Filename', 'Size Bytes', 'Screening Status', 'Decision', 'Reasoning', 'Error', 'Screened At', 'PDF Available', 'PDF Available Until'];
const docRow = (d) => [d.original_filename, d.size_bytes, d.screening_status, d.decision, d.reasoning, d.error_message, d.screened_at, d.pdf_available ? 'Yes' : 'No', d.delete_after];

function fullTextOnly(j) {
  if (j.job_type !== 'full_text_screening') throw notFound('Full-text screening');
}

function fullTextResults({ job: j, role, ownerRecord: record }, url) {
  fullTextOnly(j);
  const limit = intQuery(url, 'limit', 25, 1, 500);
  const offset = intQuery(url, 'offset', 0, 0, 1_000_000);
  const p = projectOf(j);
  const docs = p.documents;
  const stored = docs.filter((d) => d.pdf_available);
  const stage = j.full_text_screening_job;
  const included = docs.filter((d) => d.decision === 'include').length;
  const { _scope, _shares, ...job } = j;
  const extraction = workspaceOf(record).jobs.find((x) => x.job_type === 'data_extraction' && x.source_job_id === j.id);
  return {
    job: {
      ...job,
      access: role,
      full_text_screening_job: {
        ...stage,
        research_question: stage.research_question ?? 'Does sleep spindle activity predict overnight memory consolidation in adults?',
        included_count: included,
        excluded_count: docs.length - included,
        workload_reduction: docs.length ? (docs.length - included) / docs.length : null,
        raw_inclusion_criteria: stage.raw_inclusion_criteria ?? CRITERIA.inclusion.join('\n'),
        raw_exclusion_criteria: stage.raw_exclusion_criteria ?? CRITERIA.exclusion.join('\n'),
        run_history: runHistoryOf(j),
        total_pdfs: docs.length,
        pdfs_available: stored.length,
      },
    },
    documents: docs.slice(offset, offset + limit),
    total: docs.length,
    error_count: docs.filter((d) => d.screening_status === 'failed').length,
    pdfs_available: stored.length,
    included_pdfs_available: stored.filter((d) => d.decision === 'include').length,
    excluded_pdfs_available: stored.filter((d) => d.decision === 'exclude').length,
    can_extract: ownerOrEditor(role) && stored.some((d) => d.decision === 'include'),
    extraction_job_id: extraction?.id ?? null,
    extraction_max_pages_per_job: workspaceOf(record).extractionMaxPages ?? DEFAULT_EXTRACTION_MAX_PAGES,
  };
}

function zipSelection(p, j, input) {
  if (Array.isArray(input.document_ids)) {
    const wanted = new Set(input.document_ids.map(String));
    return p.documents.filter((d) => wanted.has(d.id));
  }
  const decision = input.decision ?? 'all';
  if (!['all', 'include', 'exclude'].includes(decision)) throw invalid('decision', "Input should be 'all', 'include' or 'exclude'", 'enum');
  if (input.run_version !== undefined && input.run_version !== (j.run_version ?? 1)) {
    const run = savedRuns(j).find((r) => r.run_version === input.run_version);
    if (!run) throw notFound('Run');
    if (!run.has_document_links) throw new HttpError(409, { detail: "This run predates per-file links, so its PDFs can't be picked out." });
  }
  const skip = new Set((input.exclude_ids ?? []).map(String));
  return filterDecision(p.documents, decision).filter((d) => !skip.has(d.id));
}

const artefacts = new Map();
let artefactSeq = 0;

function artefactView(a, self) {
  return {
    artifact_id: a.id,
    status: a.status,
    download_url: a.status === 'ready' ? `${self}/api/v1/files/full_text_exports/${a.id}/${encodeURIComponent(a.filename)}` : null,
    filename: a.filename,
    error_message: a.error_message,
  };
}

function advance(a) {
  if (a.status === 'ready' || a.status === 'failed' || a.status === 'expired') return;
  a.polls += 1;
  if (a.script?.length) {
    const next = a.script.shift();
    a.status = next.status;
    a.error_message = next.error_message ?? null;
    return;
  }
  a.status = a.polls >= ZIP_BUILD_POLLS ? 'ready' : 'building';
}

export const RUN_LOG_ROUTES = [
  // ---- saved runs ----
  [
    'GET',
    'jobs/:id/run_history/:run/records',
    (ctx) => {
      const { record, params, url } = ctx;
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      const run = findRun(j, params.run);
      const limit = intQuery(url, 'limit', 25, 1, 500);
      const offset = intQuery(url, 'offset', 0, 0, 1_000_000);
      const rows = filterDecision(runRecords(ownerRecord, j, run), decisionQuery(url));
      return [200, { records: rows.slice(offset, offset + limit), total: rows.length }];
    },
  ],
  ['POST', 'jobs/:id/export-events', (ctx) => (jobFor(ctx, ctx.params.id), [204])],

  // ---- discussion ----
  [
    'GET',
    'comments/:id',
    (ctx) => {
      const { record, params, url } = ctx;
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      const p = projectOf(j);
      const limit = intQuery(url, 'limit', 50, 1, COMMENT_LIMIT);
      const offset = intQuery(url, 'offset', 0, 0, 10_000_000);
      const me = emailOf(record);
      const owner = role === 'owner';
      return [200, {
        comments: p.comments.slice(offset, offset + limit).map((c) => publicComment(c, me, owner)),
        total: p.comments.length,
        limit,
        can_comment: role !== 'viewer',
        last_read_at: p.lastReadAt,
      }];
    },
  ],
  [
    'POST',
    'comments/:id',
    (ctx) => {
      const { record, params, body, live, sub } = ctx;
      const input = objectBody(body);
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      if (role === 'viewer') throw forbid('Only people with commenter access can comment.');
      const p = projectOf(j);
      const about = input.about_run_version ?? null;
      if (about !== null) {
        const runs = [j.run_version ?? 1, ...savedRuns(j).map((r) => r.run_version)];
        if (!runs.includes(about)) throw invalid('about_run_version', 'There is no such run.');
      }
      const me = emailOf(record);
      const c = {
        id: `c-${Date.now().toString(36)}-${p.comments.length + 1}`,
        body: commentBody(input),
        author_name: nameOf(record),
        author_email: me,
        created_at: iso(Date.now()),
        edited_at: null,
        run_version: j.run_version ?? 1,
        about_run_version: about,
        quote_label: typeof input.quote_label === 'string' ? input.quote_label.slice(0, 500) : null,
        quote_text: typeof input.quote_text === 'string' ? input.quote_text.slice(0, BODY_LIMIT) : null,
        _author: me,
      };
      p.comments.push(c);
      for (const to of readersOf(ctx, j)) live?.push({ type: 'comment_posted', data: { job_id: j.id }, sub: to });
      return [200, publicComment(c, me, role === 'owner')];
    },
  ],
  [
    'PATCH',
    'comments/:id/:comment',
    (ctx) => {
      const { record, params, body } = ctx;
      const input = objectBody(body);
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      const c = findComment(projectOf(j), params.comment);
      const me = emailOf(record);
      if (!publicComment(c, me, role === 'owner').can_edit) throw forbid('You can only edit your own comments.');
      c.body = commentBody(input);
      c.edited_at = iso(Date.now());
      return [200, publicComment(c, me, role === 'owner')];
    },
  ],
  [
    'DELETE',
    'comments/:id/:comment',
    (ctx) => {
      const { record, params } = ctx;
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      const p = projectOf(j);
      const c = findComment(p, params.comment);
      if (!publicComment(c, emailOf(record), role === 'owner').can_delete) throw forbid('You can only remove your own comments.');
      p.comments = p.comments.filter((x) => x !== c);
      return [204];
    },
  ],
  [
    'POST',
    'comments/:id/read',
    (ctx) => {
      const { record, params } = ctx;
      const p = projectOf(jobFor(ctx, params.id).job);
      p.lastReadAt = iso(Date.now());
      return [200, { last_read_at: p.lastReadAt }];
    },
  ],

  // ---- flow diagram ----
  [
    'GET',
    'jobs/:id/prisma',
    (ctx) => {
      const { record, params } = ctx;
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      if (!SCREENINGS.has(j.job_type) || j.status !== 'complete') throw notFound('Flow diagram');
      return [200, prismaRecord(ownerRecord, j, role)];
    },
  ],
  [
    'PUT',
    'jobs/:id/prisma',
    (ctx) => {
      const { record, params, body } = ctx;
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      if (!SCREENINGS.has(j.job_type) || j.status !== 'complete') throw notFound('Flow diagram');
      if (!ownerOrEditor(role)) throw forbid('Only the owner and editors can edit the flow diagram.');
      projectOf(j).prisma = prismaEdit(body, prismaBoxes(ownerRecord, j).boxes);
      return [200, prismaRecord(ownerRecord, j, role)];
    },
  ],

  // ---- full-text results ----
  ['GET', 'jobs/:id/full_text_results/', (ctx) => [200, fullTextResults(jobFor(ctx, ctx.params.id), ctx.url)]],
  ...['GET', 'POST'].map((method) => [
    method,
    'jobs/:id/full_text_export.csv',
    (ctx) => {
      const { record, params, url, body } = ctx;
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      fullTextOnly(j);
      const input = method === 'POST' ? objectBody(body) : {};
      const decision = method === 'POST' ? input.decision ?? 'all' : decisionQuery(url);
      if (!['all', 'include', 'exclude'].includes(decision)) throw invalid('decision', "Input should be 'all', 'include' or 'exclude'", 'enum');
      const skip = new Set((input.exclude_ids ?? []).map(String));
      const rows = filterDecision(projectOf(j).documents, decision).filter((d) => !skip.has(d.id));
      const name = `${slug(j.full_text_screening_job?.review_title)}-${decision}-metadata.csv`;
      return [200, csvFile(DOC_HEADER, rows.map(docRow)), fileHeaders(name, 'text/csv')];
    },
  ]),
  [
    'POST',
    'jobs/:id/full_text_exports',
    (ctx) => {
      const { record, params, body, self } = ctx;
      const input = objectBody(body);
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      fullTextOnly(j);
      if (!ownerOrEditor(role)) throw forbid('Only the owner and editors can download the original PDFs.');
      const p = projectOf(j);
      const docs = zipSelection(p, j, input);
      const stored = docs.filter((d) => d.pdf_available);
      const a = {
        id: `zip-${(++artefactSeq).toString().padStart(4, '0')}`,
        status: 'queued',
        polls: 0,
        filename: `${slug(j.full_text_screening_job?.review_title)}-${input.document_ids ? 'selected' : input.decision ?? 'all'}-pdfs.zip`,
        error_message: null,
        entries: stored.map((d) => ({ name: d.original_filename, data: Buffer.from(`%PDF-1.4\n% ${d.original_filename}\n%%EOF\n`) })),
        script: p.zipScript ? [...p.zipScript] : null,
      };
      if (stored.length === 0) {
        a.status = 'failed';
        a.error_message = 'None of these PDFs are still stored.';
      }
      artefacts.set(a.id, a);
      return [202, artefactView(a, self)];
    },
  ],
  [
    'GET',
    'full_text_exports/:artifact',
    (ctx) => {
      const { params, self } = ctx;
      const a = artefacts.get(params.artifact);
      if (!a) throw notFound('Export');
      advance(a);
      return [200, artefactView(a, self)];
    },
  ],
  [
    'GET',
    'files/full_text_exports/:artifact/:name',
    (ctx) => {
      const { params } = ctx;
      const a = artefacts.get(params.artifact);
      if (!a || a.status !== 'ready') throw notFound('File');
      return [200, storedZip(a.entries), fileHeaders(a.filename, 'application/zip')];
    },
    { public: true },
  ],
  [
    'DELETE',
    'jobs/:id/pdfs',
    (ctx) => {
      const { record, params } = ctx;
      const { job: j, role, ownerRecord } = jobFor(ctx, params.id);
      fullTextOnly(j);
      if (role !== 'owner') throw forbid('Only the owner can delete the original PDFs.');
      const p = projectOf(j);
      const stored = p.documents.filter((d) => d.pdf_available);
      const failed = Math.min(p.nextDeleteFailures, stored.length);
      p.nextDeleteFailures = 0;
      stored.slice(failed).forEach((d) => {
        d.pdf_available = false;
        d.delete_after = null;
      });
      if (j.full_text_screening_job) j.full_text_screening_job.pdfs_available = failed;
      return [200, { deleted: stored.length - failed, failed }];
    },
  ],
];

function controlProject(ctx, body) {
  if (!body || typeof body !== 'object' || typeof body.job_id !== 'string') throw new HttpError(400, { detail: 'name a job_id' });
  const record = ctx.state.of(typeof body.sub === 'string' ? body.sub : ctx.defaultSub);
  const j = workspaceOf(record).jobs.find((x) => x.id === body.job_id);
  if (!j) throw new HttpError(404, { detail: 'no such job' });
  return { record, j, p: projectOf(j) };
}

/** Test controls: long discussions, ZIP outcomes, partial PDF deletes and shaped document sets. */
export const runLogControls = {
  'POST /__control/run-log/comments': ({ ctx, body }) => {
    const { j, p } = controlProject(ctx, body);
    const count = body.count ?? 0;
    const start = Date.now() - count * 60_000;
    p.comments = Array.from({ length: count }, (_, i) => ({
      id: `bulk-${i + 1}`,
      body: `Comment ${i + 1} on the screening.`,
      author_name: 'Ana Ruiz',
      author_email: 'ana.ruiz@example.org',
      created_at: iso(start + i * 60_000),
      edited_at: null,
      run_version: j.run_version ?? 1,
      about_run_version: null,
      quote_label: null,
      quote_text: null,
      _author: 'ana.ruiz@example.org',
    }));
    return { comments: p.comments.length };
  },
  // The figure note as stored, whatever characters it holds (a client could send any).
  'POST /__control/run-log/prisma-note': ({ ctx, body }) => {
    const { p } = controlProject(ctx, body);
    p.prisma = { ...p.prisma, notes: String(body.notes ?? '') };
    return { notes: p.prisma.notes.length };
  },
  'POST /__control/run-log/zip': ({ ctx, body }) => {
    const { p } = controlProject(ctx, body);
    p.zipScript = Array.isArray(body.script) ? body.script : null;
    return { script: p.zipScript?.length ?? 0 };
  },
  'POST /__control/run-log/delete-failures': ({ ctx, body }) => {
    const { p } = controlProject(ctx, body);
    p.nextDeleteFailures = body.failed ?? 0;
    return { failed: p.nextDeleteFailures };
  },
  // Shapes a full-text project: `documents` PDFs, the first `included` included, of which the
  // first `stored_included` still stored, and every excluded one stored; `contains_phi` marks it.
  'POST /__control/run-log/documents': ({ ctx, body }) => {
    const { j, p } = controlProject(ctx, body);
    const { documents = 40, included = 12, stored_included = included } = body;
    if (typeof body.contains_phi === 'boolean') j.contains_phi = body.contains_phi;
    const now = Date.now();
    p.documents = seededDocuments({ ...j, full_text_screening_job: { ...j.full_text_screening_job, total_pdfs: documents, included_count: included, pdfs_available: documents } }, now)
      .map((d, i) => (i < included && i >= stored_included ? { ...d, pdf_available: false, delete_after: null } : { ...d, screening_status: 'complete', error_message: null, decision: i < included ? 'include' : 'exclude' }));
    if (j.full_text_screening_job) {
      j.full_text_screening_job.total_pdfs = documents;
      j.full_text_screening_job.included_count = included;
      j.full_text_screening_job.pdfs_available = p.documents.filter((d) => d.pdf_available).length;
    }
    return { documents: p.documents.length };
  },
};
