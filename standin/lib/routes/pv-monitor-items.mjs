// The papers of each weekly monitor that need their full text: the list the monitor page and the
// Get papers page read, the reviewer's get/skip choices, the service's abstract judging (in
// passes of a few papers), exports, and uploaded files matched to papers or added as new ones.
// A paper leaves the list once a file is attached to it (it is being read with its week).
import { createHash, randomUUID } from 'node:crypto';

import { HttpError } from '../http.mjs';
import { invalid, notFound, objectBody } from './helpers.mjs';
import { storedDocument, uploadedDocuments } from './new-screening.mjs';
import { csvCell } from './results-files.mjs';
import { SEEDED, monitorOf, workspaceOf } from './workspace.mjs';

const records = new WeakMap();

/** Papers judged per triage pass; a long list takes several passes. */
export const TRIAGE_PASS = 5;
export const DECISION_BATCH = 500;

function of(record) {
  let data = records.get(record);
  if (!data) {
    data = { lists: new Map(), attached: [] };
    records.set(record, data);
  }
  return data;
}

const AUTHORS = ['Okafor N; Lindqvist E', 'Haddad R', 'Moreau C; Patel S; Ito K', 'Nguyen T and Brennan L', 'Silva M'];
const JOURNALS = ['Ann Rheum Dis', 'J Crohns Colitis', 'Br J Dermatol', 'Drug Saf', 'Pharmacoepidemiol Drug Saf'];
const EVENTS = [
  'serious infections', 'tuberculosis reactivation', 'demyelinating disease', 'drug-induced lupus', 'paradoxical psoriasis',
  'hepatotoxicity', 'hepatosplenic T-cell lymphoma', 'interstitial lung disease', 'injection-site reactions',
  'worsening heart failure', 'sarcoid-like reactions', 'optic neuritis',
];
const DESIGNS = ['a case report', 'a cohort study', 'a disproportionality analysis'];
const OLDER_TOPICS = [
  'dosing in paediatric Crohn disease', 'cost-effectiveness in psoriasis', 'biosimilar switching outcomes',
  'serious infections in elderly patients', 'drug-induced lupus', 'tuberculosis reactivation despite screening',
  'treatment persistence in uveitis', 'demyelination after treatment start',
];

// The two newest weeks are the list as it stands; four weeks before them are older records.
const WINDOWS = [
  ['2026-12-14', '2026-12-20'],
  ['2026-12-07', '2026-12-13'],
];
const OLDER_WINDOWS = [
  ['2026-11-30', '2026-12-06'],
  ['2026-11-23', '2026-11-29'],
  ['2026-11-16', '2026-11-22'],
  ['2026-11-09', '2026-11-15'],
];

const seededId = (n) => `5e1a7c00-0000-4000-8000-${String(n).padStart(12, '0')}`;

function abstractFor(title, drug) {
  return [
    `Background: ${drug} is widely used, and rare adverse events keep being reported after approval.`,
    `Methods: We describe ${title.toLowerCase()}, with the timing of exposure, the dose and the course after withdrawal.`,
    'Results: The event began within weeks of starting treatment and resolved on stopping it; rechallenge was not attempted.',
    'Conclusions: Clinicians should keep this reaction in mind and report similar cases.',
  ].join(' ');
}

function makePaper(i, drug, window, decision) {
  const title = `${drug} and ${EVENTS[i % EVENTS.length]}: ${DESIGNS[i % DESIGNS.length]}`;
  const doi = i % 5 === 4 ? null : `10.5555/pv.${window[0].slice(0, 4)}.${String(i + 1).padStart(3, '0')}`;
  const pmid = i % 5 === 4 ? String(38000000 + i) : i % 3 === 0 ? String(39100000 + i) : null;
  const triage = decision === 'get' ? 'likely' : decision === 'skip' || i % 2 === 1 ? 'unlikely' : 'uncertain';
  return {
    item_id: seededId(i + 1),
    title,
    doi,
    pmid,
    authors: AUTHORS[i % AUTHORS.length].split(/;\s*| and /),
    journal: JOURNALS[i % JOURNALS.length],
    year: window[0].slice(0, 4),
    abstract: abstractFor(title, drug),
    links: {
      pubmed: pmid ? `https://pubmed.ncbi.nlm.nih.gov/${pmid}/` : null,
      doi: doi ? `https://doi.org/${doi}` : null,
      pmc: null,
    },
    decision,
    decided_by: decision === 'skip' ? 'reviewer' : decision === 'get' ? 'system' : '',
    triage: { likely: triage },
    window_start: window[0],
    window_end: window[1],
  };
}

