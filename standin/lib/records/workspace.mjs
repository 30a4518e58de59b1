// The workspace's records: each user's jobs and weekly monitors, made on first use from a seeded
// set of projects of every kind, group, role and expiry, with times relative to now. The routes
// and the submitted work both read and write them here.
import { HttpError } from '../http.mjs';
import { RESULTS_COUNTS } from './results-counts.mjs';
import { seededPapers, seededRetractions } from './results-data.mjs';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
/** The seeded ids: fixed, so tests and links can name them. */
export const SEEDED = Object.freeze({
  groupAbstract: '3f2a9c1e-0000-4000-8000-000000000001',
  groupFullText: '3f2a9c1e-0000-4000-8000-000000000002',
  groupExtraction: '3f2a9c1e-0000-4000-8000-000000000003',
  running: '3f2a9c1e-0000-4000-8000-000000000004',
  openAbstract: '3f2a9c1e-0000-4000-8000-000000000005',
  failed: '3f2a9c1e-0000-4000-8000-000000000006',
  pdfsGone: '3f2a9c1e-0000-4000-8000-000000000007',
  extracting: '3f2a9c1e-0000-4000-8000-000000000008',
  formReady: '3f2a9c1e-0000-4000-8000-000000000009',
  safety: '3f2a9c1e-0000-4000-8000-000000000010',
  pending: '3f2a9c1e-0000-4000-8000-000000000011',
  alignAbstract: '3f2a9c1e-0000-4000-8000-000000000012',
  alignFullText: '3f2a9c1e-0000-4000-8000-000000000013',
  oldAbstract: '3f2a9c1e-0000-4000-8000-000000000014',
  monitorSafety: '3f2a9c1e-0000-4000-8000-000000000015',
  discoveryExport: '3f2a9c1e-0000-4000-8000-000000000016',
  sharedViewer: '3f2a9c1e-0000-4000-8000-000000000021',
  sharedEditor: '3f2a9c1e-0000-4000-8000-000000000022',
  sharedCommenter: '3f2a9c1e-0000-4000-8000-000000000023',
  // The owner's fully seeded results project is the old acupuncture screening.
  resultsOwner: '3f2a9c1e-0000-4000-8000-000000000014',
  resultsEditor: '3f2a9c1e-0000-4000-8000-000000000032',
  resultsCommenter: '3f2a9c1e-0000-4000-8000-000000000033',
  resultsViewer: '3f2a9c1e-0000-4000-8000-000000000034',
  monitorDrug: '7c1d2e3f-0000-4000-8000-000000000101',
  monitorReminder: '7c1d2e3f-0000-4000-8000-000000000102',
});

const iso = (ms) => new Date(ms).toISOString();

function job(now, fields) {
  const updated = now - (fields.ageHours ?? 1) * HOUR;
  const { ageHours, scope = 'mine', ...rest } = fields;
  return {
    group_id: null,
    source_job_id: null,
    run_version: 1,
    pinned_run_version: null,
    created_at: iso(updated - 2 * HOUR),
    started_at: iso(updated - HOUR),
    last_run_at: iso(updated - HOUR),
    completed_at: rest.status === 'complete' ? iso(updated) : null,
    updated_at: iso(updated),
    pipeline_version: '2026.11',
    error_message: null,
    run_by_name: 'Tess Tester',
    run_by_email: 'tester@example.edu',
    access: scope === 'mine' ? 'owner' : undefined,
    share_count: 0,
    owner_name: null,
    owner_email: null,
    contains_phi: false,
    living: false,
    misaligned: false,
    logo_icon: null,
    logo_color: null,
    abstract_screening_job: null,
    full_text_screening_job: null,
    data_extraction_job: null,
    pv_job: null,
    discovery_export_jobs: [],
    // The flat title and included count that lists of finished screenings read.
    review_title: (rest.abstract_screening_job ?? rest.full_text_screening_job ?? rest.data_extraction_job)?.review_title ?? null,
    included_count: rest.abstract_screening_job ? Math.round(rest.abstract_screening_job.processed_papers * 0.12) : null,
    ...rest,
    _scope: scope,
  };
}

