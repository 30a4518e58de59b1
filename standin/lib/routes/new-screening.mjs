// Records for a new screening: citation files parsed into rows and skipped records, duplicate
// removal jobs, and the full-text hand-shake with a loopback storage that takes the PUTs to its
// pre-signed links (CORS for the app, every upload recorded with its headers and body).
import { createHash, randomUUID } from 'node:crypto';

import { FILE_BYTES, HttpError } from '../http.mjs';
import { invalid, notFound, objectBody } from './helpers.mjs';

const SLOT_HEADER = 'x-folvendrix-slot';
/** What the storage answers for each refusal of `receiveUpload`. */
export const STORAGE_REFUSALS = Object.freeze({ 403: 'SignatureDoesNotMatch', 404: 'NoSuchUpload' });
const POLLS_BEFORE_DONE = 2;

const stores = new WeakMap();
/** Documents by id, across users, for the storage links that carry no token. */
const documents = new Map();
/** Every storage request, oldest first. */
const storageLog = [];

function storeOf(record) {
  let store = stores.get(record);
  if (!store) {
    store = { jobs: new Map(), deletes: [] };
    stores.set(record, store);
  }
  return store;
}

// ---- Citation files ----

function multipartFile(raw, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? '');
  if (!m) throw invalid('file', 'Field required', 'missing');
  const boundary = Buffer.from(`--${m[1] ?? m[2]}`);
  let at = raw.indexOf(boundary);
  while (at >= 0) {
    const next = raw.indexOf(boundary, at + boundary.length);
    if (next < 0) break;
    const part = raw.subarray(at + boundary.length + 2, next - 2);
    const split = part.indexOf('\r\n\r\n');
    const head = part.subarray(0, split).toString('utf8');
    if (/name="file"/.test(head)) {
      const filename = /filename="([^"]*)"/.exec(head)?.[1] ?? 'upload';
      const bytes = part.subarray(split + 4);
      // The page offers files of up to 30 MB each; a bigger one is refused by name.
      if (bytes.length > FILE_BYTES) throw new HttpError(413, { detail: `${filename} is over the 30 MB limit of one file.` });
      return { filename, text: bytes.toString('utf8').replace(/^\uFEFF/, '') };
    }
    at = next;
  }
  throw invalid('file', 'Field required', 'missing');
}

function tagged(text, pattern, map) {
  // RIS ("TY  - ") and NBIB ("PMID- ") share a shape: a tag, a dash, a value, continuation lines.
  const records = [];
  let current = null;
  let last = null;
  for (const line of text.split(/\r?\n/)) {
    const m = pattern.exec(line);
    if (m) {
      const [, tag, value] = m;
      if (map.start.includes(tag) && current && map.startsNew) records.push(current), (current = null);
      current ??= {};
      if (map.end?.includes(tag)) {
        records.push(current);
        current = null;
        last = null;
        continue;
      }
      last = tag;
      (current[tag] ??= []).push(value.trim());
    } else if (current && last && /^\s{2,}\S/.test(line)) {
      const list = current[last];
      list[list.length - 1] += ` ${line.trim()}`;
    }
  }
  if (current) records.push(current);
  return records;
}

const first = (rec, ...tags) => tags.map((t) => rec[t]?.[0]).find((v) => v) ?? '';
const all = (rec, ...tags) => tags.flatMap((t) => rec[t] ?? []);

function fromRis(text) {
  return tagged(text, /^([A-Z][A-Z0-9])  - ?(.*)$/, { start: ['TY'], end: ['ER'] }).map((r) => ({
    title: first(r, 'TI', 'T1'),
    abstract: first(r, 'AB', 'N2'),
    doi: first(r, 'DO'),
    author: all(r, 'AU', 'A1'),
    year: first(r, 'PY', 'Y1').slice(0, 4),
    journal: first(r, 'JO', 'T2', 'JF'),
    volume: first(r, 'VL'),
    issue: first(r, 'IS'),
    pages: [first(r, 'SP'), first(r, 'EP')].filter(Boolean).join('-'),
  }));
}

