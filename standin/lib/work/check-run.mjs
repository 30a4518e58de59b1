// A submitted drug-safety check reading its documents on its own: through the service's stages
// with `progress` frames, then complete with the patients each document reports (a stable
// number per document, so the cases, the counts and the list agree), its notice in the inbox
// and `job_complete`. The stage controls move a held check instead.
import { patientsPerArticle, setStage, syncListed } from '../records/checks.mjs';
import { workspaceOf } from '../records/workspace.mjs';
import { pick } from './hash.mjs';
import { projectLink, tell } from './inbox.mjs';
import { every } from '../records/pace.mjs';

const BEFORE_READING = ['fetching', 'screening'];
const AFTER_READING = ['classifying', 'highlighting'];

function progress(ctx, check) {
  ctx.live?.push({ type: 'progress', data: { job_id: check.job_id, processed: check.n_done, total: check.n_articles }, sub: ctx.sub });
}

/** Completes the check: `patients` spreads that many over its documents, else each reports its own. */
export function finishCheck(ctx, check, patients) {
  const perArticle = patients === undefined
    ? check.articles.map((a) => pick(0, 3, a.title, a.id))
    : patientsPerArticle(patients, check.articles.length);
  check.articles.forEach((a, i) => {
    a.n_patients = perArticle[i] ?? 0;
  });
  setStage(check, 'complete');
  check.n_patients = patients ?? perArticle.reduce((sum, n) => sum + n, 0);
  check.n_positive = check.articles.filter((a) => a.n_patients > 0).length;
  syncListed(ctx.record, check);
  const listed = workspaceOf(ctx.record).jobs.find((j) => j.id === check.job_id);
  if (listed?.pv_job) listed.pv_job.n_patients = check.n_patients;
  const pushed = ctx.live.push({ type: 'job_complete', data: { job_id: check.job_id, review_title: check.title, total_papers: check.n_articles }, sub: ctx.sub });
  const name = check.title ?? check.drug;
  tell(ctx.record, ctx.live, ctx.sub, {
    kind: 'job_complete',
    title: `Safety check finished: ${name}`,
    body: `${check.n_articles} ${check.n_articles === 1 ? 'document' : 'documents'} read; ${check.n_patients} ${check.n_patients === 1 ? 'patient' : 'patients'} with an adverse event.`,
    link: projectLink(check.job_id, 'pv'),
    job_id: check.job_id,
  });
  return pushed;
}

/** Runs a queued check on the stand-in's pace, unless held by hand. */
export function runCheck(ctx, check) {
  const { state, sub, record } = ctx;
  const mine = () => state.records.get(sub) === record && workspaceOf(record).jobs.some((j) => j.id === check.job_id);
  const stages = [...BEFORE_READING, 'extracting', ...AFTER_READING];
  every(state.pace, () => {
    if (!mine() || check.status === 'complete' || check.status === 'failed') return false;
    if (check.stage === 'extracting' && check.n_done < check.n_articles) {
      setStage(check, 'extracting', check.n_done + Math.max(1, Math.ceil(check.n_articles / 4)));
    } else {
      // From wherever it is (queued is before the first stage) to the next stage, or done.
      const next = stages.indexOf(check.stage) + 1;
      if (next >= stages.length) {
        finishCheck(ctx, check);
        return false;
      }
      setStage(check, stages[next], stages[next] === 'extracting' ? 0 : undefined);
    }
    syncListed(record, check);
    progress(ctx, check);
    return true;
  });
}