function olderPaper(i, drug) {
  const window = OLDER_WINDOWS[i % OLDER_WINDOWS.length];
  const title = `${drug}: ${OLDER_TOPICS[i % OLDER_TOPICS.length]}`;
  const doi = `10.5555/pv.older.${String(i + 1).padStart(3, '0')}`;
  const decision = i % 3 === 0 ? 'skip' : i % 3 === 1 ? 'get' : '';
  return {
    item_id: seededId(100 + i),
    title,
    doi,
    pmid: String(37800000 + i * 17),
    authors: AUTHORS[(i + 2) % AUTHORS.length].split(/;\s*| and /),
    journal: JOURNALS[(i + 1) % JOURNALS.length],
    year: String(2025 + (i % 2)),
    abstract: abstractFor(title, drug),
    links: { pubmed: `https://pubmed.ncbi.nlm.nih.gov/${37800000 + i * 17}/`, doi: `https://doi.org/${doi}`, pmc: null },
    decision,
    decided_by: decision === 'skip' ? 'reviewer' : decision === 'get' ? 'system' : '',
    triage: { likely: decision === 'get' ? 'likely' : 'unlikely' },
    window_start: window[0],
    window_end: window[1],
    _older: true,
  };
}

/**
 * The seeded drug monitor's papers before its runs are known: twelve over two weeks, sixteen older
 * ones hidden. The first run that hands on its papers replaces them (the runs' weeks are the real
 * ones); until then pages that read only this list, like Get papers, see these.
 */
function seededPapers(monitor) {
  const drug = monitor.drug || monitor.name || 'Monitor';
  const recent = Array.from({ length: 12 }, (_, i) => makePaper(i, drug, WINDOWS[i % 2], i % 6 === 5 ? 'skip' : i % 4 === 3 ? '' : 'get'));
  return [...recent, ...Array.from({ length: 16 }, (_, i) => olderPaper(i, drug))].map((p) => ({ ...p, _seeded: true }));
}

/** Papers of runs whose week ended this long ago are older records, left out unless asked for. */
export const OLDER_AFTER_DAYS = 35;

function isOlder(item, now = Date.now()) {
  if (item._older) return true;
  if (!item._run || !item.window_end) return false;
  return Date.parse(`${item.window_end}T00:00:00Z`) < now - OLDER_AFTER_DAYS * 86_400_000;
}

function listOf(record, id) {
  const monitor = monitorOf(record, id);
  const data = of(record);
  if (!data.lists.has(id)) data.lists.set(id, monitor.id === SEEDED.monitorDrug ? seededPapers(monitor) : []);
  return data.lists.get(id);
}

const listed = (item) => !item._attached;
const needsJudging = (item) => item._untriaged === true;

function publicItem(item, { abstracts }) {
  const out = {};
  for (const [key, value] of Object.entries(item)) {
    if (key.startsWith('_')) continue;
    if (key === 'abstract' && !abstracts) continue;
    out[key] = value;
  }
  return out;
}

/** Replaces a monitor's list (test controls). */
export function setMonitorItems(record, monitorId, items) {
  of(record).lists.set(monitorId, items.map((i) => ({ ...i })));
}

/** Forgets every monitor's list, for when the monitors themselves are replaced. */
export function clearMonitorItems(record) {
  of(record).lists = new Map();
}

export const attachedPapers = (record) => of(record).attached;

