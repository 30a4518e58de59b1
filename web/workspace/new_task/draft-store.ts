// A screening set-up in progress, kept for the way back. The workspace unmounts when the browser's
// Back leaves it; Forward, or the side navigation, then mounts a fresh wizard, which takes up the
// kept set-up instead of starting empty. Memory only: files cannot be written to storage, and a
// set-up belongs to the signed-in user who made it.
import type { UploadState } from '../../shell/kit/upload/upload-model';
import type { AbstractUploadState } from '../new_screening/records/record-set';
import type { ScreeningLaunch } from './launch';
import type { Criteria, LaunchFacts, ReasonDetail, ScreeningMode } from './wizard-model';

export interface WizardDraft {
  /** The launch the set-up was opened with; a draft is taken up only by a wizard opened the same way. */
  launch: ScreeningLaunch | null;
  dismissed: boolean;
  mode: ScreeningMode;
  step: number;
  records: AbstractUploadState;
  pdfs: UploadState;
  criteria: Criteria;
  reasonDetail: ReasonDetail;
  living: boolean;
  facts: LaunchFacts;
  vaultTaken: boolean;
}

export const INTERRUPTED_UPLOAD = 'The upload stopped when you left this page. Try it again.';

const drafts = new Map<string, WizardDraft>();

const sameLaunch = (a: ScreeningLaunch | null, b: ScreeningLaunch | null) => JSON.stringify(a) === JSON.stringify(b);

export function keepDraft(owner: string, draft: WizardDraft): void {
  drafts.set(owner, draft);
}

export function dropDraft(owner: string): void {
  drafts.delete(owner);
}

/** The launch of the owner's kept set-up that the page alone remembered (a rerun or a follow-on). */
export function keptLaunch(owner: string): ScreeningLaunch | null {
  const launch = drafts.get(owner)?.launch ?? null;
  return launch && launch.kind !== 'vault' ? launch : null;
}

/**
 * The owner's kept set-up for a wizard opened with `launch`, or null. An upload that was on its way
 * when the page was left reports to nobody: it comes back as failed, to be tried again.
 */
export function keptDraft(owner: string, launch: ScreeningLaunch | null): WizardDraft | null {
  const draft = drafts.get(owner);
  if (!draft || !sameLaunch(draft.launch, launch)) return null;
  const docs = draft.pdfs.docs.map((doc) => (doc.status === 'pending' || doc.status === 'uploading' ? { ...doc, status: 'error' as const, error: INTERRUPTED_UPLOAD } : doc));
  return { ...draft, pdfs: { ...draft.pdfs, docs } };
}
