// The workspace's jobs and weekly monitors: the job lists of both scopes, deleting a project,
// its logo, living flag and retraction notices, and the monitor list (the records themselves
// are lib/records/workspace.mjs).
import { HttpError, delay } from '../http.mjs';
import { intQuery, invalid, invalidQuery, notFound, objectBody } from './helpers.mjs';
import { SEEDED, addJob, monitorOf, publicJob, seededJobs, seededMonitors, workspaceOf } from '../records/workspace.mjs';

// The records live below the routes; these stay importable from here.
export { SEEDED, addJob, monitorOf, publicJob, seededJobs, seededMonitors, workspaceOf };

const DAY = 24 * 3_600_000;
const iso = (ms) => new Date(ms).toISOString();
const SCOPES = ['mine', 'shared', 'all'];
const LOGO_ICONS = [
  'pill', 'pulse', 'drop', 'leaf', 'home', 'flask', 'globe', 'book', 'atom', 'dna', 'scope', 'heart',
  'gavel', 'scale', 'chart', 'tree', 'sun', 'star', 'bolt', 'people', 'office', 'eye', 'pin', 'case',
];
const LOGO_COLORS = ['blue', 'teal', 'crimson', 'purple', 'amber', 'green'];


/** The signed-in user's e-mail address, as the service knows it. */
export const emailOf = (ctx) => (ctx.record?.account?.email ?? '').toLowerCase();

/**
 * A job as the caller may see it: their own (with its `access`), or one another user shared
 * with their e-mail address. {job, role, ownerRecord, share}; 404 when neither.
 */
export function jobFor(ctx, id) {
  const own = workspaceOf(ctx.record).jobs.find((j) => j.id === id);
  if (own) return { job: own, role: roleOf(own), ownerRecord: ctx.record, share: null };
  const email = emailOf(ctx);
  if (email && ctx.state) {
    for (const [sub, other] of ctx.state.records) {
      if (sub === ctx.sub) continue;
      const found = workspaceOf(other).jobs.find((j) => j.id === id && j._scope === 'mine');
      const share = found?._shares?.find((entry) => entry.email.toLowerCase() === email);
      if (found && share) return { job: found, role: share.role, ownerRecord: other, share };
    }
  }
  throw notFound('Job');
}

/** The jobs other users shared with the caller, as their shared list shows them. */
function sharedFromOthers(ctx) {
  const email = emailOf(ctx);
  if (!email || !ctx.state) return [];
  const out = [];
  for (const [sub, other] of ctx.state.records) {
    if (sub === ctx.sub) continue;
    const owner = other.account ?? {};
    for (const j of workspaceOf(other).jobs) {
      const share = j._scope === 'mine' ? j._shares?.find((entry) => entry.email.toLowerCase() === email) : undefined;
      if (!share) continue;
      const ownerName = [owner.first_name, owner.last_name].filter(Boolean).join(' ') || null;
      out.push({ ...j, access: share.role, owner_name: ownerName, owner_email: owner.email ?? null, share_count: undefined, _scope: 'shared' });
    }
  }
  return out;
}
const byUpdated = (a, b) => Date.parse(b.updated_at) - Date.parse(a.updated_at);

function findJob(record, id) {
  const found = workspaceOf(record).jobs.find((j) => j.id === id);
  if (!found) throw notFound('Job');
  return found;
}

const roleOf = (j) => j.access ?? (j._scope === 'mine' ? 'owner' : 'viewer');

function forbid(message) {
  return new HttpError(403, { detail: message });
}

function retractionsOf(store, j) {
  const items = store.retractions.get(j.id) ?? [];
  return {
    supported: j.job_type === 'abstract_screening' || j.job_type === 'full_text_screening',
    living: j.living === true,
    living_checked_at: j.living ? iso(Date.now() - 2 * DAY) : null,
    items,
  };
}

