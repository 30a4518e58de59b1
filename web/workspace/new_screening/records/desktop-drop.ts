// Files dropped on the desktop window: the page asks the desktop for each file's bytes, since it
// sees only paths.
import { invoke } from '../../../shell/kit/desktop/bridge';
import { CITATION_MAX_BYTES, isCitationName, UNREADABLE_DROP, type Rejection } from './lines';

export type ReadDropped = (path: string) => Promise<unknown>;

export const readDroppedFile: ReadDropped = (path) => invoke('read_dropped_citation_file', { path });

/** The desktop answers raw bytes, or a list of byte values. */
export function droppedBytes(answer: unknown): Uint8Array<ArrayBuffer> {
  // Tagged rather than instanceof: a buffer made in another realm is still a buffer.
  if (Object.prototype.toString.call(answer) === '[object ArrayBuffer]') return new Uint8Array(answer as ArrayBuffer);
  if (ArrayBuffer.isView(answer)) return new Uint8Array(answer.buffer.slice(answer.byteOffset, answer.byteOffset + answer.byteLength) as ArrayBuffer);
  if (Array.isArray(answer) && answer.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) return Uint8Array.from(answer as number[]);
  throw new Error('not bytes');
}

export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

function refusalText(error: unknown): string {
  if (typeof error === 'string') return error;
  return error instanceof Error ? error.message : '';
}

export async function readDesktopDrop(paths: readonly string[], read: ReadDropped = readDroppedFile): Promise<{ files: File[]; rejections: Rejection[] }> {
  const files: File[] = [];
  const rejections: Rejection[] = [];
  for (const path of paths) {
    const name = baseName(path);
    if (!isCitationName(name)) {
      rejections.push({ kind: 'wrong_type', name });
      continue;
    }
    try {
      files.push(new File([droppedBytes(await read(path))], name));
    } catch (error) {
      const text = refusalText(error);
      const large = /^too_large:(\d+)$/.exec(text);
      if (large) rejections.push({ kind: 'too_large', name, size: Number(large[1]) || CITATION_MAX_BYTES + 1 });
      else if (text === 'unsupported_type') rejections.push({ kind: 'wrong_type', name });
      else rejections.push({ kind: 'other', name, message: UNREADABLE_DROP });
    }
  }
  return { files, rejections };
}
