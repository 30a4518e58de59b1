// Discovery and Search Assist: fixture records per source and kind, paging with totals, full
// records, direct exports, export jobs that move on with each poll (listed in `user/jobs`), and
// search strategies. Export files are written safely: every CSV field quoted and formula
// guarded, line breaks inside RIS values turned into blanks.
import { randomUUID } from 'node:crypto';

import { HttpError } from '../http.mjs';
import { balanceOf, spend } from '../records/credits.mjs';
import { intQuery, invalid, notFound, objectBody } from './helpers.mjs';
import { SEEDED, workspaceOf } from './workspace.mjs';

export const SOURCES = [
  { name: 'pubmed', label: 'PubMed', domain: 'papers', configured: true, covers: 'Biomedical journals indexed by the National Library of Medicine.' },
  { name: 'europepmc', label: 'Europe PMC', domain: 'papers', configured: true, covers: 'Life-science literature, preprints and full text.' },
  { name: 'openalex', label: 'OpenAlex', domain: 'papers', configured: true, covers: 'An open catalogue of scholarly works across every discipline.', caveat: 'Abstracts are rebuilt from an index and may lose formatting.' },
  { name: 'semanticscholar', label: 'Semantic Scholar', domain: 'papers', configured: true, covers: 'Papers with citation context across science.' },
  { name: 'crossref', label: 'Crossref', domain: 'papers', configured: true, covers: 'Metadata deposited by publishers with their DOIs.' },
  { name: 'core', label: 'CORE', domain: 'papers', configured: false, covers: 'Open-access papers from repositories worldwide.' },
  { name: 'ppubs', label: 'USPTO', domain: 'patents', configured: true, covers: 'US granted patents and published applications, full text.' },
  { name: 'epo_ops', label: 'EPO', domain: 'patents', configured: true, covers: 'Worldwide patent documents from the European Patent Office.', caveat: 'Full text is served for EP documents only; others link to Espacenet.' },
  { name: 'tmsearch', label: 'USPTO', domain: 'trademarks', configured: true, covers: 'The US trademark register with filing history.' },
];

const PAPER_TOPICS = [
  'Telehealth cardiac rehabilitation', 'Home-based exercise after myocardial infarction', 'Remote monitoring in heart failure',
  'Adherence to cardiac rehabilitation in older adults', 'Mobile health for secondary prevention', 'Video-supervised training in coronary disease',
  'Wearable activity trackers after cardiac surgery', 'Nurse-led telephone follow-up', 'Hybrid centre and home rehabilitation',
];
const JOURNALS = ['Eur J Prev Cardiol', 'Heart', 'J Cardiopulm Rehabil Prev', 'BMJ Open', 'Circulation', 'JMIR mHealth uHealth'];
const SURNAMES = ['Okafor', 'Lindqvist', 'Moreau', 'Tanaka', 'Haddad', 'Novak', 'Ferreira', 'Kowalski', 'Singh', 'Brennan'];
const paperSources = SOURCES.filter((s) => s.domain === 'papers' && s.configured).map((s) => s.name);

function paper(i) {
  const topic = PAPER_TOPICS[i % PAPER_TOPICS.length];
  const authors = Array.from({ length: 1 + (i % 6) }, (_, k) => `${SURNAMES[(i + k) % SURNAMES.length]} ${String.fromCharCode(65 + ((i + k) % 26))}`);
  const record = {
    title: `${topic}: ${['a randomised trial', 'a cohort study', 'a systematic review', 'a pilot study'][i % 4]} (${2015 + (i % 10)})`,
    url: `https://doi.org/10.5555/fvx.${1000 + i}`,
    providers: [paperSources[i % paperSources.length], ...(i % 3 === 0 ? [paperSources[(i + 1) % paperSources.length]] : [])],
    authors,
    venue: JOURNALS[i % JOURNALS.length],
    year: 2015 + (i % 10),
    abstract: i % 7 === 3 ? '' : `We studied ${topic.toLowerCase()} in ${120 + i * 7} participants. Adherence at 12 weeks was ${55 + (i % 30)}% against ${40 + (i % 20)}% in usual care.`,
    doi: `10.5555/fvx.${1000 + i}`,
    oa_pdf_url: i % 4 === 0 ? `https://europepmc.org/articles/PMC${900000 + i}/pdf` : '',
    has_fulltext: i % 3 === 0,
    cited_by_count: i % 5 === 0 ? null : (i * 13) % 240,
  };
  // Crafted records: an address that would run script, a plain http one, and cells a spreadsheet would evaluate.
  if (i === 0) Object.assign(record, { title: '=HYPERLINK("https://evil.example","Click") and spreadsheet formulas in exports', url: 'javascript:alert(1)', authors: ['-Minus A', '@At B', '+Plus C', 'Dee D', 'Eve E'] });
  if (i === 1) Object.assign(record, { url: 'http://insecure.example.org/paper/1', oa_pdf_url: 'JaVaScRiPt:alert(2)' });
  return record;
}