/** Every job made from `roots`, through groups and source links, the roots included. */
function withDerived(jobs, roots) {
  const out = new Set(roots);
  let grew = true;
  while (grew) {
    grew = false;
    for (const j of jobs) {
      if (out.has(j)) continue;
      for (const r of out) {
        if ((r.group_id && j.group_id === r.group_id) || j.source_job_id === r.id) {
          out.add(j);
          grew = true;
          break;
        }
      }
    }
  }
  return out;
}

export const workspaceRoutes = [
  [
    'GET',
    'user/jobs',
    (ctx) => {
      const { record, url } = ctx;
      const limit = intQuery(url, 'limit', 200, 1, 500);
      const offset = intQuery(url, 'offset', 0, 0, 1_000_000);
      const scope = url.searchParams.get('scope') ?? 'mine';
      if (!SCOPES.includes(scope)) throw invalidQuery('scope', "Input should be 'mine', 'shared' or 'all'");
      const jobs = [...workspaceOf(record).jobs, ...sharedFromOthers(ctx)]
        .filter((j) => scope === 'all' || j._scope === scope)
        .sort(byUpdated)
        .slice(offset, offset + limit)
        .map(publicJob);
      // A held answer is the list as it was when asked, sent after the wait.
      const store = workspaceOf(record);
      const hold = store.heldLists.find((h) => h.scope === undefined || h.scope === scope);
      if (!hold) return [200, { jobs }];
      hold.times -= 1;
      if (hold.times === 0) store.heldLists = store.heldLists.filter((h) => h !== hold);
      return delay(hold.delayMs).then(() => [200, { jobs }]);
    },
  ],
  [
    'DELETE',
    'jobs/:id',
    ({ record, params }) => {
      const store = workspaceOf(record);
      const target = findJob(record, params.id);
      if (roleOf(target) !== 'owner') throw forbid('Only the owner can delete this project.');
      const gone = withDerived(store.jobs, [target]);
      if ([...gone].some((j) => j.status === 'pending' || j.status === 'running')) {
        throw new HttpError(409, { detail: 'Stop the run before deleting this project.' });
      }
      store.jobs = store.jobs.filter((j) => !gone.has(j));
      return [204];
    },
  ],
  [
    'PUT',
    'jobs/:id/logo',
    ({ record, params, body }) => {
      const input = objectBody(body);
      const target = findJob(record, params.id);
      if (!LOGO_ICONS.includes(input.icon)) throw invalid('icon', 'Input should be one of the logo icons', 'enum');
      if (!LOGO_COLORS.includes(input.color)) throw invalid('color', 'Input should be one of the logo colors', 'enum');
      if (roleOf(target) !== 'owner') throw forbid("Only the project's owner can change its logo.");
      target.logo_icon = input.icon;
      target.logo_color = input.color;
      return [200, { id: target.id, logo_icon: target.logo_icon, logo_color: target.logo_color }];
    },
  ],
  [
    'GET',
    'jobs/:id/retractions',
    (ctx) => {
      const { job: target, ownerRecord } = jobFor(ctx, ctx.params.id);
      return [200, retractionsOf(workspaceOf(ownerRecord), target)];
    },
  ],
  [
    'PATCH',
    'jobs/:id/living',
    (ctx) => {
      const input = objectBody(ctx.body);
      if (typeof input.living !== 'boolean') throw invalid('living', 'Input should be a valid boolean', 'bool_type');
      const { job: target, role, ownerRecord } = jobFor(ctx, ctx.params.id);
      if (target.job_type !== 'abstract_screening' && target.job_type !== 'full_text_screening') {
        throw forbid('Only screenings can be living projects.');
      }
      if (!['owner', 'editor'].includes(role)) throw forbid('Only the owner and editors can change this.');
      target.living = input.living;
      target.updated_at = iso(Date.now());
      return [200, retractionsOf(workspaceOf(ownerRecord), target)];
    },
  ],
  ['GET', 'pv/monitors', ({ record }) => [200, workspaceOf(record).monitors]],
];

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function controlJob(ctx, body) {
  if (!isObject(body) || typeof body.job_id !== 'string') throw new HttpError(400, { detail: 'name a job_id' });
  const sub = typeof body.sub === 'string' ? body.sub : ctx.defaultSub;
  const store = workspaceOf(ctx.state.of(sub));
  const target = store.jobs.find((j) => j.id === body.job_id);
  return { sub, store, target };
}