const normDoi = (doi) => String(doi ?? '').trim().toLowerCase();

/**
 * A finished run's papers that need their full text join the monitor's list, unjudged; papers
 * already in the list (same DOI or PMID) are left out. Answers the item ids, one per paper, in
 * order (the existing id for a paper already listed).
 */
export function addMonitorPapers(record, monitorId, runId, papers) {
  let list = listOf(record, monitorId);
  if (runId != null && list.some((i) => i._seeded)) {
    list = list.filter((i) => !i._seeded);
    of(record).lists.set(monitorId, list);
  }
  const drug = workspaceOf(record).monitors.find((m) => m.id === monitorId)?.drug || 'The drug';
  return papers.map((paper, n) => {
    const doi = normDoi(paper.doi);
    const pmid = String(paper.pmid ?? '').trim();
    const known = list.find((i) => (doi && normDoi(i.doi) === doi) || (pmid && String(i.pmid ?? '') === pmid));
    if (known) return known.item_id;
    // A run's paper record has no citation details; the service would have them from the search.
    const k = list.length + n;
    const title = paper.title ?? '';
    const item = {
      item_id: randomUUID(),
      title,
      doi: paper.doi ?? null,
      pmid: paper.pmid ?? null,
      authors: Array.isArray(paper.authors) ? paper.authors : AUTHORS[k % AUTHORS.length].split(/;\s*| and /),
      journal: paper.journal ?? JOURNALS[k % JOURNALS.length],
      year: paper.year == null ? String(paper.window_end ?? '').slice(0, 4) : String(paper.year),
      abstract: paper.abstract ?? (title ? abstractFor(title, drug) : ''),
      links: {
        pubmed: paper.links?.pubmed ?? (pmid ? `https://pubmed.ncbi.nlm.nih.gov/${pmid}/` : null),
        doi: paper.links?.doi ?? (doi ? `https://doi.org/${paper.doi}` : null),
        pmc: paper.links?.pmc ?? null,
      },
      decision: '',
      decided_by: '',
      triage: { likely: null },
      window_start: paper.window_start ?? null,
      window_end: paper.window_end ?? null,
      _run: runId,
      _untriaged: true,
    };
    list.push(item);
    return item.item_id;
  });
}

// The service's abstract judgement, made up: papers whose title speaks of a harm.
const HARM = /\b(case report|adverse|reactions?|toxicity|injury|induced|infections?|lupus|demyelinat\w*|reactivation|lymphoma|hepatotoxicity|neuritis)\b/i;

function judge(item) {
  const likely = HARM.test(item.title ?? '') ? 'likely' : 'unlikely';
  item.triage = { likely };
  item._untriaged = false;
  if (item.decided_by !== 'reviewer') {
    item.decision = likely === 'likely' ? 'get' : '';
    item.decided_by = likely === 'likely' ? 'system' : '';
  }
}

function restoreSuggestion(item) {
  const likely = item.triage?.likely === 'likely';
  item.decision = likely ? 'get' : '';
  item.decided_by = likely ? 'system' : '';
}

// ---- Exports ----

const FILE_STEM = (monitor) => `${String(monitor.drug || monitor.name || 'monitor').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'monitor'}-papers-to-retrieve`;

function retrievalCsv(items) {
  const head = ['title', 'authors', 'journal', 'year', 'doi', 'pmid', 'decision', 'week'];
  const rows = items.map((i) => [i.title, (i.authors ?? []).join('; '), i.journal, i.year, i.doi, i.pmid, i.decision || 'review', `${i.window_start ?? ''} to ${i.window_end ?? ''}`]);
  return `\uFEFF${[head, ...rows].map((r) => r.map(csvCell).join(',')).join('\r\n')}\r\n`;
}