const abstract = (title, processed, total) => ({ review_title: title, processed_papers: processed, total_papers: total });
const fullText = (title, fields) => ({
  review_title: title,
  processed_pdfs: 0,
  total_pdfs: 0,
  included_count: 0,
  pdfs_available: 0,
  pdfs_expire_at: null,
  ...fields,
});

export function seededJobs(now = Date.now()) {
  const spindles = 'Sleep spindles and memory consolidation';
  const group = 'a0b1c2d3-0000-4000-8000-0000000000a1';
  const alignGroup = 'a0b1c2d3-0000-4000-8000-0000000000b2';
  return [
    job(now, {
      id: SEEDED.groupAbstract, job_type: 'abstract_screening', status: 'complete', group_id: group, ageHours: 30,
      share_count: 2, abstract_screening_job: abstract(spindles, 1240, 1240),
    }),
    job(now, {
      id: SEEDED.groupFullText, job_type: 'full_text_screening', status: 'complete', group_id: group, source_job_id: SEEDED.groupAbstract,
      ageHours: 26, share_count: 2,
      full_text_screening_job: fullText(spindles, { processed_pdfs: 86, total_pdfs: 86, included_count: 31, pdfs_available: 86, pdfs_expire_at: iso(now + 2 * DAY + 3 * HOUR) }),
    }),
    job(now, {
      id: SEEDED.groupExtraction, job_type: 'data_extraction', status: 'complete', source_job_id: SEEDED.groupFullText, ageHours: 20,
      data_extraction_job: { review_title: spindles, stage: 'complete', processed_documents: 31, total_documents: 31, pilot_total: 5 },
    }),
    job(now, {
      id: SEEDED.running, job_type: 'abstract_screening', status: 'running', ageHours: 0.2,
      abstract_screening_job: abstract('Statins for primary prevention in adults over 75', 12, 100),
    }),
    job(now, {
      id: SEEDED.openAbstract, job_type: 'abstract_screening', status: 'complete', ageHours: 5, living: true, contains_phi: true,
      logo_icon: 'heart', logo_color: 'crimson',
      abstract_screening_job: abstract('Remote monitoring after heart failure discharge', 2310, 2310),
    }),
    job(now, {
      id: SEEDED.failed, job_type: 'abstract_screening', status: 'failed', ageHours: 50,
      // It stopped at the 141st record of the file: the 140 read before are its records.
      error_message: 'The records file could not be read.',
      abstract_screening_job: abstract('Mindfulness for chronic low back pain', 140, 140),
    }),
    job(now, {
      id: SEEDED.pdfsGone, job_type: 'full_text_screening', status: 'complete', ageHours: 24 * 21,
      full_text_screening_job: fullText('Vitamin D and fracture risk', { processed_pdfs: 54, total_pdfs: 54, included_count: 12, pdfs_available: 0 }),
    }),
    job(now, {
      id: SEEDED.extracting, job_type: 'data_extraction', status: 'running', ageHours: 0.5,
      source_job_id: 'b9b9b9b9-0000-4000-8000-00000000dead',
      data_extraction_job: { review_title: 'SGLT2 inhibitors and kidney outcomes', stage: 'extracting', processed_documents: 18, total_documents: 42, pilot_total: 5 },
    }),
    job(now, {
      id: SEEDED.formReady, job_type: 'data_extraction', status: 'running', ageHours: 3,
      data_extraction_job: { review_title: 'Exercise programmes for frailty', stage: 'form_ready', processed_documents: 0, total_documents: 22, pilot_total: 0 },
    }),
    job(now, {
      id: SEEDED.safety, job_type: 'pharmacovigilance', status: 'complete', ageHours: 72,
      pv_job: { title: null, drug: 'Semaglutide', monitor_id: null, monitor_name: null, n_done: 64, n_articles: 64, n_patients: 60 },
    }),
    job(now, {
      id: SEEDED.pending, job_type: 'abstract_screening', status: 'pending', ageHours: 0.05,
      abstract_screening_job: abstract('Probiotics for antibiotic-associated diarrhoea', 0, 480),
    }),
    job(now, {
      id: SEEDED.alignAbstract, job_type: 'abstract_screening', status: 'complete', group_id: alignGroup, run_version: 2, ageHours: 24 * 9,
      abstract_screening_job: abstract('Tranexamic acid in trauma', 760, 760),
    }),
    job(now, {
      id: SEEDED.alignFullText, job_type: 'full_text_screening', status: 'complete', group_id: alignGroup, source_job_id: SEEDED.alignAbstract,
      ageHours: 24 * 10, misaligned: true,
      full_text_screening_job: fullText('Tranexamic acid in trauma', { processed_pdfs: 40, total_pdfs: 40, included_count: 9, pdfs_available: 40, pdfs_expire_at: iso(now + 6 * DAY) }),
    }),
    job(now, {
      id: SEEDED.oldAbstract, job_type: 'abstract_screening', status: 'complete', ageHours: 24 * 400, pinned_run_version: 1, run_version: 2,
      living: true, share_count: 1,
      abstract_screening_job: resultsRecord('Acupuncture for migraine prophylaxis', now),
      included_count: RESULTS_COUNTS.included,
    }),
    job(now, {
      id: SEEDED.monitorSafety, job_type: 'pharmacovigilance', status: 'complete', ageHours: 40,
      pv_job: { title: 'Week of Dec 14', drug: 'Adalimumab', monitor_id: SEEDED.monitorDrug, monitor_name: 'Adalimumab literature', n_done: 20, n_articles: 20, n_patients: 1 },
    }),
    job(now, {
      id: SEEDED.discoveryExport, job_type: 'discovery_export', status: 'complete', ageHours: 90,
      discovery_export_jobs: [{ query: 'CRISPR base editing', domain: 'papers', records_collected: 480, target_records: 500 }],
    }),
    job(now, {
      id: SEEDED.sharedViewer, job_type: 'abstract_screening', status: 'complete', scope: 'shared', ageHours: 8,
      owner_name: 'Ana Ruiz', owner_email: 'ana.ruiz@example.org',
      abstract_screening_job: abstract('Early mobilisation in intensive care', 980, 980),
    }),
    job(now, {
      id: SEEDED.sharedEditor, job_type: 'full_text_screening', status: 'complete', scope: 'shared', access: 'editor', ageHours: 28,
      owner_name: null, owner_email: 'k.osei@example.org',
      full_text_screening_job: fullText('Iron supplementation in pregnancy', { processed_pdfs: 33, total_pdfs: 33, included_count: 11, pdfs_available: 33, pdfs_expire_at: iso(now + 1 * DAY + 2 * HOUR) }),
    }),
    ...resultsProjects(now),
    job(now, {
      id: SEEDED.sharedCommenter, job_type: 'full_text_screening', status: 'complete', scope: 'shared', access: 'commenter', ageHours: 60,
      owner_name: 'Lena Park', owner_email: 'lena.park@example.org',
      full_text_screening_job: fullText('Music therapy for dementia agitation', { processed_pdfs: 21, total_pdfs: 21, included_count: 6, pdfs_available: 21, pdfs_expire_at: iso(now + 1 * DAY) }),
    }),
  ];
}