const count = (value, name) => {
  if (value === undefined) return undefined;
  if (!Number.isInteger(value) || value < 0) throw new HttpError(400, { detail: `${name} must be a whole number` });
  return value;
};

/** Test controls: replace a user's jobs or monitors, and move a job on with its live frame. */
export const workspaceControls = {
  'POST /__control/workspace/seed': ({ ctx, body }) => {
    if (!isObject(body)) throw new HttpError(400, { detail: 'workspace seed needs a JSON object' });
    for (const name of ['jobs', 'monitors']) {
      if (body[name] !== undefined && !(Array.isArray(body[name]) && body[name].every(isObject))) {
        throw new HttpError(400, { detail: `${name} must be a list of objects` });
      }
    }
    const store = workspaceOf(ctx.state.of(typeof body.sub === 'string' ? body.sub : ctx.defaultSub));
    if (body.jobs !== undefined) store.jobs = body.jobs.map(({ scope = 'mine', ...j }) => ({ ...j, _scope: scope }));
    if (body.monitors !== undefined) store.monitors = body.monitors;
    return { jobs: store.jobs.length, monitors: store.monitors.length };
  },

  // The next `times` job lists (of `scope`, else any) are answered `delayMs` late, with the
  // list as it was when asked: an answer overtaken by later changes.
  'POST /__control/workspace/hold-jobs': ({ ctx, body }) => {
    const input = isObject(body) ? body : {};
    const delayMs = input.delayMs ?? 1000;
    const times = input.times ?? 1;
    if (!Number.isInteger(delayMs) || delayMs < 0 || delayMs > 60_000) throw new HttpError(400, { detail: 'delayMs must be 0 to 60000' });
    if (!Number.isInteger(times) || times < 1) throw new HttpError(400, { detail: 'times must be a positive integer' });
    if (input.scope !== undefined && !SCOPES.includes(input.scope)) throw new HttpError(400, { detail: 'scope must be mine, shared or all' });
    const store = workspaceOf(ctx.state.of(typeof input.sub === 'string' ? input.sub : ctx.defaultSub));
    store.heldLists.push({ delayMs, times, scope: input.scope });
    return { held: store.heldLists.length };
  },

  // Updates the job's counts (when it is listed) and sends the `progress` frame either way.
  'POST /__control/workspace/progress': ({ ctx, body }) => {
    const { sub, target } = controlJob(ctx, body);
    const processed = count(body.processed, 'processed');
    const total = count(body.total, 'total');
    if (target) {
      target.status = 'running';
      if (target.abstract_screening_job) {
        Object.assign(target.abstract_screening_job, { processed_papers: processed ?? target.abstract_screening_job.processed_papers, total_papers: total ?? target.abstract_screening_job.total_papers });
      } else if (target.full_text_screening_job) {
        Object.assign(target.full_text_screening_job, { processed_pdfs: processed ?? target.full_text_screening_job.processed_pdfs, total_pdfs: total ?? target.full_text_screening_job.total_pdfs });
      }
    }
    return ctx.live.push({ type: 'progress', data: { job_id: body.job_id, processed, total }, sub });
  },

  'POST /__control/workspace/complete': ({ ctx, body }) => {
    const { sub, target } = controlJob(ctx, body);
    if (!target) throw new HttpError(404, { detail: 'no such job' });
    target.status = 'complete';
    target.completed_at = iso(Date.now());
    target.updated_at = target.completed_at;
    const record = target.abstract_screening_job ?? target.full_text_screening_job ?? {};
    return ctx.live.push({
      type: 'job_complete',
      data: { job_id: target.id, review_title: record.review_title ?? null, total_papers: record.total_papers ?? record.total_pdfs ?? null },
      sub,
    });
  },
};
