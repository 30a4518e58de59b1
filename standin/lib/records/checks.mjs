// A drug-safety check's state as its list row shows it: the stage it is at, the row kept in step,
// and the patients spread over its articles. The routes and the running check both move it.
import { workspaceOf } from './workspace.mjs';

const nowIso = () => new Date().toISOString();

/** Patients per listed article: spread over the first two in five, so the rest have none. */
export function patientsPerArticle(patients, articles) {
  if (patients <= 0 || articles <= 0) return Array.from({ length: Math.max(0, articles) }, () => 0);
  const carrying = Math.min(articles, Math.max(1, Math.ceil(patients * 0.4)));
  return Array.from({ length: articles }, (_, i) => (i < carrying ? Math.floor(patients / carrying) + (i < patients % carrying ? 1 : 0) : 0));
}

export function setStage(check, stage, done) {
  check.stage = stage;
  check.status = stage === 'queued' ? 'pending' : stage === 'complete' ? 'complete' : stage === 'failed' ? 'failed' : 'running';
  if (done !== undefined) check.n_done = Math.min(done, check.n_articles);
  if (stage === 'complete') {
    check.n_done = check.n_articles;
    for (const a of check.articles) a.status = 'done';
  }
}

export function syncListed(record, check) {
  const listed = workspaceOf(record).jobs.find((j) => j.id === check.job_id);
  if (!listed) return;
  listed.status = check.status;
  listed.updated_at = nowIso();
  if (check.status === 'complete') listed.completed_at = listed.updated_at;
  if (check.status === 'failed') listed.error_message = check.error;
  if (listed.pv_job) Object.assign(listed.pv_job, { n_done: check.n_done, n_articles: check.n_articles });
}
