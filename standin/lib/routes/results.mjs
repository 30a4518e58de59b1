// The results of screening projects: pages of papers, reason counts, skipped records, stages,
// export files, run exports, the pinned run and sharing. Every right the page only shows is
// enforced here: sharing for the owner (leaving for a sharee), pin for the owner, exports and
// reading for anybody the project is shared with. Papers are made on first read: seeded
// projects get their 120 papers, other jobs a short generated list; tests set their own through
// POST /__control/results.
import { HttpError } from '../http.mjs';
import { intQuery, invalid, notFound, objectBody } from './helpers.mjs';
import { clearJobResults, papersOf, setJobResults, storedPapers } from '../work/papers.mjs';
import { submissionOf } from '../work/submissions.mjs';
import { FORMATS, fileSlug } from './results-files.mjs';
import { runHistoryOf } from '../records/run-history.mjs';
import { emailOf, jobFor, publicJob, workspaceOf } from './workspace.mjs';

export { clearJobResults, papersOf, setJobResults };
export const MAX_SHARES = 10;
const EMAILS_A_DAY = 3;
const ROLES = ['viewer', 'commenter', 'editor'];
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const TOPICS = [
  'Melatonin for sleep onset in older adults',
  'Spindle density and overnight memory consolidation',
  'Cognitive behavioural therapy for insomnia delivered online',
  'Light exposure and circadian phase in shift workers',
  'Orexin antagonists and next-day driving performance',
  'Sleep apnoea screening in primary care',
  'Napping and cardiovascular risk in middle age',
  'Weighted blankets for anxiety-related insomnia',
];
const AUTHORS = ['Okafor N; Lindqvist E', 'Haddad R', 'Moreau C; Patel S; Ito K', 'Nguyen T and Brennan L', 'Silva M'];

/** A screening result of a job without seeded papers. */
export function makeResult(i, { decision = i % 4 === 3 ? 'exclude' : 'include' } = {}) {
  const topic = TOPICS[i % TOPICS.length];
  return {
    id: `res_${i + 1}`,
    title: i < TOPICS.length ? topic : `${topic}: cohort ${i + 1}`,
    authors: AUTHORS[i % AUTHORS.length].split(/;\s*| and /),
    abstract: `${topic}. A study of ${40 + i} participants.`,
    doi: i % 7 === 5 ? '' : `10.5555/sleep.${2020 + (i % 6)}.${String(i + 1).padStart(4, '0')}`,
    pmid: i % 7 === 5 ? String(31000000 + i) : '',
    year: String(2018 + (i % 8)),
    decision,
    auto_label: decision === 'include' ? 'Meets all criteria' : 'Wrong population',
    reasoning: '',
    retraction: null,
    found_ids: null,
  };
}

const stores = new WeakMap();

function resultsStore(ownerRecord) {
  let store = stores.get(ownerRecord);
  if (!store) {
    store = { skipped: new Map(), emailsSent: 0 };
    stores.set(ownerRecord, store);
  }
  return store;
}

function skippedOf(ownerRecord, job) {
  const store = resultsStore(ownerRecord);
  const submitted = submissionOf(job);
  if (submitted && job.status === 'complete') return submitted.skipped;
  if (!store.skipped.has(job.id)) {
    const n = job.abstract_screening_job?.has_skipped_records ? (job.abstract_screening_job.records_missing_fields ?? 0) : 0;
    const reasons = ['missing_abstract', 'missing_title', 'missing_title_and_abstract'];
    store.skipped.set(
      job.id,
      Array.from({ length: n }, (_, i) => ({
        source_file: 'pubmed-export.ris',
        position: 40 + i * 17,
        reason: reasons[i % reasons.length],
        title: i % 3 === 1 ? '' : `Sleep diaries in teenagers, record ${40 + i * 17}`,
        author: 'Okafor N',
        year: '2021',
        doi: '',
      })),
    );
  }
  return store.skipped.get(job.id);
}