const ASSIGNEES = ['Northwind Medical', 'Contoso Health', 'Fabrikam Devices', 'Tailspin Biotech'];
function patent(i) {
  const us = i % 2 === 0;
  const number = i === 0 ? 'US 2020/0123456 A1' : us ? `US ${11_200_000 + i * 37} B2` : `EP ${3_400_000 + i * 11} A1`;
  return {
    title: ['Wearable cardiac monitor with adaptive sampling', 'System for remote supervision of exercise', 'Method of scoring rehabilitation adherence', 'Telemetry patch with flexible electrodes'][i % 4] + (i > 3 ? ` (${i})` : ''),
    url: us ? `https://ppubs.uspto.gov/pubwebapp/external.html?q=${encodeURIComponent(number)}` : `https://worldwide.espacenet.com/patent/search?q=${encodeURIComponent(number)}`,
    providers: [us ? 'ppubs' : 'epo_ops'],
    publication_number: number,
    assignees: [ASSIGNEES[i % ASSIGNEES.length]],
    inventors: [`${SURNAMES[i % 10]} ${String.fromCharCode(65 + i)}`, `${SURNAMES[(i + 3) % 10]} K`],
    date: `20${18 + (i % 7)}-0${1 + (i % 9)}-1${i % 9}`,
    country: us ? 'US' : 'EP',
    abstract: 'A device records heart rhythm during home exercise and reports sessions to a clinician, adjusting its sampling rate to the detected effort.',
    source_id: `src-${i}`,
    source_db: us ? 'US-PGPUB' : 'EPODOC',
    claims_url: us ? undefined : `https://worldwide.espacenet.com/patent/search?q=${encodeURIComponent(number)}&tab=claims`,
  };
}

function trademark(i) {
  return {
    title: ['CARDIOSTEP', 'REHABIQ', 'HEARTLOOP', 'PULSEPATH', 'MOVEWELL'][i % 5] + (i >= 5 ? ` ${i}` : ''),
    url: `https://tsdr.uspto.gov/#caseNumber=${97_000_000 + i}`,
    providers: ['tmsearch'],
    serial_number: String(97_000_000 + i),
    registration_number: i % 3 === 0 ? null : String(7_100_000 + i),
    owner: `${ASSIGNEES[i % ASSIGNEES.length]} LLC`,
    abstract: 'Downloadable software for tracking cardiac rehabilitation exercise; medical monitoring services.',
    alive: i % 4 === 3 ? null : i % 4 !== 2,
    international_classes: ['009', '044', '042', '010'].slice(0, 1 + (i % 4)),
  };
}