function fromNbib(text) {
  return tagged(text, /^([A-Z]{2,4})\s*- (.*)$/, { start: ['PMID'], startsNew: true }).map((r) => ({
    title: first(r, 'TI'),
    abstract: first(r, 'AB'),
    pmid: first(r, 'PMID'),
    doi: (all(r, 'LID', 'AID').find((v) => v.endsWith('[doi]')) ?? '').replace(/\s*\[doi\]$/, ''),
    author: all(r, 'FAU').length > 0 ? all(r, 'FAU') : all(r, 'AU'),
    year: first(r, 'DP').slice(0, 4),
    journal: first(r, 'JT', 'TA'),
    volume: first(r, 'VI'),
    issue: first(r, 'IP'),
    pages: first(r, 'PG'),
  }));
}

function fromBibtex(text) {
  const out = [];
  const entry = /@(\w+)\s*\{\s*[^,]*,/g;
  let m;
  while ((m = entry.exec(text))) {
    // Fields until the brace that closes the entry.
    let depth = 1;
    let i = entry.lastIndex;
    for (; i < text.length && depth > 0; i += 1) {
      if (text[i] === '{') depth += 1;
      else if (text[i] === '}') depth -= 1;
    }
    const body = text.slice(entry.lastIndex, i - 1);
    entry.lastIndex = i;
    const fields = {};
    const field = /(\w+)\s*=\s*(?:\{((?:[^{}]|\{[^{}]*\})*)\}|"([^"]*)"|(\d+))/g;
    let f;
    while ((f = field.exec(body))) fields[f[1].toLowerCase()] = (f[2] ?? f[3] ?? f[4] ?? '').replace(/[{}]/g, '').replace(/\s+/g, ' ').trim();
    out.push({
      title: fields.title ?? '',
      abstract: fields.abstract ?? '',
      doi: fields.doi ?? '',
      author: fields.author ? fields.author.split(/\s+and\s+/) : [],
      year: fields.year ?? '',
      journal: fields.journal ?? fields.booktitle ?? '',
      volume: fields.volume ?? '',
      issue: fields.number ?? '',
      pages: (fields.pages ?? '').replace(/--/, '-'),
    });
  }
  return out;
}

function csvRows(text) {
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') (cell += '"'), (i += 1);
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') row.push(cell), (cell = '');
    else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i += 1;
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
    } else cell += c;
  }
  if (cell !== '' || row.length > 0) row.push(cell), rows.push(row);
  return rows.filter((r) => r.some((v) => v.trim() !== ''));
}

function fromCsv(text) {
  const [header = [], ...rows] = csvRows(text);
  const names = header.map((h) => h.trim().toLowerCase());
  const pick = (row, ...keys) => keys.map((k) => row[names.indexOf(k)]).find((v) => v !== undefined && v !== '') ?? '';
  return rows.map((row) => ({
    title: pick(row, 'title'),
    abstract: pick(row, 'abstract'),
    doi: pick(row, 'doi'),
    pmid: pick(row, 'pmid'),
    author: pick(row, 'author', 'authors'),
    year: pick(row, 'year'),
    journal: pick(row, 'journal'),
    volume: pick(row, 'volume'),
    issue: pick(row, 'issue'),
    pages: pick(row, 'pages'),
  }));
}

const PARSERS = { ris: fromRis, nbib: fromNbib, bib: fromBibtex, csv: fromCsv };

/** Rows with both title and abstract, and the others with why, numbered from 1 in file order. */
export function parseCitations(filename, text) {
  const extension = filename.toLowerCase().split('.').pop();
  const parser = PARSERS[extension];
  if (!parser) return { rows: [], dropped_rows: [], num_rows_dropped: 0, message: 'This file type is not supported by the stand-in.' };
  const rows = [];
  const dropped = [];
  parser(text).forEach((record, index) => {
    const clean = Object.fromEntries(Object.entries(record).filter(([, v]) => (Array.isArray(v) ? v.length > 0 : v !== '')));
    const noTitle = !clean.title;
    const noAbstract = !clean.abstract;
    if (!noTitle && !noAbstract) rows.push(clean);
    else {
      const reason = noTitle && noAbstract ? 'missing_title_and_abstract' : noTitle ? 'missing_title' : 'missing_abstract';
      const { abstract: _abstract, ...rest } = clean;
      dropped.push({ source_file: filename, position: index + 1, reason, ...rest });
    }
  });
  const message = rows.length > 0 || dropped.length > 0 ? `Parsed ${rows.length} records.` : 'No records were found in this file.';
  return { rows, dropped_rows: dropped, num_rows_dropped: dropped.length, message };
}

