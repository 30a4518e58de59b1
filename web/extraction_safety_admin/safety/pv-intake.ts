// Papers for drug-safety checks (and for adding paper files to a monitor): PDFs and ZIPs through
// the shared uploader, plus text documents, all sent to the drug-safety upload endpoints.
import { ApiError, errorMessage } from '../../shell/kit/api/client';
import { uploadToSlot } from '../../shell/kit/upload/upload-calls';
import { chargedCredits, SESSION_EXPIRED, SEND_FAILED, SLOT_FAILED, type UploadEntry, type UploadProfile, type UploadStatus } from '../../shell/kit/upload/upload-model';
import { confirmPvUploads, requestPvUploadSlots } from './pv-calls';

export const checkPricing: Readonly<UploadProfile> = Object.freeze({ creditsPerPage: 4, maxPages: 1000, maxFiles: 80, verb: 'checked' });

export const TEXT_DOCUMENT_MAX_BYTES = 26_214_400;
export const TEXT_DOCUMENT_CAPTION = 'Word, HTML, XML, TXT, MD or RTF';
export const CONFIRM_FAILED = 'This file could not be checked.';

const TEXT_ENDING = /\.(xml|txt|docx|htm|html|md|markdown|rtf)$/i;

export function isTextDocument(fileName: string): boolean {
  return TEXT_ENDING.test(fileName);
}

export type EntryPatch = Partial<Pick<UploadEntry, 'status' | 'documentId' | 'pages' | 'error'>>;

export interface PvUploadDeps {
  requestSlots?: typeof requestPvUploadSlots;
  put?: typeof uploadToSlot;
  confirm?: typeof confirmPvUploads;
}

function failure(error: unknown, fallback: string): string {
  if (error instanceof ApiError) return errorMessage(error, fallback);
  if (error instanceof Error && error.message !== '') return error.message;
  return fallback;
}

/**
 * Slots for all entries at once, then each file to its slot and each stored file confirmed on
 * its own, so one failure leaves the others going. An entry the service gave no usable slot
 * fails at once rather than waiting for an upload that never comes.
 */
export async function uploadPvDocuments(
  entries: readonly UploadEntry[],
  update: (localId: string, patch: EntryPatch) => void,
  tokenSource: () => Promise<string>,
  containsPhi?: boolean,
  deps: PvUploadDeps = {},
): Promise<void> {
  const requestSlots = deps.requestSlots ?? requestPvUploadSlots;
  const put = deps.put ?? uploadToSlot;
  const confirm = deps.confirm ?? confirmPvUploads;
  const markAll = (status: UploadStatus, error?: string) => entries.forEach((e) => update(e.localId, { status, error }));
  let token: string;
  try {
    token = await tokenSource();
  } catch {
    markAll('error', SESSION_EXPIRED);
    return;
  }
  markAll('uploading');
  let slots: Array<{ document_id?: string; upload_url?: string; headers?: Record<string, string> }>;
  try {
    const answer = await requestSlots(
      token,
      entries.map((e) => ({ filename: e.fileName, size_bytes: e.sizeBytes })),
      containsPhi,
    );
    slots = Array.isArray(answer?.uploads) ? answer.uploads : [];
  } catch (error) {
    markAll('error', failure(error, SLOT_FAILED));
    return;
  }
  const stored: UploadEntry[] = [];
  const documentOf = new Map<string, string>();
  await Promise.all(
    entries.map(async (entry, i) => {
      const slot = slots[i];
      if (!slot || !slot.document_id || !slot.upload_url) {
        update(entry.localId, { status: 'error', error: SLOT_FAILED });
        return;
      }
      documentOf.set(entry.localId, slot.document_id);
      update(entry.localId, { documentId: slot.document_id });
      try {
        await put({ upload_url: slot.upload_url, headers: slot.headers ?? {} }, entry.file);
        stored.push(entry);
      } catch (error) {
        update(entry.localId, { status: 'error', error: failure(error, SEND_FAILED) });
      }
    }),
  );
  await Promise.all(
    stored.map(async (entry) => {
      try {
        const answer = await confirm(token, [documentOf.get(entry.localId)!]);
        const pages = answer?.documents?.[0]?.pages;
        update(entry.localId, { status: 'uploaded', pages: typeof pages === 'number' ? pages : null, error: undefined });
      } catch (error) {
        update(entry.localId, { status: 'error', error: failure(error, CONFIRM_FAILED) });
      }
    }),
  );
}

export interface PvUploadSummary {
  documentIds: string[];
  count: number;
  pages: number;
  inFlight: boolean;
  failed: number;
  overLimit: boolean;
  credits: number;
}

export function pvUploadSummary(docs: readonly UploadEntry[]): PvUploadSummary {
  const uploaded = docs.filter((d) => d.status === 'uploaded' && d.documentId);
  const pages = uploaded.reduce((sum, d) => sum + (typeof d.pages === 'number' ? d.pages : 0), 0);
  return {
    documentIds: uploaded.map((d) => d.documentId!),
    count: uploaded.length,
    pages,
    inFlight: docs.some((d) => d.status === 'pending' || d.status === 'uploading'),
    failed: docs.filter((d) => d.status === 'error').length,
    overLimit: pages > checkPricing.maxPages,
    credits: chargedCredits(pages * checkPricing.creditsPerPage),
  };
}