const STATUSES = ['RECRUITING', 'COMPLETED', 'ACTIVE_NOT_RECRUITING', 'TERMINATED', 'NOT_YET_RECRUITING', 'WITHDRAWN'];
function trial(i) {
  const nct = `NCT0${String(4_100_000 + i * 17).padStart(7, '0')}`;
  return {
    title: `${['Home-based', 'Tele-supervised', 'Hybrid', 'App-guided'][i % 4]} cardiac rehabilitation in older adults ${i + 1}`,
    url: `https://clinicaltrials.gov/study/${nct}`,
    providers: ['ctgov'],
    nct_id: nct,
    status: STATUSES[i % STATUSES.length],
    phase: ['PHASE2', 'PHASE3', 'NA', null][i % 4],
    has_results: i % 3 === 1,
    conditions: ['Coronary disease', 'Heart failure', 'Myocardial infarction', 'Ageing', 'Frailty'].slice(0, 1 + (i % 5)),
    interventions: ['Telehealth exercise', 'Usual care'].slice(0, 1 + (i % 2)),
    sponsor: ['Oslo University Hospital', 'Northwind Oncology', 'Karolinska Institutet'][i % 3],
    start_date: `20${19 + (i % 6)}-0${1 + (i % 9)}`,
    completion_date: `20${22 + (i % 6)}-1${i % 3}`,
    enrollment: i % 5 === 4 ? null : 80 + i * 11,
  };
}

const POOLS = { papers: 137, patents: 64, trademarks: 23, trials: 58 };
const MAKE = { papers: paper, patents: patent, trademarks: trademark, trials: trial };
const poolOf = (kind) => Array.from({ length: POOLS[kind] }, (_, i) => MAKE[kind](i));
const POOL_CACHE = {};
const pool = (kind) => (POOL_CACHE[kind] ??= poolOf(kind));
const DOMAINS = ['papers', 'patents', 'trademarks', 'trials'];

function providerStatuses(kind, chosen, total) {
  if (kind === 'trials') return [{ domain: 'trials', provider: 'ctgov', state: 'ok', total, error: null }];
  return SOURCES.filter((s) => s.domain === kind && (chosen.length === 0 || chosen.includes(s.name) || !s.configured)).map((s) => {
    if (!s.configured) return { domain: kind, provider: s.name, state: 'disabled', total: null, error: 'This source is not connected yet.' };
    if (s.name === 'crossref') return { domain: kind, provider: s.name, state: 'error', total: null, error: 'Crossref took too long to answer.' };
    const share = pool(kind).filter((r) => r.providers.includes(s.name)).length;
    return { domain: kind, provider: s.name, state: 'ok', total: share * 40, error: null };
  });
}

const nativeFor = (name, query) => (name === 'pubmed' ? `(${query})[tiab] AND english[lang]` : name === 'openalex' ? `title_and_abstract.search:${query}` : query);

function search(record, input) {
  const query = typeof input.query === 'string' ? input.query.trim() : '';
  if (query === '') throw invalid('query', 'String should have at least 1 character', 'string_too_short');
  const domains = Array.isArray(input.domains) ? input.domains.filter((d) => DOMAINS.includes(d)) : [];
  if (domains.length === 0) throw invalid('domains', 'List should have at least 1 item', 'too_short');
  const offset = Number.isInteger(input.offset) && input.offset >= 0 ? input.offset : 0;
  const per = Number.isInteger(input.results_per_source) ? Math.min(100, Math.max(1, input.results_per_source)) : 25;
  const chosen = Array.isArray(input.sources) ? input.sources : [];
  const empty = /zzz|nothing/i.test(query);
  const answer = { query, papers: [], patents: [], trademarks: [], trials: [], providers: [], source_queries: {}, query_notes: {}, validation: [], credits_charged: 0 };
  for (const kind of domains) {
    let list = pool(kind);
    if (kind !== 'trials' && chosen.length > 0) list = list.filter((r) => r.providers.some((p) => chosen.includes(p)));
    if (kind === 'trials' && Array.isArray(input.trial_query?.nct_ids)) list = list.filter((r) => input.trial_query.nct_ids.includes(r.nct_id));
    if (empty) list = [];
    answer[kind] = list.slice(offset, offset + per);
    answer.providers.push(...providerStatuses(kind, chosen, list.length));
  }
  if (input.mode === 'advanced' && input.source_queries && typeof input.source_queries === 'object') {
    answer.source_queries = { ...input.source_queries };
  } else if (!domains.includes('trials')) {
    for (const s of SOURCES) if (s.configured && domains.includes(s.domain) && (chosen.length === 0 || chosen.includes(s.name))) answer.source_queries[s.name] = nativeFor(s.name, query);
    answer.interpreted_question = `Studies of ${query.replace(/\?$/, '')}`;
    answer.query_notes = { pubmed: ['MeSH term "Telemedicine" added for telehealth.'] };
  }
  if (answer.source_queries.pubmed?.includes('[tiab')) answer.validation = [];
  if (offset === 0 && !empty) {
    // The first page costs a credit when there is one to take.
    answer.credits_charged = balanceOf(record).total >= 1 || balanceOf(record).unlimited ? spend(record, 1, { note: 'Discovery search' }) : 0;
  }
  return answer;
}