function retrievalRis(items) {
  return items
    .map((i) => {
      const lines = ['TY  - JOUR', `TI  - ${i.title ?? ''}`];
      for (const a of i.authors ?? []) lines.push(`AU  - ${a}`);
      if (i.journal) lines.push(`JO  - ${i.journal}`);
      if (i.year) lines.push(`PY  - ${i.year}`);
      if (i.doi) lines.push(`DO  - ${i.doi}`);
      if (i.pmid) lines.push(`AN  - PMID:${i.pmid}`);
      lines.push('ER  - ');
      return lines.join('\r\n');
    })
    .join('\r\n\r\n')
    .concat('\r\n');
}

const EXPORTS = {
  csv: { write: retrievalCsv, type: 'text/csv; charset=utf-8' },
  ris: { write: retrievalRis, type: 'application/x-research-info-systems' },
};

// ---- File matching ----

const DOI_IN = /10\.\d{4,9}[/_][^\s"'<>]+/i;
const PMID_IN = /(?:^|[^\d])(\d{7,8})(?:[^\d]|$)/;
const PMCID_IN = /PMC\d{5,9}/i;

const stemOf = (filename) => String(filename).split(/[\\/]/).pop().replace(/\.[^.]+$/, '');
// File names cannot hold "/", so "10.1000/x" is written "10.1000_x" (or encoded).
const doiKey = (text) => normDoi(text).replace(/_/g, '/').replace(/[.,;)\]]+$/, '');

function decoded(name) {
  try {
    return decodeURIComponent(name);
  } catch {
    return name;
  }
}

function matchFile(doc, items) {
  const stem = decoded(stemOf(doc.filename));
  const doi = DOI_IN.exec(stem)?.[0];
  if (doi) {
    const key = doiKey(doi);
    const item = items.find((i) => i.doi && doiKey(i.doi) === key);
    if (item) return { item, by: 'doi_filename' };
  }
  const pmcid = PMCID_IN.exec(stem)?.[0]?.toUpperCase();
  if (pmcid) {
    const item = items.find((i) => String(i._pmcid ?? '').toUpperCase() === pmcid);
    if (item) return { item, by: 'pmcid_filename' };
  }
  const pmid = PMID_IN.exec(stem.replace(/pmid[\s_-]*/i, ' '))?.[1];
  if (pmid) {
    const item = items.find((i) => String(i.pmid ?? '') === pmid);
    if (item) return { item, by: 'pmid_filename' };
  }
  const text = doc.stored?.bytes ? doc.stored.bytes.toString('latin1') : '';
  if (text) {
    const lower = text.toLowerCase();
    for (const item of items) if (item.doi && lower.includes(normDoi(item.doi))) return { item, by: 'doi_text' };
    for (const item of items) if (item.pmid && new RegExp(`PMID:?\\s*${item.pmid}\\b`, 'i').test(text)) return { item, by: 'pmid_text' };
    for (const item of items) if (item._pmcid && lower.includes(String(item._pmcid).toLowerCase())) return { item, by: 'pmcid_text' };
    for (const item of items) if (item.title && item.title.length > 12 && lower.includes(item.title.toLowerCase())) return { item, by: 'title_text' };
  }
  return { item: null, by: null };
}

const sha = (doc) => doc.stored?.sha256 ?? (doc.stored?.bytes ? createHash('sha256').update(doc.stored.bytes).digest('hex') : null);

function documentOf(record, id) {
  if (typeof id !== 'string' || id === '') throw invalid('document_id', 'Input should be a valid string', 'string_type');
  const doc = storedDocument(record, id);
  if (!doc) throw notFound('Document');
  return doc;
}

function attach(record, monitorId, item, doc) {
  item._attached = doc.id;
  item._attached_sha = sha(doc);
  of(record).attached.push({ monitor_id: monitorId, item_id: item.item_id, document_id: doc.id });
}

const DOI_SHAPE = /^10\.\d{4,9}\/\S+$/;

function itemIdsOf(body) {
  const ids = body.item_ids;
  if (!Array.isArray(ids) || ids.length === 0) throw invalid('item_ids', 'List should have at least 1 item', 'too_short');
  if (ids.length > DECISION_BATCH) throw invalid('item_ids', `List should have at most ${DECISION_BATCH} items`, 'too_long');
  if (!ids.every((id) => typeof id === 'string')) throw invalid('item_ids', 'Input should be a valid string', 'string_type');
  return ids;
}

