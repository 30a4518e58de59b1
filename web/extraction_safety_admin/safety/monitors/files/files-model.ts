// Uploaded files matched to a monitor's papers: what each match says, which paper a file starts
// with, the new-paper drafts, and adding every ready file one after the other. A file whose add
// fails keeps its place with its error, so the user can correct it and add again.
import { ApiError, errorMessage } from '../../../../shell/kit/api/client';
import { DEFAULT_SCHOLARLY_HOSTS } from '../../../../shell/kit/settings/read-settings';
import type { UploadEntry } from '../../../../shell/kit/upload/upload-model';
import type { RetrievalItem } from '../retrieval-model';

export interface FileMatch {
  document_id: string;
  filename: string;
  item_id: string | null;
  by: string | null;
  duplicate_of: { kind: string; title: string; document_id: string } | null;
  already_has_text: boolean;
}

export interface NewPaperDraft {
  title: string;
  doi: string;
}

export interface FileError {
  text: string;
  /** The paper already in the monitor, when that is why the add failed. */
  itemId?: string;
}

export type Picks = Readonly<Record<string, string | null>>;
export type Drafts = Readonly<Record<string, NewPaperDraft>>;
export type FileErrors = Readonly<Record<string, FileError>>;

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

export function parseMatches(answer: unknown): FileMatch[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((raw) => {
    if (typeof raw !== 'object' || raw === null) return [];
    const r = raw as Record<string, unknown>;
    const id = str(r.document_id);
    if (id === '') return [];
    const dup = typeof r.duplicate_of === 'object' && r.duplicate_of !== null ? (r.duplicate_of as Record<string, unknown>) : null;
    return [
      {
        document_id: id,
        filename: str(r.filename),
        item_id: str(r.item_id) || null,
        by: str(r.by) || null,
        duplicate_of: dup ? { kind: str(dup.kind), title: str(dup.title), document_id: str(dup.document_id) } : null,
        already_has_text: r.already_has_text === true,
      },
    ];
  });
}

const MATCH_TEXTS: Record<string, string> = {
  doi_filename: 'Matched by the DOI in the file name',
  pmid_filename: 'Matched by the PMID in the file name',
  pmcid_filename: 'Matched by the PMCID in the file name',
  doi_text: 'Matched by the DOI inside the file',
  pmid_text: 'Matched by the PMID inside the file',
  pmcid_text: 'Matched by the PMCID inside the file',
  title_text: "Matched by title. Check it's the right paper",
};

export function matchText(by: string | null): string {
  if (by === null || by === '') return 'No match found. Pick the paper.';
  return MATCH_TEXTS[by] ?? 'Matched';
}

export const isSameFile = (m: FileMatch) => m.duplicate_of?.kind === 'same_file';
export const isSameBatch = (m: FileMatch) => m.duplicate_of?.kind === 'same_batch';
/** The picker is closed for a file already attached and for a paper already read. */
export const pickerLocked = (m: FileMatch) => isSameFile(m) || m.already_has_text;

export function duplicateNote(match: FileMatch, all: readonly FileMatch[]): string | null {
  if (isSameFile(match)) return `This file is already attached to ${match.duplicate_of?.title || 'a paper'}.`;
  if (isSameBatch(match)) {
    const other = all.find((m) => m.document_id === match.duplicate_of?.document_id)?.filename;
    return `Same paper as ${other || match.duplicate_of?.title || 'another file'}.`;
  }
  if (match.already_has_text) return 'This paper was already read.';
  return null;
}

/** The paper a file starts with: its match, unless it duplicates a file or a paper already read. */
export function initialPicks(matches: readonly FileMatch[]): Record<string, string | null> {
  return Object.fromEntries(matches.map((m) => [m.document_id, m.duplicate_of || m.already_has_text ? null : m.item_id]));
}

export function draftTitle(filename: string): string {
  const base = filename.split(/[\\/]/).pop() ?? '';
  const dot = base.lastIndexOf('.');
  return (dot > 0 ? base.slice(0, dot) : base).trim();
}