// ---- Full records ----

function patentDocument(number) {
  const found = pool('patents').find((p) => p.publication_number === number);
  if (!found) throw notFound('Patent');
  if (found.country === 'EP' && Number(found.source_id.slice(4)) % 4 === 1) {
    throw new HttpError(502, { detail: 'The European Patent Office did not return this document.' });
  }
  return {
    publication_number: found.publication_number, date: found.date, assignees: found.assignees, inventors: found.inventors,
    application_number: `17/${String(300_000 + found.publication_number.length * 911).padStart(6, '0')}`, primary_examiner: 'Ruiz, Marta',
    page_count: 24, cited_patents: ['US 9,100,000 B2', 'US 10,220,101 B1', 'EP 2 900 111 A1'], cpc_codes: ['A61B5/0245', 'G16H40/67'], ipc_codes: ['A61B5/00'],
    government_interest: found.country === 'US' ? 'This invention was made with government support under grant HL-000123.' : '',
    abstract: found.abstract,
    claims: Array.from({ length: 12 }, (_, k) => `${k + 1}. A monitoring device according to claim ${Math.max(1, k)}, wherein the sampling rate follows the detected effort.`).join('\n'),
    background: 'Cardiac rehabilitation at home lacks the supervision available in a centre.\n'.repeat(6),
    description: 'The device comprises a flexible patch, a processor and a radio.\n'.repeat(20),
    url: found.url,
  };
}

function trademarkDocument(serial) {
  const found = pool('trademarks').find((t) => t.serial_number === serial);
  if (!found) throw notFound('Trademark');
  return {
    status: found.alive === false ? 'Abandoned after an office action went unanswered' : 'Registered', status_date: '2025-06-02', serial_number: serial,
    filing_date: '2022-03-14', publication_date: '2023-01-10', registration_date: found.registration_number ? '2023-04-04' : null,
    mark_types: ['Trademark', 'Service mark'], mark_drawing: 'Standard characters', disclaimer: 'No claim is made to the exclusive right to use "STEP" apart from the mark as shown.',
    owners: [{ name: found.owner, address: '1 Harbour Way, Seattle, WA', emails: ['legal@northwind.example'] }, { name: 'Contoso Health Inc.', address: 'Dublin, Ireland', emails: [] }],
    attorney: { name: 'Priya Raman', address: 'Raman IP, Austin, TX', emails: ['docket@ramanip.example'] },
    assignment_count: 2, proceeding_count: found.alive === false ? 1 : 0,
    prosecution_history: Array.from({ length: 14 }, (_, k) => ({ date: k === 13 ? null : `2022-${String(3 + (k % 9)).padStart(2, '0')}-${10 + k}`, description: ['New application entered', 'Assigned to examiner', 'Non-final action mailed', 'Response received', 'Approved for publication'][k % 5] })),
    url: found.url,
  };
}

function trialDocument(nct) {
  const found = pool('trials').find((t) => t.nct_id === nct);
  if (!found) throw notFound('Trial');
  const groups = [{ id: 'EG000', title: 'Telehealth', description: 'Twelve weeks of video-supervised exercise.' }, { id: 'EG001', title: 'Usual care', description: '' }];
  return {
    ...found, study_type: 'INTERVENTIONAL', collaborators: ['National Heart Foundation'], locations_count: 7,
    results_first_posted: found.has_results ? '2025-02-11' : null, last_update: '2026-10-01',
    abstract: `This trial compares ${found.interventions.join(' and ').toLowerCase()} in adults over 65.\nThe primary outcome is adherence at 12 weeks.`,
    arms: [{ label: 'Telehealth', type: 'EXPERIMENTAL', description: 'Video-supervised sessions three times a week' }, { label: 'Usual care', type: 'ACTIVE_COMPARATOR' }],
    adverse_events: found.has_results
      ? {
          serious: [{ term: 'Atrial fibrillation', organ_system: 'Cardiac disorders', stats: [{ group_id: 'EG000', affected: 2, at_risk: 60 }, { group_id: 'EG001', affected: 0, at_risk: 12 }] }],
          other: [{ term: 'Muscle soreness', organ_system: 'Musculoskeletal', stats: [{ group_id: 'EG000', affected: 11, at_risk: 60 }] }],
          groups, frequency_threshold: 5,
        }
      : null,
  };
}

