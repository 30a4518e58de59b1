// Unsaved edits of an extraction's form and report criteria, kept in local storage per user and
// job and tied to the form version they were made against. A missing, full or refusing storage
// only means no draft: it never stops editing.
import { EXTRACTION_DRAFT_PREFIX } from '../../shell/kit/session/local-data';
import type { ExtractionForm } from './records';

export const DRAFT_TTL_MS = 604_800_000;

export interface Draft {
  form_hash: string | null;
  form: ExtractionForm | null;
  criteria_text: string | null;
  redraft_notes: string | null;
  saved_at: number;
}

export type DraftPart = 'form' | 'criteria_text' | 'redraft_notes';

export interface DraftEnv {
  storage: () => Storage | null;
  now: () => number;
}

const browserStorage = (): Storage | null => (typeof localStorage === 'undefined' ? null : localStorage);
const defaultEnv: DraftEnv = { storage: browserStorage, now: () => Date.now() };

export function draftKey(userKey: string, jobId: string): string {
  return `${EXTRACTION_DRAFT_PREFIX}v2:${encodeURIComponent(userKey)}:${jobId}`;
}

function remove(userKey: string, jobId: string, env: DraftEnv): void {
  try {
    env.storage()?.removeItem(draftKey(userKey, jobId));
  } catch {
    // blocked storage: nothing to remove
  }
}

export function readDraft(userKey: string, jobId: string, env: DraftEnv = defaultEnv): Draft | null {
  if (userKey === '') return null;
  try {
    const text = env.storage()?.getItem(draftKey(userKey, jobId));
    if (text === null || text === undefined) return null;
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
    const draft = value as Draft;
    const savedAt = typeof draft.saved_at === 'number' ? draft.saved_at : 0;
    if (savedAt !== 0 && env.now() - savedAt > DRAFT_TTL_MS) {
      remove(userKey, jobId, env);
      return null;
    }
    return draft;
  } catch {
    return null;
  }
}

export function writeDraft(userKey: string, jobId: string, draft: Draft, env: DraftEnv = defaultEnv): void {
  if (userKey === '') return;
  try {
    env.storage()?.setItem(draftKey(userKey, jobId), JSON.stringify(draft));
  } catch {
    // full or blocked storage keeps no draft
  }
}

export function mergeDraft(userKey: string, jobId: string, formHash: string | null, part: Partial<Omit<Draft, 'saved_at' | 'form_hash'>>, env: DraftEnv = defaultEnv): void {
  if (userKey === '') return;
  const base = readDraft(userKey, jobId, env) ?? { form_hash: formHash, form: null, criteria_text: null, redraft_notes: null, saved_at: 0 };
  writeDraft(userKey, jobId, { ...base, ...part, form_hash: formHash, saved_at: env.now() }, env);
}

export function clearDraftPart(userKey: string, jobId: string, part: DraftPart, env: DraftEnv = defaultEnv): void {
  const draft = readDraft(userKey, jobId, env);
  if (!draft) return;
  writeDraft(userKey, jobId, { ...draft, [part]: null, saved_at: env.now() }, env);
}

export function dropDraft(userKey: string, jobId: string, env: DraftEnv = defaultEnv): void {
  if (userKey === '') return;
  remove(userKey, jobId, env);
}

/** Both null counts as the same version. */
export const sameVersion = (a: string | null | undefined, b: string | null | undefined): boolean => (a ?? null) === (b ?? null);