// ---- Duplicate removal ----

const titleKey = (row) => String(row?.title ?? '').toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();

function deduplicated(rows) {
  const seen = new Set();
  return rows.filter((row) => {
    const key = String(row?.doi ?? '').trim().toLowerCase() || titleKey(row);
    if (key === '' || !seen.has(key)) {
      seen.add(key);
      return true;
    }
    return false;
  });
}

function jobOf(record, id) {
  const job = storeOf(record).jobs.get(id);
  if (!job) throw notFound('Deduplication job');
  return job;
}

// ---- Full-text uploads and storage ----

function uploadsBody(body) {
  objectBody(body);
  if (!Array.isArray(body.files) || body.files.length === 0 || body.files.length > 100) {
    throw invalid('files', 'List should have 1 to 100 items', 'too_long');
  }
  body.files.forEach((f, i) => {
    if (typeof f?.filename !== 'string' || f.filename === '') throw invalid(`files.${i}.filename`, 'Field required', 'missing');
    if (!Number.isInteger(f?.size_bytes) || f.size_bytes < 1 || f.size_bytes > 26_214_400) {
      throw invalid(`files.${i}.size_bytes`, 'Input should be from 1 to 26214400', 'less_than_equal');
    }
  });
  if (body.contains_phi !== undefined && typeof body.contains_phi !== 'boolean') throw invalid('contains_phi', 'Input should be a valid boolean', 'bool_type');
  return body;
}

function pairs(raw) {
  const out = [];
  for (let i = 0; i < raw.length; i += 2) out.push([raw[i], raw[i + 1]]);
  return out;
}

/** The user's confirmed uploaded document of `id`, or null. */
export function confirmedDocument(record, id) {
  const doc = documents.get(id);
  return doc && doc.owner === record && doc.confirmed ? doc : null;
}

/**
 * Storage slots for `files` on the loopback storage, one document each. `keepBytes` keeps what
 * is stored (for features that read the files); `contentType` is the header the slot requires.
 * `where` is the route's context: with a storage of its own (`storage`, https) a link carries its
 * signature in the query, as pre-signed links do, so a client that sends only the content type
 * (the desktop) can use it; without, it is this service's own `storage/{id}` with a slot header.
 */
export function openUploadSlots(record, files, { self, storage = null }, { contains_phi, keepBytes = false, contentType = () => 'application/pdf', feature = 'full_text' } = {}) {
  return files.map((f) => {
    const id = randomUUID();
    const slot = randomUUID();
    const type = contentType(f.filename);
    documents.set(id, { id, owner: record, filename: f.filename, size: f.size_bytes, slot, contentType: type, stored: null, pages: null, confirmed: false, contains_phi, keepBytes, feature });
    const expires = Date.now() + 3_600_000;
    if (storage) {
      return {
        document_id: id,
        upload_url: `${storage}/${id}?expires=${expires}&signature=${slot}`,
        headers: { 'Content-Type': type },
      };
    }
    return {
      document_id: id,
      upload_url: `${self}/api/v1/storage/${id}?expires=${expires}`,
      headers: { 'Content-Type': type, [SLOT_HEADER]: slot },
    };
  });
}

/**
 * A PUT to the storage link of document `id`, recorded in the storage log and kept when
 * `signed(doc)` holds: 200, 404 for an unknown document, 403 for a link or header that does
 * not match its slot.
 */
export function receiveUpload(id, { raw, rawHeaders, url }, signed) {
  const doc = documents.get(id);
  const entry = {
    document_id: id,
    url: url.pathname + url.search,
    headers: pairs(rawHeaders),
    body_length: raw.length,
    body_sha256: createHash('sha256').update(raw).digest('hex'),
    status: 200,
  };
  storageLog.push(entry);
  if (!doc) entry.status = 404;
  else if (!signed(doc)) entry.status = 403;
  else doc.stored = { length: raw.length, sha256: entry.body_sha256, ...(doc.keepBytes ? { bytes: Buffer.from(raw) } : {}) };
  return entry.status;
}