// ---- Export files ----

export function guard(value) {
  const text = value === null || value === undefined ? '' : Array.isArray(value) ? value.join('; ') : String(value);
  return /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
}
export const csvField = (value) => `"${guard(value).replace(/"/g, '""')}"`;

const COLUMNS = {
  papers: ['title', 'authors', 'venue', 'year', 'doi', 'url', 'abstract', 'providers'],
  patents: ['publication_number', 'title', 'assignees', 'inventors', 'date', 'country', 'url', 'abstract', 'providers'],
  trademarks: ['serial_number', 'registration_number', 'title', 'owner', 'alive', 'international_classes', 'url', 'abstract'],
  trials: ['nct_id', 'title', 'status', 'phase', 'conditions', 'interventions', 'sponsor', 'start_date', 'completion_date', 'enrollment', 'url'],
};

export function csvFile(kind, records) {
  const columns = COLUMNS[kind];
  const lines = [columns.map(csvField).join(','), ...records.map((r) => columns.map((c) => csvField(r?.[c])).join(','))];
  return Buffer.from(`\uFEFF${lines.join('\r\n')}\r\n`, 'utf8');
}

const oneLine = (value) => String(value ?? '').replace(/[\r\n]+/g, ' ');
export function risFile(records) {
  const out = [];
  for (const r of records) {
    out.push('TY  - JOUR', `TI  - ${oneLine(r.title)}`);
    for (const a of Array.isArray(r.authors) ? r.authors : []) out.push(`AU  - ${oneLine(a)}`);
    if (r.venue) out.push(`JO  - ${oneLine(r.venue)}`);
    if (r.year) out.push(`PY  - ${oneLine(r.year)}`);
    if (r.doi) out.push(`DO  - ${oneLine(r.doi)}`);
    if (r.url) out.push(`UR  - ${oneLine(r.url)}`);
    if (r.abstract) out.push(`AB  - ${oneLine(r.abstract)}`);
    out.push('ER  - ', '');
  }
  return Buffer.from(out.join('\r\n'), 'utf8');
}

const slug = (text) => String(text ?? '').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40) || 'export';
const fileHeaders = (name, type) => ({ 'Content-Type': type, 'Content-Disposition': `attachment; filename="${name}"` });

// ---- Export jobs ----

const stores = new WeakMap();
function discoveryOf(record) {
  let store = stores.get(record);
  if (!store) {
    store = { jobs: new Map(), harvests: new Map(), next: 1 };
    stores.set(record, store);
    seedExport(record, store);
  }
  return store;
}

const iso = (ms) => new Date(ms).toISOString();

function provenanceOf(h) {
  const names = h.domain === 'trials' ? ['ctgov'] : SOURCES.filter((s) => s.domain === h.domain && s.configured).map((s) => s.name);
  return names.map((name, k) => {
    const report = h.source_report.find((r) => r.provider === name);
    const label = SOURCES.find((s) => s.name === name)?.label ?? 'ClinicalTrials.gov';
    return {
      provider: name, label, records: report?.records ?? 0, total: name === 'crossref' ? null : (report?.records ?? 0) * 3 + 120,
      stopped_because: report?.stopped_because ?? null, query: nativeFor(name, h.query),
      note: name === 'openalex' ? 'Searched titles and abstracts.' : null, query_notes: name === 'pubmed' ? ['MeSH term "Telemedicine" added.'] : [],
      calls: Array.from({ length: k === 0 ? 3 : 1 }, (_, c) => ({ endpoint: `${name}/search`, query: `${nativeFor(name, h.query)} page ${c + 1}`, status: name === 'crossref' ? null : c === 2 ? 429 : 200 })),
    };
  });
}

