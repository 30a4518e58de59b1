// The streaming ZIP reader takes a local header whose compressed size is all ones as a ZIP64
// header and walks its extra fields for the ZIP64 record without bound: with none there it never
// returns. Every complete local header is looked at here before the reader gets its bytes, and
// such a header without the record makes the archive unreadable instead.

const LOCAL_HEADER = 0x04034b50;
const HEADER_BYTES = 30;
const ZIP64_SIZE = 0xffffffff;
const ZIP64_EXTRA = 0x0001;
const HAS_DATA_DESCRIPTOR = 0x0008;

function hasZip64Record(view: DataView, from: number, to: number): boolean {
  for (let at = from; at + 4 <= to; at += 4 + view.getUint16(at + 2, true)) {
    if (view.getUint16(at, true) === ZIP64_EXTRA) return true;
  }
  return false;
}

/** Fed the archive's chunks in order; `accepts` is false once a header the reader cannot pass is seen. */
export interface LocalHeaderCheck {
  accepts(chunk: Uint8Array): boolean;
}

export function createLocalHeaderCheck(): LocalHeaderCheck {
  // Bytes from the first header not yet whole; at most one header (under 128 KiB) plus a chunk.
  let pending = new Uint8Array(0);
  let refused = false;
  return {
    accepts(chunk) {
      if (refused) return false;
      let bytes: Uint8Array = chunk;
      if (pending.length > 0) {
        bytes = new Uint8Array(pending.length + chunk.length);
        bytes.set(pending);
        bytes.set(chunk, pending.length);
      }
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      let at = 0;
      for (;;) {
        at = bytes.indexOf(0x50, at);
        if (at < 0 || at + 4 > bytes.length) break;
        if (view.getUint32(at, true) !== LOCAL_HEADER) {
          at += 1;
          continue;
        }
        if (at + HEADER_BYTES > bytes.length) break;
        const extrasFrom = at + HEADER_BYTES + view.getUint16(at + 26, true);
        const extrasTo = extrasFrom + view.getUint16(at + 28, true);
        if (extrasTo > bytes.length) break;
        const flags = view.getUint16(at + 6, true);
        if (view.getUint32(at + 18, true) === ZIP64_SIZE && !(flags & HAS_DATA_DESCRIPTOR) && !hasZip64Record(view, extrasFrom, extrasTo)) {
          refused = true;
          return false;
        }
        at += 1;
      }
      // Keep what a header cut by the chunk's end needs; three bytes cover a cut signature.
      const keepFrom = at < 0 ? Math.max(0, bytes.length - 3) : at;
      pending = bytes.slice(keepFrom);
      return true;
    },
  };
}