const forbid = (message) => new HttpError(403, { detail: message });

/** The job as its results page reads it: the caller's right and the screening's counts. */
function resultsJob(found, papers) {
  const { job, role } = found;
  const included = papers.filter((p) => p.decision === 'include').length;
  // The counts are those of the papers listed, whatever the job record says.
  const asjob = job.abstract_screening_job
    ? {
        workload_reduction: null,
        raw_inclusion_criteria: '',
        raw_exclusion_criteria: '',
        run_history: runHistoryOf(job),
        duplicates_removed: null,
        records_missing_fields: null,
        has_skipped_records: false,
        ...job.abstract_screening_job,
        included_count: included,
        excluded_count: papers.length - included,
      }
    : null;
  const out = { ...publicJob(job), access: role, abstract_screening_job: asjob, share_count: role === 'owner' ? sharesOf(job).length : undefined };
  if (role !== 'owner') {
    const owner = found.ownerRecord.account ?? {};
    if (found.share) {
      out.owner_name = [owner.first_name, owner.last_name].filter(Boolean).join(' ') || null;
      out.owner_email = owner.email ?? null;
    }
  }
  return out;
}

/** Opening a shared project marks the person as having opened it. */
function noteOpened(found, ctx) {
  if (!found.share) return;
  found.share.opened = true;
  const account = ctx.record.account ?? {};
  const name = [account.first_name, account.last_name].filter(Boolean).join(' ');
  if (!found.share.name && name) found.share.name = name;
}

const SEEDED_PEOPLE = [
  { email: 'priya.natarajan@example.org', name: 'Priya Natarajan', role: 'commenter', opened: true },
  { email: 'jonas.weber@example.org', name: null, role: 'editor', opened: false },
];

function sharesOf(job) {
  if (!job._shares) {
    const n = Math.max(0, Number(job.share_count ?? 0));
    job._shares = SEEDED_PEOPLE.slice(0, n).map((p) => ({ ...p }));
  }
  return job._shares;
}

function ownerOnly(found, message = 'Only the owner can change who this project is shared with.') {
  if (found.role !== 'owner') throw forbid(message);
}

function labelCounts(papers) {
  const reasons = new Map();
  let included = 0;
  for (const p of papers) {
    if (p.decision === 'include') included += 1;
    else reasons.set(p.auto_label || 'Excluded', (reasons.get(p.auto_label || 'Excluded') ?? 0) + 1);
  }
  const exclusion_labels = [...reasons.entries()]
    .map(([label, count]) => ({ label, count }))
    .sort((a, b) => b.count - a.count || (a.label === 'Excluded') - (b.label === 'Excluded') || a.label.localeCompare(b.label));
  return { included, excluded: papers.length - included, exclusion_labels };
}

const DECISIONS = ['include', 'exclude', 'all'];

function decisionOf(value) {
  const decision = value ?? 'all';
  if (!DECISIONS.includes(decision)) throw invalid('decision', "Input should be 'include', 'exclude' or 'all'", 'enum');
  return decision;
}

function idList(input, name) {
  const value = input[name];
  if (value === undefined) return null;
  if (!Array.isArray(value) || !value.every((id) => typeof id === 'string' || typeof id === 'number')) {
    throw invalid(name, 'Input should be a list of ids', 'list_type');
  }
  return new Set(value.map(String));
}

function fileAnswer(papers, format, name) {
  const writer = FORMATS[format];
  if (!writer) throw notFound('Export format');
  const bytes = Buffer.from(writer.write(papers), 'utf8');
  return [200, bytes, { 'Content-Type': writer.type, 'Content-Disposition': `attachment; filename="${name}.${writer.ext}"` }];
}