function makeHarvest(store, jobId, domain, fields) {
  const id = `hv-${store.next++}-${domain}`;
  const sources = domain === 'trials' ? ['ctgov'] : SOURCES.filter((s) => s.domain === domain && s.configured).map((s) => s.name);
  const target = fields.target_records;
  const h = {
    id, job_id: jobId, status: 'pending', domain, query: fields.query, created_at: iso(fields.now), records_collected: 0, target_records: target,
    records_ceiling: domain === 'patents' ? target * sources.length : null, with_abstract: null, include_full_text: fields.include_full_text === true,
    abstracts_only: fields.abstracts_only === true, file_ready: false, file_name: null, harvested_records: null, duplicates_removed: null,
    source_report: sources.map((provider) => ({ provider, records: 0, stopped_because: null })), provenance: [], note: null, error: null,
    format: fields.format === 'ris' && domain === 'papers' ? 'ris' : 'csv',
  };
  store.harvests.set(id, h);
  return h;
}

/** One poll's worth of progress: half way, then done. */
function advance(h) {
  if (h.status === 'complete' || h.status === 'failed') return;
  const ceiling = h.records_ceiling ?? h.target_records;
  const cap = Math.min(ceiling, h.domain === 'trademarks' ? pool('trademarks').length * 4 : ceiling);
  if (h.status === 'pending') {
    h.status = 'running';
    h.records_collected = Math.ceil(cap / 2);
  } else {
    h.status = 'complete';
    h.harvested_records = cap;
    h.duplicates_removed = Math.floor(cap / 10);
    h.records_collected = cap - h.duplicates_removed;
    h.file_ready = true;
    h.file_name = `folvendrix-${h.domain}-${slug(h.query)}.${h.format}`;
    if (h.domain === 'papers') h.with_abstract = Math.floor(h.records_collected * 0.8);
    if (h.domain === 'trademarks' && cap < ceiling) h.note = 'The trademark register held fewer marks than asked for.';
  }
  const share = Math.floor(h.records_collected / h.source_report.length);
  h.source_report.forEach((r, k) => {
    r.records = share;
    if (h.status === 'complete') r.stopped_because = k === 1 && h.domain === 'papers' ? 'ceiling' : r.provider === 'crossref' ? 'error' : 'target';
  });
  h.provenance = provenanceOf(h);
}

function jobAnswer(store, jobId) {
  const job = store.jobs.get(jobId);
  const exports = job.harvests.map((id) => publicHarvest(store.harvests.get(id)));
  return { job_id: jobId, status: job.status, exports };
}
const publicHarvest = ({ job_id, format, ...h }) => ({ ...h, source_report: h.source_report.map((r) => ({ ...r })), provenance: h.provenance });

function syncListed(record, store, jobId) {
  const job = store.jobs.get(jobId);
  const harvests = job.harvests.map((id) => store.harvests.get(id));
  job.status = harvests.some((h) => h.status === 'failed') ? 'failed' : harvests.every((h) => h.status === 'complete') ? 'complete' : harvests.some((h) => h.status !== 'pending') ? 'running' : 'pending';
  const listed = workspaceOf(record).jobs.find((j) => j.id === jobId);
  if (listed) {
    listed.status = job.status;
    listed.updated_at = iso(Date.now());
    listed.discovery_export_jobs = harvests.map((h) => ({ query: h.query, domain: h.domain, records_collected: h.records_collected, target_records: h.target_records }));
  }
}

function seedExport(record, store) {
  const listed = workspaceOf(record).jobs.find((j) => j.id === SEEDED.discoveryExport);
  if (!listed) return;
  const now = Date.parse(listed.created_at);
  const query = listed.discovery_export_jobs?.[0]?.query ?? 'CRISPR base editing';
  const h = makeHarvest(store, listed.id, 'papers', { query, target_records: 500, now, format: 'csv' });
  advance(h);
  advance(h);
  const kept = listed.discovery_export_jobs?.[0]?.records_collected ?? h.records_collected;
  Object.assign(h, { records_collected: kept, harvested_records: 500, duplicates_removed: 500 - kept, with_abstract: Math.floor(kept * 0.8) });
  store.jobs.set(listed.id, { status: 'complete', harvests: [h.id] });
  listed.discovery_export_jobs = [{ query, domain: 'papers', records_collected: h.records_collected, target_records: 500 }];
}

