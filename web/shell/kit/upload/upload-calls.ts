// The upload hand-shake of the service: slots on its storage for a batch of files, each file to
// its slot, then the confirm. Storage gets only the slot's headers, never the user's token.
import { ApiError, apiPost } from '../api/client';
import { api_endpoints as e } from '../api/endpoints';
import type { Id } from '../api/paths';

export const UPLOAD_FAILED_MESSAGE = 'The upload failed. Please try again.';

export interface UploadSlot {
  document_id: string;
  upload_url: string;
  headers: Record<string, string>;
}

export interface UploadFileEntry {
  filename: string;
  size_bytes: number;
}

export const requestUploadSlots = (token: string, files: readonly UploadFileEntry[], containsPhi?: boolean) =>
  apiPost<{ uploads: UploadSlot[] }>(e.full_text_uploads, token, containsPhi === undefined ? { files } : { files, contains_phi: containsPhi });

/**
 * Sends a file to a pre-signed storage slot: only the slot's headers, never the user's token
 * or cookies (the storage is not the service).
 */
export async function uploadToSlot(slot: Pick<UploadSlot, 'upload_url' | 'headers'>, body: Blob): Promise<void> {
  let url: URL;
  try {
    url = new URL(slot.upload_url);
  } catch {
    throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  const response = await fetch(url, { method: 'PUT', headers: { ...slot.headers }, body, credentials: 'omit', referrerPolicy: 'no-referrer' });
  if (!response.ok) throw new ApiError(response.status, UPLOAD_FAILED_MESSAGE);
}

export const confirmUploads = (token: string, documentIds: readonly Id[], pageCounts: Record<string, number> = {}) =>
  apiPost(e.full_text_uploads_confirm, token, { document_ids: documentIds, page_counts: pageCounts });

/** One file of an upload: a blob sent from the page, or anything else sent by `send` (the desktop's library). */
export interface UploadSource {
  filename: string;
  size: number;
  file?: Blob;
  send?: (uploadUrl: string) => Promise<void>;
  pageCount?: number;
}

/**
 * The whole hand-shake: slots for the batch, each file to its slot, then one confirm for the
 * batch, or one per document when the service refuses the batch. Resolves with the document ids
 * in the order of `sources`.
 */
export async function uploadDocuments(token: string, sources: readonly UploadSource[], containsPhi?: boolean): Promise<string[]> {
  const { uploads } = await requestUploadSlots(
    token,
    sources.map((s) => ({ filename: s.filename, size_bytes: s.size })),
    containsPhi,
  );
  if (!Array.isArray(uploads) || uploads.length !== sources.length) throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  for (const [index, source] of sources.entries()) {
    const slot = uploads[index]!;
    if (source.send) await source.send(slot.upload_url);
    else if (source.file) await uploadToSlot(slot, source.file);
    else throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  }
  const ids = uploads.map((slot) => slot.document_id);
  const counts: Record<string, number> = {};
  sources.forEach((s, i) => {
    if (s.pageCount !== undefined) counts[ids[i]!] = s.pageCount;
  });
  try {
    await confirmUploads(token, ids, counts);
  } catch (error) {
    if (!(error instanceof ApiError) || ids.length < 2) throw error;
    for (const id of ids) await confirmUploads(token, [id], counts[id] === undefined ? {} : { [id]: counts[id] });
  }
  return ids;
}
