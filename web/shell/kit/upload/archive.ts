// Opening a ZIP of PDFs in the browser. Members are judged from their headers first and then
// inflated as a stream with their bytes counted, so a header that understates a member's size
// cannot make the page hold more than one chunk beyond the limits.
import { Unzip, UnzipInflate, type UnzipDecoder, type UnzipFile } from 'fflate';

import { createLocalHeaderCheck } from './local-header-check';

export const PDF_MAX_BYTES = 26_214_400;
export const ARCHIVE_MAX_BYTES = 134_217_728;
export const DROP_EXPANDED_BUDGET = 268_435_456;
export const MAX_RATIO = 50;
export const MAX_ARCHIVE_PDFS = 1000;

export interface ArchiveLimits {
  pdfBytes: number;
  archiveBytes: number;
  ratio: number;
  pdfs: number;
  /** Compressed bytes handed to the inflater at a time; bounds the size of one inflated chunk. */
  step: number;
}

export const ARCHIVE_LIMITS: Readonly<ArchiveLimits> = {
  pdfBytes: PDF_MAX_BYTES,
  archiveBytes: ARCHIVE_MAX_BYTES,
  ratio: MAX_RATIO,
  pdfs: MAX_ARCHIVE_PDFS,
  step: 4096,
};

export interface ArchiveResult {
  name: string;
  files: File[];
  nonPdf: number;
  tooLarge: number;
  unsafe: boolean;
  /** Inflated bytes of the PDFs kept; the drop's budget shrinks by this. */
  expandedBytes: number;
  error?: string;
}

export const ARCHIVE_UNREADABLE = 'This archive could not be opened.';

export function lastComponent(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/** UnzipInflate that can be stopped, fed in small steps so it stops soon after being told. */
function cappedInflate(step: number) {
  return class CappedInflate implements UnzipDecoder {
    static compression = 8;
    ondata: UnzipDecoder['ondata'] = () => {};
    private readonly inner = new UnzipInflate();
    private ended = false;

    constructor() {
      this.inner.ondata = (error, data, final) => {
        if (!this.ended) this.ondata(error, data, final);
      };
    }

    push(data: Uint8Array, final: boolean): void {
      if (data.length === 0) {
        if (!this.ended) this.inner.push(data, final);
        return;
      }
      for (let at = 0; at < data.length && !this.ended; at += step) {
        const end = Math.min(at + step, data.length);
        this.inner.push(data.subarray(at, end), final && end === data.length);
      }
    }

    terminate(): void {
      this.ended = true;
    }
  };
}

interface Member {
  name: string;
  chunks: Uint8Array[];
  declared: number;
  inflated: number;
  done: boolean;
  ended: boolean;
}

export interface ArchiveInput {
  name: string;
  size: number;
  stream: () => ReadableStream<Uint8Array>;
}

/** Opens one archive against what is left of the drop's expanded-size budget. */
/** `observe` sees every inflated chunk a member delivers (benchmarks and tests watch memory with it). */
export async function readArchive(
  archive: ArchiveInput,
  budget: number,
  limits: ArchiveLimits = ARCHIVE_LIMITS,
  observe?: (member: string, bytes: number) => void,
): Promise<ArchiveResult> {
  const result: ArchiveResult = { name: archive.name, files: [], nonPdf: 0, tooLarge: 0, unsafe: false, expandedBytes: 0 };
  if (archive.size > limits.archiveBytes) {
    return { ...result, error: `${archive.name} is too large to open in the browser (limit ${Math.round(limits.archiveBytes / 1_048_576)} MB).` };
  }
  const members: Member[] = [];
  // Bytes held for members taken so far: the larger of declared and inflated size of each.
  let reserved = 0;
  let taken = 0;
  let failed = false;
  const unzip = new Unzip();
  unzip.register(cappedInflate(limits.step));
  unzip.onfile = (file: UnzipFile) => {
    const name = lastComponent(file.name);
    if (name === '') return;
    if (!name.toLowerCase().endsWith('.pdf')) {
      result.nonPdf += 1;
      return;
    }
    const declared = file.originalSize ?? 0;
    const compressed = file.size ?? 0;
    if (declared > limits.pdfBytes) {
      result.tooLarge += 1;
      return;
    }
    if ((compressed > 0 && declared > limits.ratio * compressed) || reserved + declared > budget) {
      result.unsafe = true;
      return;
    }
    if (taken >= limits.pdfs) return;
    taken += 1;
    reserved += declared;
    const member: Member = { name, chunks: [], declared, inflated: 0, done: false, ended: false };
    members.push(member);
    const end = (why: 'large' | 'unsafe') => {
      member.ended = true;
      member.chunks = [];
      reserved -= Math.max(member.declared, member.inflated);
      if (why === 'large') result.tooLarge += 1;
      else result.unsafe = true;
      file.terminate();
    };
    file.ondata = (error, data, final) => {
      if (member.ended) return;
      if (error) {
        failed = true;
        end('unsafe');
        return;
      }
      observe?.(member.name, data.length);
      const before = Math.max(member.declared, member.inflated);
      member.inflated += data.length;
      const now = Math.max(member.declared, member.inflated);
      if (member.inflated > limits.pdfBytes) return end('large');
      if (reserved - before + now > budget) return end('unsafe');
      reserved += now - before;
      if (data.length > 0) member.chunks.push(data);
      if (final) member.done = true;
    };
    file.start();
  };
  try {
    const reader = archive.stream().getReader();
    const headers = createLocalHeaderCheck();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (!headers.accepts(value)) {
        await reader.cancel();
        return { ...result, files: [], error: ARCHIVE_UNREADABLE };
      }
      unzip.push(value, false);
    }
    unzip.push(new Uint8Array(0), true);
  } catch {
    return { ...result, files: [], error: ARCHIVE_UNREADABLE };
  }
  if (failed) return { ...result, files: [], error: ARCHIVE_UNREADABLE };
  for (const member of members) {
    if (member.ended || !member.done) continue;
    result.files.push(new File(member.chunks as Uint8Array<ArrayBuffer>[], member.name, { type: 'application/pdf' }));
    result.expandedBytes += member.inflated;
  }
  return result;
}