export const PV_MONITOR_ITEM_ROUTES = [
  [
    'GET',
    'pv/monitors/:id/to_retrieve',
    ({ record, params, url }) => {
      const list = listOf(record, params.id).filter(listed);
      const abstracts = url.searchParams.get('abstracts') === 'true';
      const older = url.searchParams.get('include_older') === 'true';
      const shown = older ? list : list.filter((i) => !isOlder(i));
      return [200, { items: shown.map((i) => publicItem(i, { abstracts })), untriaged: list.filter(needsJudging).length, hidden_older: older ? 0 : list.length - shown.length }];
    },
  ],
  [
    'PATCH',
    'pv/monitors/:id/to_retrieve',
    ({ record, params, body }) => {
      const input = objectBody(body);
      const ids = itemIdsOf(input);
      const decision = input.decision ?? null;
      if (decision !== null && decision !== 'get' && decision !== 'skip') throw invalid('decision', "Input should be 'get', 'skip' or null", 'literal_error');
      const list = listOf(record, params.id);
      const items = ids.map((id) => list.find((i) => i.item_id === id && listed(i)));
      if (items.some((i) => !i)) throw notFound('Item');
      for (const item of items) {
        if (decision === null) restoreSuggestion(item);
        else Object.assign(item, { decision, decided_by: 'reviewer' });
      }
      return [200, { updated: items.length }];
    },
  ],
  [
    'GET',
    'pv/monitors/:id/to_retrieve.:format',
    ({ record, params, url }) => {
      const format = EXPORTS[params.format];
      if (!format) throw notFound('Export format');
      const scope = url.searchParams.get('scope') ?? 'recommended';
      if (scope !== 'recommended' && scope !== 'all') throw new HttpError(422, { detail: [{ loc: ['query', 'scope'], msg: "Input should be 'recommended' or 'all'", type: 'literal_error' }] });
      const monitor = monitorOf(record, params.id);
      // Older records stay out of the files as they stay out of the list.
      const list = listOf(record, params.id).filter((i) => listed(i) && !isOlder(i));
      const items = scope === 'all' ? list : list.filter((i) => i.decision === 'get');
      const name = `${FILE_STEM(monitor)}.${params.format}`;
      return [200, Buffer.from(format.write(items)), { 'Content-Type': format.type, 'Content-Disposition': `attachment; filename="${name}"` }];
    },
  ],
  [
    'POST',
    'pv/monitors/:id/to_retrieve/triage',
    ({ record, params, body }) => {
      objectBody(body);
      const waiting = listOf(record, params.id).filter(needsJudging);
      const pass = waiting.slice(0, TRIAGE_PASS);
      for (const item of pass) judge(item);
      return [200, { checked: pass.length, remaining: waiting.length - pass.length }];
    },
  ],
  [
    'POST',
    'pv/monitors/:id/to_retrieve/match',
    ({ record, params, body }) => {
      const input = objectBody(body);
      const ids = input.document_ids;
      if (!Array.isArray(ids) || ids.length === 0) throw invalid('document_ids', 'List should have at least 1 item', 'too_short');
      const docs = ids.map((id) => documentOf(record, id));
      const items = listOf(record, params.id);
      const firstFor = new Map();
      const matches = docs.map((doc) => {
        const { item, by } = matchFile(doc, items);
        const hash = sha(doc);
        const sameFile = hash ? items.find((i) => i._attached && i._attached_sha === hash) : undefined;
        const out = { document_id: doc.id, filename: doc.filename, item_id: item?.item_id ?? null, by, duplicate_of: null, already_has_text: false };
        if (sameFile) {
          out.item_id = sameFile.item_id;
          out.by = out.by ?? 'file_hash';
          out.duplicate_of = { kind: 'same_file', title: sameFile.title, document_id: sameFile._attached };
        } else if (item) {
          const earlier = firstFor.get(item.item_id);
          if (earlier) out.duplicate_of = { kind: 'same_batch', title: item.title, document_id: earlier };
          else firstFor.set(item.item_id, doc.id);
          out.already_has_text = Boolean(item._attached);
        }
        return out;
      });
      return [200, matches];
    },
  ],
  [
    'POST',
    'pv/monitors/:id/to_retrieve/add_new',
    ({ record, params, body }) => {
      const input = objectBody(body);
      const doc = documentOf(record, input.document_id);
      const title = typeof input.title === 'string' ? input.title.trim() : '';
      if (title === '') throw invalid('title', 'String should have at least 1 character', 'string_too_short');
      const doi = input.doi == null ? '' : String(input.doi).trim();
      if (doi !== '' && !DOI_SHAPE.test(doi)) throw new HttpError(422, { detail: `${doi} is not a DOI.` });
      const list = listOf(record, params.id);
      const known = doi ? list.find((i) => normDoi(i.doi) === normDoi(doi)) : undefined;
      if (known) throw new HttpError(409, { detail: 'This paper is already in this monitor.', item_id: known.item_id });
      const newest = list.filter((i) => i.window_end).sort((a, b) => (a.window_end < b.window_end ? 1 : -1))[0];
      const item = {
        item_id: randomUUID(),
        title,
        doi: doi || null,
        pmid: null,
        authors: [],
        journal: '',
        year: '',
        abstract: '',
        links: { pubmed: null, doi: doi ? `https://doi.org/${doi}` : null, pmc: null },
        decision: 'get',
        decided_by: 'reviewer',
        triage: { likely: null },
        window_start: newest?.window_start ?? null,
        window_end: newest?.window_end ?? null,
      };
      list.push(item);
      attach(record, params.id, item, doc);
      return [200, { item_id: item.item_id, document_id: doc.id, status: 'queued' }];
    },
  ],
  [
    'POST',
    'pv/monitors/:id/items/:item/pdf',
    ({ record, params, body }) => {
      const input = objectBody(body);
      const item = listOf(record, params.id).find((i) => i.item_id === params.item);
      if (!item) throw notFound('Item');
      const upload = uploadedDocuments(record).find((d) => d.id === input.document_id);
      if (!upload) throw notFound('Document');
      if (!upload.confirmed) throw new HttpError(409, { detail: 'Confirm the upload first.' });
      if (item._attached) throw new HttpError(409, { detail: 'This paper already has its file.' });
      attach(record, params.id, item, upload);
      return [200, { item_id: params.item, document_id: input.document_id, status: 'queued' }];
    },
  ],
];