function startJob(record, input) {
  const store = discoveryOf(record);
  const query = typeof input.query === 'string' ? input.query.trim() : '';
  if (query === '') throw invalid('query', 'String should have at least 1 character', 'string_too_short');
  const domains = Array.isArray(input.domains) ? input.domains.filter((d) => DOMAINS.includes(d)) : [];
  if (domains.length === 0) throw invalid('domains', 'List should have at least 1 item', 'too_short');
  const target = input.target_records;
  if (!Number.isInteger(target) || target < 1 || target > 10_000) throw invalid('target_records', 'Input should be a whole number from 1 to 10000', 'int_parsing');
  const id = randomUUID();
  const now = Date.now();
  const harvests = domains.map((domain) =>
    makeHarvest(store, id, domain, {
      query, target_records: target, now, format: input.format,
      include_full_text: input.full_text?.[domain] === true || (domain === 'trials' ? false : input.include_full_text === true && input.full_text === undefined),
      abstracts_only: input.abstracts_only_for?.[domain] === true,
    }),
  );
  store.jobs.set(id, { status: 'pending', harvests: harvests.map((h) => h.id) });
  const { jobs } = workspaceOf(record);
  jobs.push({
    id, job_type: 'discovery_export', status: 'pending', created_at: iso(now), updated_at: iso(now), access: 'owner', share_count: 0, contains_phi: false,
    logo_icon: null, logo_color: null, run_by_name: null, run_by_email: record.account.email, discovery_export_jobs: [], _scope: 'mine',
  });
  syncListed(record, store, id);
  return jobAnswer(store, id);
}

function harvestOf(record, id) {
  const h = discoveryOf(record).harvests.get(id);
  if (!h) throw notFound('Export');
  return h;
}

function harvestRecords(h) {
  const base = pool(h.domain);
  return Array.from({ length: h.records_collected }, (_, i) => {
    const r = base[i % base.length];
    if (i < base.length) return r;
    const round = Math.floor(i / base.length);
    const key = h.domain === 'papers' ? { doi: `${r.doi}.${round}` } : h.domain === 'patents' ? { publication_number: `${r.publication_number}-${round}` } : h.domain === 'trademarks' ? { serial_number: `${r.serial_number}-${round}` } : { nct_id: `${r.nct_id}-${round}` };
    return { ...r, ...key };
  });
}

// ---- Search Assist ----

function assist(record, input) {
  const question = typeof input.research_question === 'string' ? input.research_question.trim() : '';
  if (question.length < 10) throw invalid('research_question', 'String should have at least 10 characters', 'string_too_short');
  const refine = input.refine;
  if (refine !== undefined && !['narrow', 'broaden', 'adjust'].includes(refine)) throw invalid('refine', "Input should be 'narrow', 'broaden' or 'adjust'", 'enum');
  if (refine !== undefined && (input.previous_result === null || typeof input.previous_result !== 'object')) throw invalid('previous_result', 'Input should be a valid dictionary', 'dict_type');
  const before = refine ? input.previous_result.pubmed?.count ?? 1200 : 1200;
  const count = refine === 'narrow' ? Math.round(before * 0.66) : refine === 'broaden' ? Math.round(before * 1.8) : before;
  const databases = Array.isArray(input.databases) && input.databases.length ? input.databases : ['PubMed/MEDLINE', 'Embase', 'Cochrane CENTRAL'];
  if (balanceOf(record).total >= 1) spend(record, 1, { note: 'Search Assist' });
  const words = question.replace(/[?.]/g, '').split(/\s+/).filter((w) => w.length > 4).slice(0, 3);
  const concepts = (words.length ? words : ['population', 'intervention']).map((w) => ({
    concept: w[0].toUpperCase() + w.slice(1), controlled_terms: [`${w[0].toUpperCase()}${w.slice(1)} [MeSH]`], free_text_terms: [`${w}*`, `${w} program*`],
  }));
  return {
    interpreted_question: `Among older adults, does ${question.replace(/\?$/, '').toLowerCase()}?`,
    validation: [{ severity: 'warning', database: 'Embase', message: 'Emtree term "telerehabilitation" has no exact match; the closest term is used.' }],
    baseline: { count: count * 3, error: null },
    pubmed: { count, error: null, unresolved: refine === 'broaden' ? ['centre-based'] : [], blocks: concepts.map((c, k) => ({ label: c.concept, query: `${c.free_text_terms[0]}[tiab]`, count: count * (k + 2) * 7 })) },
    critique: Array.isArray(input.existing_search_strings) && input.existing_search_strings.length ? 'Your string has no synonyms for the intervention and will miss "telerehabilitation".' : undefined,
    concepts,
    databases: databases.map((d) => ({ database: d, query: concepts.map((c) => `(${c.controlled_terms[0]} OR ${c.free_text_terms.join(' OR ')})`).join(' AND '), notes: d === 'Embase' ? 'Use the Emtree explosion.' : '' })),
    ...(refine ? { refined: refine, instruction: input.refine_instruction ?? null } : {}),
  };
}

