// The PDF list of a full-text task: sorting a drop, page verdicts, and the storage hand-shake in
// slices. Row changes go through the caller's update function, which always sees the latest list.
import { ApiError, errorMessage } from '../api/client';
import { confirmUploads, requestUploadSlots, uploadToSlot } from './upload-calls';
import { formatMegabytes } from '../format/display-format';
import { DROP_EXPANDED_BUDGET, PDF_MAX_BYTES, readArchive, type ArchiveLimits, type ArchiveResult } from './archive';

export type UploadStatus = 'pending' | 'uploading' | 'uploaded' | 'error';

export interface UploadEntry {
  localId: string;
  file: File;
  fileName: string;
  sizeBytes: number;
  documentId: string | null;
  status: UploadStatus;
  pages?: number | null;
  error?: string;
  vaultItemId?: string;
}

export interface UploadState {
  docs: UploadEntry[];
}

export type UploadUpdate = (change: (state: UploadState) => UploadState) => void;

export interface UploadProfile {
  creditsPerPage: number;
  maxPages: number;
  maxFiles: number;
  verb: string;
}

export const FULL_TEXT_PROFILE: Readonly<UploadProfile> = { creditsPerPage: 2, maxPages: 10_000, maxFiles: 1000, verb: 'screened' };

export const MAX_PDF_PAGES = 300;
export const SLOT_SLICE = 100;
export const POOL_SIZE = 4;

export const SESSION_EXPIRED = 'Your session expired. Sign in again.';
export const SLOT_FAILED = 'Could not start the upload.';
export const SEND_FAILED = 'Upload to storage failed.';
export const VERIFY_FAILED = 'This PDF could not be verified.';
export const BUDGET_SPENT = 'This drop reached the 256 MB expanded-archive limit. Import the remaining archives separately.';

/** Runs `work` over the items with a fixed number of workers, each taking the next item in turn. */
export async function runPool<T>(items: readonly T[], work: (item: T, index: number) => Promise<void>, size = POOL_SIZE): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      await work(items[index]!, index);
    }
  };
  await Promise.all(Array.from({ length: Math.min(size, items.length) }, worker));
}