// The screening projects whose results pages are seeded in full (120 papers each, see the results
// module): one the user owns and one shared with them in each other role.
const RESULTS_PROJECTS = [
  { id: 'resultsEditor', title: 'Blue-light filtering lenses and sleep quality', access: 'editor', ageHours: 12, owner: ['Ana Ruiz', 'ana.ruiz@example.org'] },
  { id: 'resultsCommenter', title: 'Caffeine timing and sleep latency in students', access: 'commenter', ageHours: 36, owner: ['Lena Park', 'lena.park@example.org'] },
  { id: 'resultsViewer', title: 'Chronotherapy for seasonal depression', access: 'viewer', ageHours: 54, owner: [null, 'k.osei@example.org'], extra: { contains_phi: true } },
];

function resultsRecord(title, now) {
  return {
    ...abstract(title, RESULTS_COUNTS.total, RESULTS_COUNTS.total),
    research_question: `Does ${title.charAt(0).toLowerCase()}${title.slice(1)} change outcomes compared with usual care?`,
    included_count: RESULTS_COUNTS.included,
    excluded_count: RESULTS_COUNTS.excluded,
    workload_reduction: 0.717,
    raw_inclusion_criteria: 'Randomised or quasi-randomised trials\nAdults or adolescents with the condition\nA patient-reported outcome',
    raw_exclusion_criteria: 'Animal studies\nConference abstracts without data\n\nCase reports',
    duplicates_removed: 14,
    records_missing_fields: 3,
    has_skipped_records: true,
    run_history: [{ run_version: 1, total: 118, included_count: 29, excluded_count: 89, workload_reduction: 0.75, completed_at: iso(now - 30 * DAY) }],
  };
}

