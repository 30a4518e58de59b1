// The service records the Get papers page reads beyond the job and monitor lists (which the
// workspace module keeps), the job results (the results module's) and the uploads (the
// new-screening module's): the papers a drug monitor wants fetched, and the link of an uploaded
// PDF to a monitor paper. Papers are made on first read for the seeded monitors; tests replace
// jobs, their results and monitors through POST /__control/get-papers.
import { HttpError } from '../http.mjs';
import { notFound, objectBody } from './helpers.mjs';
import { uploadedDocuments } from './new-screening.mjs';
import { clearJobResults, makeResult, setJobResults } from './results.mjs';
import { workspaceOf } from './workspace.mjs';

const records = new WeakMap();

const AUTHORS = ['Okafor N; Lindqvist E', 'Haddad R', 'Moreau C; Patel S; Ito K', 'Nguyen T and Brennan L', 'Silva M'];
const JOURNALS = ['Sleep Medicine', 'J Sleep Res', 'Lancet Neurol', 'BMJ Open', 'Chronobiol Int'];

function makeJob(id, title, results, { status = 'complete', completedAt = '2026-11-20T10:00:00Z', jobType = 'abstract_screening' } = {}) {
  const included = results.filter((r) => r.decision === 'include').length;
  return {
    job: {
      id,
      job_type: jobType,
      status,
      group_id: null,
      source_job_id: null,
      created_at: '2026-11-01T09:00:00Z',
      started_at: '2026-11-01T09:00:05Z',
      completed_at: status === 'complete' ? completedAt : null,
      updated_at: completedAt,
      review_title: title,
      included_count: included,
      access: 'owner',
      contains_phi: false,
      abstract_screening_job: jobType === 'abstract_screening' ? { review_title: title, processed_papers: results.length, total_papers: results.length } : null,
      full_text_screening_job: null,
      data_extraction_job: null,
    },
    results,
  };
}

const EVENTS = [
  'acute pancreatitis', 'gallbladder disease', 'diabetic retinopathy worsening', 'gastroparesis', 'bowel obstruction',
  'suicidal ideation', 'thyroid C-cell tumours', 'acute kidney injury', 'aspiration during anaesthesia',
  'non-arteritic ischaemic optic neuropathy', 'hypoglycaemia with insulin', 'injection-site reactions',
];
const DESIGNS = ['a case report', 'a cohort study', 'a disproportionality analysis'];

function makePaper(i, monitorName, window, decision) {
  return {
    item_id: `itm_${i + 1}`,
    title: `${monitorName} and ${EVENTS[i % EVENTS.length]}: ${DESIGNS[i % DESIGNS.length]}`,
    doi: i % 5 === 4 ? null : `10.5555/pv.${window[0].slice(0, 4)}.${String(i + 1).padStart(3, '0')}`,
    pmid: i % 5 === 4 ? String(38000000 + i) : null,
    authors: AUTHORS[i % AUTHORS.length].split(/;\s*| and /),
    journal: JOURNALS[i % JOURNALS.length],
    year: window[0].slice(0, 4),
    links: { pubmed: null, doi: null, pmc: null },
    decision,
    decided_by: decision ? 'reviewer' : '',
    triage: { likely: decision === 'skip' ? 'unlikely' : 'likely' },
    window_start: window[0],
    window_end: window[1],
  };
}

const WINDOWS = [
  ['2026-12-14', '2026-12-20'],
  ['2026-12-07', '2026-12-13'],
];

function defaultPapers(monitor) {
  if (monitor.kind !== undefined && monitor.kind !== 'drug') return [];
  const name = monitor.drug || monitor.name || 'Monitor';
  return Array.from({ length: 12 }, (_, i) => makePaper(i, name, WINDOWS[i % 2], i % 6 === 5 ? 'skip' : i % 4 === 3 ? '' : 'get'));
}

function of(record) {
  let data = records.get(record);
  if (!data) {
    data = {
      papers: new Map(),
      attached: [],
    };
    records.set(record, data);
  }
  return data;
}

/** Test control: lists replace the user's jobs or monitors; results may be given as a count. */
export function seedGetPapers(record, body) {
  const data = of(record);
  const store = workspaceOf(record);
  if (Array.isArray(body.jobs)) {
    clearJobResults(record);
    store.jobs = body.jobs.map((entry) => {
      const results = Array.isArray(entry.results)
        ? entry.results
        : Array.from({ length: Number(entry.resultCount ?? 0) }, (_, i) => makeResult(i, { decision: 'include' }));
      const made = makeJob(entry.id, entry.title ?? 'Untitled project', results, {
        status: entry.status ?? 'complete',
        completedAt: entry.completed_at ?? '2026-11-20T10:00:00Z',
        jobType: entry.job_type ?? 'abstract_screening',
      });
      setJobResults(record, entry.id, results);
      return { ...made.job, ...(entry.job ?? {}), _scope: 'mine' };
    });
  }
  if (Array.isArray(body.monitors)) {
    data.papers = new Map();
    store.monitors = body.monitors.map((m) => {
      const monitor = { status: 'active', schedule: 'automatic', ...m.monitor };
      data.papers.set(monitor.id, m.items ?? []);
      return monitor;
    });
  }
  return { jobs: store.jobs.length, monitors: store.monitors.length };
}

export function getPapersState(record) {
  const data = of(record);
  const uploads = uploadedDocuments(record).map((d) => ({
    document_id: d.id,
    filename: d.filename,
    size_bytes: d.size,
    confirmed: d.confirmed,
    page_count: d.pages,
  }));
  return { uploads, attached: data.attached };
}

function papersOf(record, id) {
  const monitor = workspaceOf(record).monitors.find((m) => m.id === id);
  if (!monitor) throw notFound('Monitor');
  const data = of(record);
  if (!data.papers.has(id)) data.papers.set(id, defaultPapers(monitor));
  return data.papers.get(id);
}

export const GET_PAPERS_ROUTES = [
  [
    'GET',
    'pv/monitors/:id/to_retrieve',
    ({ record, params }) => {
      return [200, { items: papersOf(record, params.id), untriaged: 0, hidden_older: 0 }];
    },
  ],
  [
    'POST',
    'pv/monitors/:id/items/:item/pdf',
    ({ record, params, body }) => {
      const input = objectBody(body);
      const papers = papersOf(record, params.id);
      const item = papers.find((i) => i.item_id === params.item);
      if (!item) throw notFound('Item');
      const upload = uploadedDocuments(record).find((d) => d.id === input.document_id);
      if (!upload) throw notFound('Document');
      if (!upload.confirmed) throw new HttpError(409, { detail: 'Confirm the upload first.' });
      // The paper has its PDF now and leaves the list of papers to fetch.
      of(record).papers.set(params.id, papers.filter((i) => i !== item));
      of(record).attached.push({ monitor_id: params.id, item_id: params.item, document_id: input.document_id });
      return [200, { item_id: params.item, document_id: input.document_id, status: 'queued' }];
    },
  ],
];