export const pvMonitorItemControls = {
  // Adds papers to a monitor's list as a finished run would: {monitor_id, run_id?, papers, sub?}.
  'POST /__control/monitor-items': ({ ctx, body }) => {
    if (body === null || typeof body !== 'object' || typeof body.monitor_id !== 'string' || !Array.isArray(body.papers)) {
      throw new HttpError(400, { detail: 'name a monitor_id and give papers' });
    }
    const record = ctx.state.of(typeof body.sub === 'string' ? body.sub : ctx.defaultSub);
    return { item_ids: addMonitorPapers(record, body.monitor_id, body.run_id ?? null, body.papers) };
  },
  // Listed papers with a DOI and no file yet, for tests that name files after them: {monitor_id, count?}.
  'POST /__control/monitor-items/dois': ({ ctx, body }) => {
    if (body === null || typeof body !== 'object' || typeof body.monitor_id !== 'string') throw new HttpError(400, { detail: 'name a monitor_id' });
    const record = ctx.state.of(typeof body.sub === 'string' ? body.sub : ctx.defaultSub);
    const found = listOf(record, body.monitor_id).filter((i) => listed(i) && !isOlder(i) && i.doi).slice(0, Number(body.count ?? 2));
    return { dois: found.map((i) => i.doi), item_ids: found.map((i) => i.item_id) };
  },
};