function resultsProjects(now) {
  return RESULTS_PROJECTS.map((p) =>
    job(now, {
      id: SEEDED[p.id], job_type: 'abstract_screening', status: 'complete', scope: 'shared', access: p.access, ageHours: p.ageHours,
      owner_name: p.owner[0], owner_email: p.owner[1],
      abstract_screening_job: resultsRecord(p.title, now),
      included_count: RESULTS_COUNTS.included,
      ...(p.extra ?? {}),
    }),
  );
}

export function seededMonitors(now = Date.now()) {
  return [
    {
      id: SEEDED.monitorDrug, name: 'Adalimumab literature', kind: 'drug', drug: 'Adalimumab', sources: ['pubmed', 'europepmc'],
      searches: [{ id: 's1', terms: 'adalimumab AND (adverse OR toxicity)', sources: ['pubmed'], per_source: {} }], query: null,
      trial_watch: { enabled: false, sponsor: '', condition: '', intervention: '', other_terms: '' },
      schedule: 'automatic', status: 'active', next_run_at: iso(now + 3 * DAY), last_run_at: iso(now - 4 * DAY),
      last_window_end: iso(now - 4 * DAY), last_run_status: 'complete', last_run_cases: 3, last_run_to_review: 2,
      start_date: iso(now - 60 * DAY).slice(0, 10),
    },
    {
      id: SEEDED.monitorReminder, name: 'Oncology trials watch', kind: 'competitor', drug: null, sources: ['clinicaltrials'],
      searches: [], query: null,
      trial_watch: { enabled: true, sponsor: 'Northwind Oncology', condition: 'Melanoma', intervention: '', other_terms: '' },
      schedule: 'reminder', status: 'active', next_run_at: iso(now - 2 * HOUR).replace('Z', ''), due: true, last_run_at: iso(now - 6 * DAY),
      last_window_end: iso(now - 6 * DAY).slice(0, 10), last_run_status: 'complete', last_run_cases: null, last_run_to_review: 0,
      start_date: iso(now - 14 * DAY).slice(0, 10),
    },
  ];
}

const stores = new WeakMap();

/** The workspace records of a user, seeded on first use. */
export function workspaceOf(record) {
  let store = stores.get(record);
  if (!store) {
    const jobs = seededJobs();
    const full = new Set([SEEDED.resultsOwner, SEEDED.resultsEditor, SEEDED.resultsCommenter, SEEDED.resultsViewer]);
    const retractions = new Map(
      jobs.filter((j) => full.has(j.id)).map((j) => [j.id, seededRetractions(seededPapers(j.abstract_screening_job.review_title))]),
    );
    store = { jobs, monitors: seededMonitors(), retractions, heldLists: [] };
    stores.set(record, store);
  }
  return store;
}

/** One of the user's monitors; 404 for any other id. */
export function monitorOf(record, id) {
  const monitor = workspaceOf(record).monitors.find((m) => m.id === id);
  if (!monitor) throw new HttpError(404, { detail: 'Monitor not found' });
  return monitor;
}

/** Adds a job the user just created to their list; other fields take the seeded defaults. */
export function addJob(record, fields) {
  // Made now, and not yet run unless the fields say so.
  const now = Date.now();
  const created = job(now, { ageHours: 0, created_at: iso(now), started_at: null, last_run_at: null, ...fields });
  workspaceOf(record).jobs.unshift(created);
  return created;
}

const publicJob = ({ _scope, _shares, ...fields }) => fields;
export { publicJob };
