// Sends one screening: gets a token, makes the one request, links the library entries it came
// from, and tells the rest of the page. The caller guards against a second press while this runs.
import { ApiError, errorMessage } from '../../shell/kit/api/client';
import { rerunJob, submitAbstractScreening, submitFullTextScreening } from './screening-calls';
import { bus } from '../../shell/kit/events/event-dispatcher';
import type { ReviewLink } from '../../shell/kit/desktop/vault-commands';

export type SubmitKind = 'abstract' | 'full_text' | 'rerun';

export interface SubmitDeps {
  getToken: () => Promise<string>;
  /** Present only in the desktop shell with a signed-in user. */
  linkReviews?: (links: ReviewLink[]) => Promise<void>;
  account?: string;
  send?: (kind: SubmitKind, token: string, body: unknown, jobId?: string) => Promise<unknown>;
  /** `key` names the notice the next one of the same key replaces. */
  notify?: (type: 'success' | 'info' | 'error', title: string, message: string, key?: string) => void;
}

export interface SubmitRequest {
  kind: SubmitKind;
  body: Record<string, unknown>;
  jobId?: string;
  title: string;
  linkIds: readonly string[];
}

export type SubmitOutcome = { ok: true; jobId: string | null } | { ok: false; stale: boolean };

export const TOKEN_FAILED = { title: "Couldn't submit", message: "We couldn't verify your session. Please sign in again." };
export const LINK_FAILED = { title: 'Review created', message: 'The local library link could not be saved. Your review is available on the dashboard.' };
export const STALE_RUN = {
  title: 'Someone already reran this project',
  message: 'Another editor started a new run since you opened it. Open the project from your dashboard to see the latest run before rerunning.',
};
export const SUBMIT_FALLBACK = 'Something went wrong. Please try again.';

function defaultSend(kind: SubmitKind, token: string, body: unknown, jobId?: string): Promise<unknown> {
  if (kind === 'rerun') return rerunJob(token, jobId ?? '', body);
  return kind === 'full_text' ? submitFullTextScreening(token, body) : submitAbstractScreening(token, body);
}

function defaultNotify(type: 'success' | 'info' | 'error', title: string, message: string, key?: string): void {
  bus().emit('notification', { type, title, message, ...(key !== undefined ? { key } : {}) });
}

// The progress notice and the outcome share one place, so "Submitting…" never outlives the answer.
const SUBMIT_NOTICE = 'screening-submit';

export async function submitScreening(req: SubmitRequest, deps: SubmitDeps): Promise<SubmitOutcome> {
  const notify = deps.notify ?? defaultNotify;
  const send = deps.send ?? defaultSend;
  let token: string;
  try {
    token = await deps.getToken();
  } catch (error) {
    console.error('Error getting auth token:', error);
    notify('error', TOKEN_FAILED.title, TOKEN_FAILED.message);
    return { ok: false, stale: false };
  }
  notify('info', 'Submitting your screening request…', '', SUBMIT_NOTICE);
  let answer: unknown;
  try {
    answer = await send(req.kind, token, req.body, req.jobId);
  } catch (error) {
    console.error('Error submitting screening:', error);
    if (error instanceof ApiError && error.status === 409 && error.code === 'stale') {
      notify('error', STALE_RUN.title, STALE_RUN.message, SUBMIT_NOTICE);
      bus().emit('job_submitted', {});
      return { ok: false, stale: true };
    }
    notify('error', 'Submission failed', errorMessage(error, SUBMIT_FALLBACK), SUBMIT_NOTICE);
    return { ok: false, stale: false };
  }
  const jobId = typeof (answer as { job_id?: unknown } | null)?.job_id === 'string' ? (answer as { job_id: string }).job_id : null;
  if (req.kind !== 'rerun' && jobId && deps.linkReviews && deps.account && req.linkIds.length > 0) {
    const links = req.linkIds.map((item_id) => ({ item_id, account: deps.account as string, job_id: jobId, title: req.title }));
    try {
      await deps.linkReviews(links);
    } catch {
      // The job exists and is charged; only the library's back-link is missing.
      notify('info', LINK_FAILED.title, LINK_FAILED.message);
    }
  }
  notify('success', 'Screening submitted', "Processing has begun. We'll update you as it runs.", SUBMIT_NOTICE);
  bus().emit('credits_changed');
  bus().emit('job_submitted', jobId ? { job_id: jobId } : {});
  return { ok: true, jobId };
}