export const discoveryRoutes = [
  ['GET', 'discovery/sources', () => [200, { sources: SOURCES }]],
  ['POST', 'discovery', ({ record, body }) => [200, search(record, objectBody(body))]],
  ['GET', 'discovery/patent/:id', ({ params }) => [200, patentDocument(params.id)]],
  ['GET', 'discovery/trademark/:id', ({ params }) => [200, trademarkDocument(params.id)]],
  ['GET', 'discovery/trial/:id', ({ params }) => [200, trialDocument(params.id)]],
  [
    'POST',
    'discovery/export',
    ({ body }) => {
      const input = objectBody(body);
      if (!DOMAINS.includes(input.domain)) throw invalid('domain', 'Input should be papers, patents, trademarks or trials', 'enum');
      if (!Array.isArray(input.records) || input.records.length === 0) throw invalid('records', 'List should have at least 1 item', 'too_short');
      const ris = input.format === 'ris' && input.domain === 'papers';
      const name = `folvendrix-${input.domain}-${slug(input.query)}.${ris ? 'ris' : 'csv'}`;
      return [200, ris ? risFile(input.records) : csvFile(input.domain, input.records), fileHeaders(name, ris ? 'application/x-research-info-systems' : 'text/csv; charset=utf-8')];
    },
  ],
  ['POST', 'discovery/export/job', ({ record, body }) => [200, startJob(record, objectBody(body))]],
  [
    'GET',
    'discovery/export/job/:id',
    ({ record, params }) => {
      const store = discoveryOf(record);
      const job = store.jobs.get(params.id);
      if (!job) throw notFound('Export job');
      for (const id of job.harvests) advance(store.harvests.get(id));
      syncListed(record, store, params.id);
      return [200, jobAnswer(store, params.id)];
    },
  ],
  [
    'GET',
    'discovery/export/:id/records',
    ({ record, params, url }) => {
      const h = harvestOf(record, params.id);
      const offset = intQuery(url, 'offset', 0, 0, 1_000_000);
      const limit = intQuery(url, 'limit', 10, 1, 100);
      const all = harvestRecords(h);
      return [200, { records: all.slice(offset, offset + limit), total: all.length }];
    },
  ],
  [
    'GET',
    'discovery/export/:id/download',
    ({ record, params }) => {
      const h = harvestOf(record, params.id);
      if (!h.file_ready) throw new HttpError(409, { detail: 'This file is not ready yet.' });
      const records = harvestRecords(h);
      const file = h.format === 'ris' ? risFile(records) : csvFile(h.domain, records);
      return [200, file, fileHeaders(h.file_name, h.format === 'ris' ? 'application/x-research-info-systems' : 'text/csv; charset=utf-8')];
    },
  ],
  ['POST', 'search_assist', ({ record, body }) => [200, assist(record, objectBody(body))]],
];