function exportPapers(ctx, format, input) {
  const found = jobFor(ctx, ctx.params.id);
  const papers = papersOf(found.ownerRecord, found.job);
  const decision = decisionOf(input.decision);
  const include = idList(input, 'include_ids');
  const exclude = idList(input, 'exclude_ids');
  let chosen = papers.filter((p) => decision === 'all' || p.decision === decision);
  if (include) chosen = chosen.filter((p) => include.has(String(p.id)));
  else if (exclude) chosen = chosen.filter((p) => !exclude.has(String(p.id)));
  const title = found.job.abstract_screening_job?.review_title ?? found.job.review_title ?? '';
  return fileAnswer(chosen, format, `${fileSlug(title)}-${include || exclude ? 'selected' : decision}`);
}

/** The papers of an earlier run: the same records with that run's counts of decisions. */
export function runPapers(papers, run) {
  const total = Math.min(papers.length, Math.max(0, Number(run.total ?? papers.length)));
  let includeLeft = Math.max(0, Number(run.included_count ?? 0));
  return papers.slice(0, total).map((p) => {
    const include = p.decision === 'include' && includeLeft > 0;
    if (include) includeLeft -= 1;
    return { ...p, decision: include ? 'include' : 'exclude', auto_label: include ? p.auto_label : p.decision === 'include' ? 'Wrong outcome' : p.auto_label };
  });
}

function stagesOf(found) {
  const jobs = workspaceOf(found.ownerRecord).jobs;
  const { job } = found;
  const entry = (j) => (j ? { id: j.id, status: j.status, misaligned: j.misaligned === true } : null);
  const inGroup = (type, of = job) => (of.group_id ? jobs.find((j) => j.group_id === of.group_id && j.job_type === type) : null);
  const sourceOf = (of, type) => jobs.find((j) => j.id === of.source_job_id && j.job_type === type) ?? null;
  // An extraction knows its project through the full-text screening it was made from.
  const fullText = job.job_type === 'full_text_screening' ? job : (inGroup('full_text_screening') ?? (job.job_type === 'data_extraction' ? sourceOf(job, 'full_text_screening') : null));
  const base = job.job_type === 'data_extraction' && fullText ? fullText : job;
  const abstract = base.job_type === 'abstract_screening' ? base : (inGroup('abstract_screening', base) ?? sourceOf(base, 'abstract_screening'));
  const extraction = fullText ? jobs.find((j) => j.job_type === 'data_extraction' && j.source_job_id === fullText.id) : null;
  return { abstracts: entry(abstract), full_text: entry(fullText), extraction: entry(extraction) };
}

function shareRecord(found, ctx) {
  const mode = ctx.record.account?.organization_sharing_mode ?? 'anyone';
  return { can_share: mode !== 'off', max_shares: MAX_SHARES, sharing_mode: mode, shares: sharesOf(found.job).map((s) => ({ ...s })) };
}

function recordOfEmail(ctx, email) {
  for (const [, other] of ctx.state.records) if ((other.account?.email ?? '').toLowerCase() === email) return other;
  return null;
}