// 1 to 6 name characters, a tilde, 1 to 3 digits, a full stop and 1 to 3 more: a short name.
const SHORT_NAME = /^[A-Z0-9_\-!#$%&'@^{}()]{1,6}~\d{1,3}\.[A-Z0-9_\-!#$%&'@^{}()]{1,3}$/;

export function isShortName(name: string): boolean {
  return SHORT_NAME.test(name);
}

export const isPdfName = (name: string) => name.toLowerCase().endsWith('.pdf');
export const isZipName = (name: string) => name.toLowerCase().endsWith('.zip');

export interface CollectedDrop {
  pdfs: File[];
  shortNames: number;
  tooLarge: number;
  archives: ArchiveResult[];
}

/** Sorts a drop: loose PDFs, then the PDFs of its archives opened against one budget; duplicates by name and size go. */
export async function collectDrop(files: readonly File[], limits?: ArchiveLimits, budget = DROP_EXPANDED_BUDGET): Promise<CollectedDrop> {
  const loose: File[] = [];
  const zips: File[] = [];
  let shortNames = 0;
  let tooLarge = 0;
  for (const file of files) {
    if (isZipName(file.name)) zips.push(file);
    else if (isPdfName(file.name)) {
      if (isShortName(file.name)) shortNames += 1;
      else if (file.size > PDF_MAX_BYTES) tooLarge += 1;
      else loose.push(file);
    }
  }
  const archives: ArchiveResult[] = [];
  let left = budget;
  for (const zip of zips) {
    if (left <= 0) {
      archives.push({ name: zip.name, files: [], nonPdf: 0, tooLarge: 0, unsafe: false, expandedBytes: 0, error: BUDGET_SPENT });
      continue;
    }
    const opened = await readArchive({ name: zip.name, size: zip.size, stream: () => zip.stream() }, left, limits);
    left -= opened.expandedBytes;
    archives.push(opened);
  }
  const seen = new Set<string>();
  const pdfs = [...loose, ...archives.flatMap((a) => a.files)].filter((file) => {
    const key = `${file.name}\u0000${file.size}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
  return { pdfs, shortNames, tooLarge, archives };
}

const plural = (n: number) => (n === 1 ? '' : 's');

/** The summary parts of a drop, joined by " · ", or nothing when there is nothing to say. */
export function dropSummary(drop: CollectedDrop, notAdded: number, maxFiles: number, kind = 'PDF', extraSkipped = 0, caption = ''): string {
  const parts: string[] = [];
  if (drop.tooLarge > 0) parts.push(`${drop.tooLarge} PDF${plural(drop.tooLarge)} over ${formatMegabytes(PDF_MAX_BYTES)} were skipped`);
  for (const archive of drop.archives) {
    if (archive.error) {
      parts.push(`${archive.name}: ${archive.error}`);
      continue;
    }
    const skipped = [
      ...(archive.nonPdf > 0 ? [`${archive.nonPdf} non-PDF`] : []),
      ...(archive.tooLarge > 0 ? [`${archive.tooLarge} too large`] : []),
      ...(archive.unsafe ? ['entries blocked as unsafe'] : []),
    ];
    const n = archive.files.length;
    parts.push(`${archive.name}: added ${n} PDF${plural(n)}${skipped.length > 0 ? ` (skipped ${skipped.join(', ')})` : ''}`);
  }
  if (extraSkipped > 0) parts.push(`${extraSkipped} ${caption} file(s) were skipped (too large or over the limit)`);
  if (notAdded > 0) parts.push(`Reached the ${maxFiles.toLocaleString('en-GB')} ${kind} limit · ${notAdded.toLocaleString('en-GB')} not added`);
  return parts.join(' · ');
}

export const shortNameTitle = (n: number) => `${n} file${plural(n)} had unusable filenames`;
export const SHORT_NAME_MESSAGE =
  "Windows gave your browser short names instead of the real ones. This happens when a file's path is longer than 260 characters. Move the folder somewhere short, such as C:\\Uploads, and add the files again, or drop a .zip instead.";

export type PageCounter = (file: File) => Promise<number | null>;

export interface PageVerdict {
  pages: number | null;
  error?: string;
}

export function checkPageCount(pages: number | null): PageVerdict {
  if (pages === null) return { pages: null, error: 'Not a readable PDF' };
  if (pages > MAX_PDF_PAGES) return { pages, error: `${pages} pages, over the ${MAX_PDF_PAGES}-page limit` };
  return { pages };
}

const patch = (update: UploadUpdate, ids: ReadonlySet<string>, change: (entry: UploadEntry) => UploadEntry) =>
  update((state) => ({ docs: state.docs.map((d) => (ids.has(d.localId) ? change(d) : d)) }));

/** Starts counting at once (4 at a time) and gives each entry's verdict promise; each verdict is written as it arrives. */
export function countPagesPooled(entries: readonly UploadEntry[], count: PageCounter, update: UploadUpdate): Map<string, Promise<PageVerdict>> {
  const resolvers = new Map<string, (v: PageVerdict) => void>();
  const verdicts = new Map<string, Promise<PageVerdict>>();
  for (const entry of entries) verdicts.set(entry.localId, new Promise((resolve) => resolvers.set(entry.localId, resolve)));
  void runPool(entries, async (entry) => {
    let pages: number | null;
    try {
      pages = await count(entry.file);
    } catch {
      pages = null;
    }
    const verdict = checkPageCount(pages);
    patch(update, new Set([entry.localId]), (d) => ({ ...d, pages: verdict.pages }));
    resolvers.get(entry.localId)!(verdict);
  });
  return verdicts;
}

export interface UploadDeps {
  token: () => Promise<string>;
  containsPhi?: boolean;
  /** Sends a library file to its slot through the desktop. */
  sendFromLibrary?: (vaultItemId: string, uploadUrl: string) => Promise<unknown>;
  requestSlots?: typeof requestUploadSlots;
  put?: typeof uploadToSlot;
  confirm?: typeof confirmUploads;
}

function failureText(error: unknown, fallback: string): string {
  if (error instanceof ApiError) return errorMessage(error, fallback);
  if (typeof error === 'string' && error !== '') return error;
  return fallback;
}

export async function uploadEntries(entries: readonly UploadEntry[], verdicts: Map<string, Promise<PageVerdict>>, update: UploadUpdate, deps: UploadDeps): Promise<void> {
  const requestSlots = deps.requestSlots ?? requestUploadSlots;
  const put = deps.put ?? uploadToSlot;
  const confirm = deps.confirm ?? confirmUploads;
  let token: string;
  try {
    token = await deps.token();
  } catch {
    patch(update, new Set(entries.map((e) => e.localId)), (d) => ({ ...d, status: 'error', error: SESSION_EXPIRED }));
    return;
  }
  for (let start = 0; start < entries.length; start += SLOT_SLICE) {
    const slice = entries.slice(start, start + SLOT_SLICE);
    const ids = new Set(slice.map((e) => e.localId));
    patch(update, ids, (d) => ({ ...d, status: 'uploading', error: undefined }));
    let slots: Awaited<ReturnType<typeof requestUploadSlots>>['uploads'];
    try {
      slots = (
        await requestSlots(
          token,
          slice.map((e) => ({ filename: e.fileName, size_bytes: e.sizeBytes })),
          deps.containsPhi,
        )
      ).uploads;
      if (!Array.isArray(slots) || slots.length !== slice.length) throw new ApiError(0, SLOT_FAILED);
    } catch (error) {
      patch(update, ids, (d) => ({ ...d, status: 'error', error: failureText(error, SLOT_FAILED) }));
      continue;
    }
    const documentOf = new Map(slice.map((e, i) => [e.localId, slots[i]!.document_id]));
    update((state) => ({ docs: state.docs.map((d) => (documentOf.has(d.localId) ? { ...d, documentId: documentOf.get(d.localId)! } : d)) }));
    const sent: Array<{ documentId: string; localId: string; pages: number | null }> = [];
    await runPool(slice, async (entry, i) => {
      const slot = slots[i]!;
      const verdict = await (verdicts.get(entry.localId) ?? Promise.resolve(checkPageCount(null)));
      if (verdict.error) {
        patch(update, new Set([entry.localId]), (d) => ({ ...d, status: 'error', error: verdict.error, pages: verdict.pages }));
        return;
      }
      try {
        if (entry.vaultItemId && deps.sendFromLibrary) await deps.sendFromLibrary(entry.vaultItemId, slot.upload_url);
        else await put(slot, entry.file);
        sent.push({ documentId: slot.document_id, localId: entry.localId, pages: verdict.pages });
      } catch (error) {
        patch(update, new Set([entry.localId]), (d) => ({ ...d, status: 'error', error: failureText(error, SEND_FAILED) }));
      }
    });
    if (sent.length === 0) continue;
    sent.sort((a, b) => slice.findIndex((e) => e.localId === a.localId) - slice.findIndex((e) => e.localId === b.localId));
    const counts = (list: typeof sent) => Object.fromEntries(list.filter((s) => (s.pages ?? 0) > 0).map((s) => [s.documentId, s.pages!]));
    try {
      await confirm(
        token,
        sent.map((s) => s.documentId),
        counts(sent),
      );
      patch(update, new Set(sent.map((s) => s.localId)), (d) => ({ ...d, status: 'uploaded', error: undefined }));
    } catch {
      await runPool(sent, async (one) => {
        try {
          await confirm(token, [one.documentId], counts([one]));
          patch(update, new Set([one.localId]), (d) => ({ ...d, status: 'uploaded', error: undefined }));
        } catch (error) {
          patch(update, new Set([one.localId]), (d) => ({ ...d, status: 'error', error: failureText(error, VERIFY_FAILED) }));
        }
      });
    }
  }
}

/** What the service charges for an amount: nothing for nothing, else at least 50. */
export function chargedCredits(amount: number): number {
  return amount <= 0 ? 0 : Math.max(50, amount);
}

export interface Totals {
  ready: number;
  all: number;
  pages: number;
  busy: number;
  failed: number;
  counting: boolean;
  cost: number;
}

export function uploadTotals(docs: readonly UploadEntry[], profile: UploadProfile): Totals {
  const live = docs.filter((d) => d.status !== 'error');
  return {
    ready: docs.filter((d) => d.status === 'uploaded').length,
    all: docs.length,
    pages: docs.filter((d) => d.status === 'uploaded').reduce((sum, d) => sum + (d.pages ?? 0), 0),
    busy: docs.filter((d) => d.status === 'pending' || d.status === 'uploading').length,
    failed: docs.filter((d) => d.status === 'error').length,
    counting: live.some((d) => d.pages === undefined),
    cost: live.reduce((sum, d) => sum + (d.pages ?? 0), 0) * profile.creditsPerPage,
  };
}

/** The cost line of the totals strip. */
export function costText(totals: Totals): string {
  if (totals.counting) return `${totals.cost.toLocaleString()} credits so far`;
  const charged = chargedCredits(totals.cost);
  const note = totals.cost > 0 && totals.cost < 50 ? ' · under 50 credits of work, so the 50-credit minimum applies' : '';
  return `${charged.toLocaleString()} credits${note}`;
}

/** The PDFs of a drop that fit in the list, and how many did not. */
export function fitDrop(files: readonly File[], listed: number, maxFiles: number): { take: File[]; notAdded: number } {
  const room = Math.max(0, maxFiles - listed);
  return { take: files.slice(0, room), notAdded: Math.max(0, files.length - room) };
}

export function newEntry(file: File, vaultItemId?: string): UploadEntry {
  return {
    localId: crypto.randomUUID(),
    file,
    fileName: file.name,
    sizeBytes: file.size,
    documentId: null,
    status: 'pending',
    ...(vaultItemId ? { vaultItemId } : {}),
  };
}
