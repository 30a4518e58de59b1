// How a drug-safety check reads on its page: title, state, stage and progress.
import type { Job } from '../../workspace';
import type { PvCheck } from './pv-model';

export const STAGE_LABELS: Readonly<Record<string, string>> = Object.freeze({
  queued: 'Waiting to start',
  fetching: 'Getting the articles',
  screening: 'Looking for adverse events',
  extracting: 'Reading each patient',
  classifying: 'Working out reporting routes',
  highlighting: 'Finding the quotes',
  complete: 'Done',
  failed: 'Did not finish',
});

export const LOAD_FAILED = 'We could not load this project.';
export const FAILED_FALLBACK = 'Something went wrong while reading the articles.';
export const RUNNING_NOTE = 'This runs on our side, so you can leave this page.';

export const stageLabel = (stage: string | null | undefined) => (stage && STAGE_LABELS[stage]) || 'Working';

export function checkTitle(check: PvCheck | null): string {
  if (!check) return 'Pharmacovigilance';
  if (check.title) return check.title;
  if (check.drug) return `${check.drug} safety check`;
  return 'Pharmacovigilance';
}

export const isFailed = (c: Pick<PvCheck, 'stage' | 'status'>) => c.stage === 'failed' || c.status === 'failed';
export const isComplete = (c: Pick<PvCheck, 'stage' | 'status'>) => !isFailed(c) && (c.stage === 'complete' || c.status === 'complete');

export function progressPercent(c: Pick<PvCheck, 'n_done' | 'n_articles'>): number {
  const total = c.n_articles ?? 0;
  return total > 0 ? (100 * (c.n_done ?? 0)) / total : 0;
}

/** The bold running line: the stage, with the article counts once there are articles. */
export function runningLine(c: Pick<PvCheck, 'stage' | 'n_done' | 'n_articles'>): string {
  const total = c.n_articles ?? 0;
  const label = stageLabel(c.stage);
  return total > 0 ? `${label} · ${(c.n_done ?? 0).toLocaleString('en-US')} of ${total.toLocaleString('en-US')} articles` : label;
}

/** The project record the shared project widgets take. */
export function checkProject(c: PvCheck): Job {
  return {
    id: c.job_id,
    job_type: 'pharmacovigilance',
    status: c.status,
    access: c.access ?? 'owner',
    share_count: c.share_count ?? 0,
    owner_email: c.owner_email ?? null,
    owner_name: c.owner_name ?? null,
    contains_phi: c.contains_phi ?? false,
  };
}

/** Whether a live event is about this check (an event naming no check is). */
export function concernsCheck(payload: unknown, jobId: string): boolean {
  const named = payload && typeof payload === 'object' ? (payload as { job_id?: unknown }).job_id : undefined;
  return named === undefined || named === null || named === '' || String(named) === jobId;
}

const counted = (n: number, noun: string) => `${n.toLocaleString('en-US')} ${noun}${n === 1 ? '' : 's'}`;

/** The line under a complete check's heading. */
export function completeLine(c: Pick<PvCheck, 'n_articles' | 'n_patients'>): string {
  return `${counted(c.n_articles ?? 0, 'article')} read · ${counted(c.n_patients ?? 0, 'patient')} found`;
}