export const RESULTS_ROUTES = [
  [
    'GET',
    'jobs/:id/results/',
    (ctx) => {
      const found = jobFor(ctx, ctx.params.id);
      const papers = papersOf(found.ownerRecord, found.job);
      const limit = intQuery(ctx.url, 'limit', 100, 1, 500);
      const offset = intQuery(ctx.url, 'offset', 0, 0, 10_000_000);
      const reasoning = ctx.url.searchParams.get('include_reasoning') !== 'false';
      noteOpened(found, ctx);
      const page = papers.slice(offset, offset + limit).map((p) => (reasoning ? p : { ...p, reasoning: undefined }));
      return [200, { job: resultsJob(found, papers), papers: page, total: papers.length }];
    },
  ],
  [
    'GET',
    'jobs/:id/label_counts',
    (ctx) => {
      const found = jobFor(ctx, ctx.params.id);
      return [200, labelCounts(papersOf(found.ownerRecord, found.job))];
    },
  ],
  [
    'GET',
    'jobs/:id/skipped_records',
    (ctx) => {
      const found = jobFor(ctx, ctx.params.id);
      return [200, { records: skippedOf(found.ownerRecord, found.job) }];
    },
  ],
  [
    'GET',
    'jobs/:id/skipped_records.csv',
    (ctx) => {
      const found = jobFor(ctx, ctx.params.id);
      const rows = skippedOf(found.ownerRecord, found.job);
      const cell = (v) => {
        const t = String(v ?? '');
        return `"${(/^[=+\-@\t\r]/.test(t) ? `'${t}` : t).replace(/"/g, '""')}"`;
      };
      const names = ['source_file', 'position', 'reason', 'title', 'author', 'year', 'doi'];
      const text = [names.map(cell).join(','), ...rows.map((r) => names.map((n) => cell(r[n])).join(','))].join('\r\n');
      return [200, Buffer.from(`\uFEFF${text}\r\n`), { 'Content-Type': 'text/csv; charset=utf-8', 'Content-Disposition': 'attachment; filename="skipped-records.csv"' }];
    },
  ],
  ['GET', 'jobs/:id/stages', (ctx) => [200, stagesOf(jobFor(ctx, ctx.params.id))]],
  ['GET', 'jobs/:id/export.:format', (ctx) => exportPapers(ctx, ctx.params.format, { decision: ctx.url.searchParams.get('decision') ?? undefined })],
  ['POST', 'jobs/:id/export.:format', (ctx) => exportPapers(ctx, ctx.params.format, objectBody(ctx.body))],
  [
    'GET',
    'jobs/:id/run_history/:run/export.:format',
    (ctx) => {
      const found = jobFor(ctx, ctx.params.id);
      const run = runHistoryOf(found.job).find((r) => String(r.run_version) === ctx.params.run);
      if (!run) throw notFound('Run');
      const decision = decisionOf(ctx.url.searchParams.get('decision') ?? undefined);
      const papers = runPapers(papersOf(found.ownerRecord, found.job), run).filter((p) => decision === 'all' || p.decision === decision);
      const title = found.job.abstract_screening_job?.review_title ?? '';
      return fileAnswer(papers, ctx.params.format, `${fileSlug(title)}-run-${run.run_version}-${decision}`);
    },
  ],
  [
    'POST',
    'jobs/:id/pin',
    (ctx) => {
      const input = objectBody(ctx.body);
      const found = jobFor(ctx, ctx.params.id);
      ownerOnly(found, 'Only the owner can pin a run.');
      const current = found.job.run_version ?? 1;
      const runs = new Set([current, ...runHistoryOf(found.job).map((r) => r.run_version)]);
      if (input.run_version !== null && !runs.has(input.run_version)) throw invalid('run_version', 'Input should name a run of this project', 'value_error');
      // The current run can be pinned too: it stays the project's answer after a rerun.
      found.job.pinned_run_version = input.run_version;
      return [200, { pinned_run_version: found.job.pinned_run_version }];
    },
  ],
  [
    'GET',
    'sharing/:job',
    (ctx) => {
      const found = jobFor(ctx, ctx.params.job);
      ownerOnly(found, 'Only the owner can see who this project is shared with.');
      return [200, shareRecord(found, ctx)];
    },
  ],
  [
    'PUT',
    'sharing/:job',
    (ctx) => {
      const input = objectBody(ctx.body);
      const found = jobFor(ctx, ctx.params.job);
      ownerOnly(found);
      const email = typeof input.email === 'string' ? input.email.trim().toLowerCase() : '';
      if (!EMAIL.test(email)) throw invalid('email', 'Enter a valid email address');
      if (!ROLES.includes(input.role)) throw invalid('role', "Input should be 'viewer', 'commenter' or 'editor'", 'enum');
      if (email === emailOf(ctx)) throw new HttpError(400, { detail: "You can't share a project with yourself." });
      const record = shareRecord(found, ctx);
      if (record.sharing_mode === 'off') throw forbid('Sharing is turned off for your organization.');
      const shares = sharesOf(found.job);
      const listed = shares.find((s) => s.email === email);
      if (listed) {
        listed.role = input.role;
        return [200, { created: false, emailed: false, share: { ...listed } }];
      }
      if (shares.length >= MAX_SHARES) throw new HttpError(409, { detail: `A project can be shared with at most ${MAX_SHARES} people.` });
      const store = resultsStore(ctx.record);
      const emailed = store.emailsSent < EMAILS_A_DAY;
      if (emailed) store.emailsSent += 1;
      const share = { email, name: null, role: input.role, opened: false };
      shares.push(share);
      found.job.share_count = shares.length;
      return [200, { created: true, emailed, share: { ...share } }];
    },
  ],
  [
    'DELETE',
    'sharing/:job/:email',
    (ctx) => {
      const found = jobFor(ctx, ctx.params.job);
      const email = ctx.params.email.trim().toLowerCase();
      // A sharee may take only themselves off the list.
      if (found.role !== 'owner' && email !== emailOf(ctx)) throw forbid('Only the owner can remove people from this project.');
      if (found.role !== 'owner' && !found.share) {
        // A project seeded as shared with this user: leaving removes it from their list.
        const store = workspaceOf(ctx.record);
        store.jobs = store.jobs.filter((j) => j !== found.job);
        return [204];
      }
      const shares = sharesOf(found.job);
      const index = shares.findIndex((s) => s.email === email);
      if (index < 0) throw notFound('Share');
      shares.splice(index, 1);
      found.job.share_count = shares.length;
      return [204];
    },
  ],
  [
    'POST',
    'sharing/:job/transfer',
    (ctx) => {
      const input = objectBody(ctx.body);
      const found = jobFor(ctx, ctx.params.job);
      ownerOnly(found, 'Only the owner can hand this project over.');
      const email = typeof input.email === 'string' ? input.email.trim().toLowerCase() : '';
      const shares = sharesOf(found.job);
      const share = shares.find((s) => s.email === email);
      if (!share) throw notFound('Share');
      if (share.role !== 'editor' || !share.opened) throw new HttpError(409, { detail: 'Only an editor who has opened the project can own it.' });
      const target = recordOfEmail(ctx, email);
      if (!target) throw new HttpError(409, { detail: 'They need to open the project before they can own it.' });
      const mine = workspaceOf(ctx.record);
      mine.jobs = mine.jobs.filter((j) => j !== found.job);
      const papers = storedPapers(ctx.record, found.job.id);
      const moved = found.job;
      moved._shares = [...shares.filter((s) => s !== share), { email: emailOf(ctx), name: null, role: 'editor', opened: true }];
      moved.share_count = moved._shares.length;
      moved.access = 'owner';
      moved._scope = 'mine';
      workspaceOf(target).jobs.unshift(moved);
      if (papers) setJobResults(target, moved.id, papers);
      return [200, { owner_email: email }];
    },
  ],
];

/** Test control: a job's papers (a list or a count) and fields of its job record. */
export const resultsControls = {
  'POST /__control/results': ({ ctx, body }) => {
    if (body === null || typeof body !== 'object' || typeof body.job_id !== 'string') throw new HttpError(400, { detail: 'name a job_id' });
    const sub = typeof body.sub === 'string' ? body.sub : ctx.defaultSub;
    const record = ctx.state.of(sub);
    const job = workspaceOf(record).jobs.find((j) => j.id === body.job_id);
    if (!job) throw new HttpError(404, { detail: 'no such job' });
    if (Array.isArray(body.papers)) setJobResults(record, job.id, body.papers.map((p, i) => ({ ...makeResult(i), ...p })));
    else if (Number.isInteger(body.count)) setJobResults(record, job.id, Array.from({ length: body.count }, (_, i) => makeResult(i)));
    if (body.job && typeof body.job === 'object') Object.assign(job, body.job);
    return { papers: storedPapers(record, job.id)?.length ?? null };
  },
};