/** The user's document of `id` as stored (bytes only when its slot kept them), or null. */
export function storedDocument(record, id) {
  const doc = documents.get(id);
  return doc && doc.owner === record ? doc : null;
}

export const NEW_SCREENING_ROUTES = [
  [
    'POST',
    'parse_documents',
    ({ raw, headers }) => {
      const { filename, text } = multipartFile(raw, headers['content-type']);
      return [200, parseCitations(filename, text)];
    },
    { rawBody: true },
  ],
  [
    'POST',
    'deduplicate',
    ({ record, body }) => {
      objectBody(body);
      if (!Array.isArray(body.rows)) throw invalid('rows', 'Input should be a valid list', 'list_type');
      const id = randomUUID();
      storeOf(record).jobs.set(id, { id, rows: body.rows, polls: 0, deleted: false });
      return [200, { id, status: 'pending' }];
    },
  ],
  [
    'GET',
    'deduplicate/:id',
    ({ record, params }) => {
      const job = jobOf(record, params.id);
      job.polls += 1;
      if (job.polls <= POLLS_BEFORE_DONE) return [200, { id: job.id, status: 'running' }];
      const rows = deduplicated(job.rows);
      return [200, { id: job.id, status: 'complete', rows, num_duplicates_removed: job.rows.length - rows.length }];
    },
  ],
  [
    'DELETE',
    'deduplicate/:id',
    ({ record, params }) => {
      const store = storeOf(record);
      store.deletes.push(params.id);
      const job = jobOf(record, params.id);
      job.deleted = true;
      return [200, { id: job.id, status: 'cancelled' }];
    },
  ],
  [
    'POST',
    'full_text/uploads',
    ({ record, body, self, storage }) => {
      const { files, contains_phi } = uploadsBody(body);
      // The bytes are kept: an extraction of these papers shows and reads the PDFs themselves.
      return [200, { uploads: openUploadSlots(record, files, { self, storage }, { contains_phi, keepBytes: true }) }];
    },
  ],
  [
    'POST',
    'full_text/uploads/confirm',
    ({ record, body }) => {
      objectBody(body);
      if (!Array.isArray(body.document_ids) || body.document_ids.length === 0) throw invalid('document_ids', 'List should have at least 1 item', 'too_short');
      const counts = body.page_counts ?? {};
      const docs = body.document_ids.map((id) => {
        const doc = documents.get(id);
        if (!doc || doc.owner !== record) throw notFound('Document');
        if (!doc.stored) throw new HttpError(409, { detail: `${doc.filename} was never uploaded to storage.` });
        return doc;
      });
      for (const doc of docs) {
        doc.confirmed = true;
        doc.pages = Number.isInteger(counts[doc.id]) ? counts[doc.id] : null;
      }
      return [200, { documents: docs.map((d) => ({ document_id: d.id, filename: d.filename, page_count: d.pages, status: 'uploaded' })) }];
    },
  ],
  [
    'PUT',
    'storage/:id',
    ({ params, raw, headers, rawHeaders, url }) => {
      const status = receiveUpload(params.id, { raw, rawHeaders, url }, (doc) => headers[SLOT_HEADER] === doc.slot);
      if (status !== 200) throw new HttpError(status, { detail: STORAGE_REFUSALS[status] });
      return [200, {}];
    },
    { public: true, rawBody: true },
  ],
];

/** The user's uploaded documents as the upload routes keep them (what other features link to). */
export function uploadedDocuments(record) {
  return [...documents.values()].filter((d) => d.owner === record);
}

export const newScreeningControls = {
  'GET /__control/storage/uploads': () => ({ uploads: storageLog }),
  // Forgets the storage requests and the documents made so far (of every user).
  'POST /__control/storage/reset': () => {
    storageLog.length = 0;
    documents.clear();
    return { ok: true };
  },
  'GET /__control/deduplicate/deletes': ({ ctx, url }) => ({
    deletes: storeOf(ctx.state.of(url.searchParams.get('sub') ?? ctx.defaultSub)).deletes,
  }),
  'GET /__control/full_text/documents': () => ({
    documents: [...documents.values()]
      .filter((d) => d.feature === 'full_text')
      .map(({ owner: _owner, slot: _slot, contentType: _type, keepBytes: _keep, feature: _feature, ...d }) => d),
  }),
};