/** The bare DOI of what was typed, without a resolver address in front (any scheme or case). */
export function cleanDoi(text: string, resolverHost: string = DEFAULT_SCHOLARLY_HOSTS.doiResolverHost): string {
  const host = resolverHost.replace(/^dx\./i, '').replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return text
    .trim()
    .replace(new RegExp(`^https?://(?:dx\\.)?${host}/`, 'i'), '')
    .trim();
}

/** The uploaded documents the panel matches, as one key: their ids sorted and joined. */
export function uploadKey(docs: readonly UploadEntry[]): string {
  return docs
    .filter((d) => d.status === 'uploaded' && d.documentId)
    .map((d) => d.documentId!)
    .sort()
    .join(',');
}

export const uploadRunning = (docs: readonly UploadEntry[]) => docs.some((d) => d.status === 'pending' || d.status === 'uploading');

export function optionLabel(item: Pick<RetrievalItem, 'title' | 'doi' | 'pmid'>): string {
  const name = item.title.trim() || item.doi || (item.pmid ? `PMID ${item.pmid}` : '') || 'Untitled paper';
  return item.pmid ? `${name} (PMID ${item.pmid})` : name;
}

/** Every paper, less those already picked for another file. */
export function pickerOptions(items: readonly RetrievalItem[], picks: Picks, documentId: string): Array<{ value: string; label: string }> {
  const taken = new Set(
    Object.entries(picks)
      .filter(([doc, item]) => doc !== documentId && item)
      .map(([, item]) => item),
  );
  return items.filter((i) => !taken.has(i.item_id)).map((i) => ({ value: i.item_id, label: optionLabel(i) }));
}

export function readyFiles(matches: readonly FileMatch[], picks: Picks, drafts: Drafts): FileMatch[] {
  return matches.filter((m) => {
    const draft = drafts[m.document_id];
    return draft ? draft.title.trim() !== '' : Boolean(picks[m.document_id]);
  });
}

export const addButtonLabel = (n: number) => `Add ${n} ${n === 1 ? 'file' : 'files'}`;

export interface AddCalls {
  addNew: (body: { document_id: string; title: string; doi?: string }) => Promise<unknown>;
  attach: (itemId: string, documentId: string) => Promise<unknown>;
}

export interface AddOutcome {
  added: number;
  errors: Record<string, FileError>;
  /** Failures for the toast, "name: message", in the order they happened. */
  failures: string[];
}

export async function addReadyFiles(
  ready: readonly FileMatch[],
  picks: Picks,
  drafts: Drafts,
  items: readonly RetrievalItem[],
  calls: AddCalls,
  resolverHost?: string,
): Promise<AddOutcome> {
  const outcome: AddOutcome = { added: 0, errors: {}, failures: [] };
  for (const match of ready) {
    const draft = drafts[match.document_id];
    try {
      if (draft) {
        const doi = cleanDoi(draft.doi, resolverHost);
        await calls.addNew({ document_id: match.document_id, title: draft.title.trim(), ...(doi !== '' ? { doi } : {}) });
      } else {
        await calls.attach(picks[match.document_id]!, match.document_id);
      }
      outcome.added += 1;
    } catch (error) {
      const existing = error instanceof ApiError && error.status === 409 ? error.extra?.item_id : undefined;
      if (typeof existing === 'string' && existing !== '') {
        const title = items.find((i) => i.item_id === existing)?.title.trim() || 'a paper';
        outcome.errors[match.document_id] = { text: `Already in this monitor: ${title}`, itemId: existing };
      } else if (draft && error instanceof ApiError && error.status === 422) {
        outcome.errors[match.document_id] = { text: "That doesn't look like a DOI." };
      } else {
        const text = `${match.filename}: ${error instanceof ApiError ? errorMessage(error, 'could not be added.') : 'could not be added.'}`;
        outcome.failures.push(text);
        outcome.errors[match.document_id] = { text };
      }
    }
  }
  return outcome;
}

export const addedToast = (n: number) => `${n} ${n === 1 ? 'file was' : 'files were'} added and are being read.`;
