// @vitest-environment node
import { zipSync, type Zippable } from 'fflate';
import { describe, expect, it } from 'vitest';

import { ARCHIVE_LIMITS, readArchive, type ArchiveInput } from './archive';

const MB = 1_048_576;

function input(name: string, bytes: Uint8Array, chunk = 64 * 1024): ArchiveInput {
  return {
    name,
    size: bytes.length,
    stream: () =>
      new ReadableStream<Uint8Array>({
        start(controller) {
          for (let at = 0; at < bytes.length; at += chunk) controller.enqueue(bytes.slice(at, at + chunk));
          controller.close();
        },
      }),
  };
}

/** Rewrites the declared size of the first member in its local header and the central directory. */
function declare(zip: Uint8Array, size: number): Uint8Array {
  const out = zip.slice();
  const view = new DataView(out.buffer);
  view.setUint32(22, size, true);
  for (let at = out.length - 22; at >= 0; at -= 1) {
    if (view.getUint32(at, true) === 0x02014b50) {
      view.setUint32(at + 24, size, true);
      break;
    }
  }
  return out;
}

function noisy(length: number, seed: number): Uint8Array {
  // Letters from a small alphabet: compresses a few times over, well within the ratio limit.
  const out = new Uint8Array(length);
  let x = seed;
  for (let i = 0; i < length; i += 1) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = 97 + ((x >>> 24) % 16);
  }
  return out;
}

describe('opening an archive', () => {
  it('takes PDFs by their last path component and counts what it skips', async () => {
    const files: Zippable = {
      'a/x.pdf': noisy(1000, 1),
      'b\\y.PDF': noisy(1000, 2),
      'notes.txt': noisy(10, 3),
      'folder/': new Uint8Array(0),
    };
    const result = await readArchive(input('papers.zip', zipSync(files)), 268_435_456);
    expect(result.files.map((f) => f.name)).toEqual(['x.pdf', 'y.PDF']);
    expect(result.files[0]!.type).toBe('application/pdf');
    expect(new Uint8Array(await result.files[0]!.arrayBuffer())).toEqual(noisy(1000, 1));
    expect(result).toMatchObject({ nonPdf: 1, tooLarge: 0, unsafe: false, expandedBytes: 2000 });
  });

  it('blocks a member declaring 60 times its compressed size', async () => {
    const zip = zipSync({ 'x.pdf': noisy(2000, 4) }, { level: 0 });
    const result = await readArchive(input('bomb.zip', declare(zip, 2000 * 60)), 268_435_456);
    expect(result.files).toEqual([]);
    expect(result.unsafe).toBe(true);
  });

  it('ends a member that declares 1,000 bytes but inflates to 100 MB of zeros, with at most one chunk past the limit delivered', async () => {
    const zip = declare(zipSync({ 'zeros.pdf': new Uint8Array(100 * MB) }, { level: 9 }), 1000);
    let total = 0;
    let pastLimit = 0;
    const result = await readArchive(input('z.zip', zip), 268_435_456, ARCHIVE_LIMITS, (_, bytes) => {
      if (total > 26_214_400) pastLimit += 1;
      total += bytes;
      if (total > 26_214_400 && pastLimit === 0) pastLimit = 1;
    });
    expect(result.files).toEqual([]);
    expect(result).toMatchObject({ tooLarge: 1, unsafe: false, expandedBytes: 0 });
    expect(pastLimit).toBe(1);
    expect(total).toBeLessThan(26_214_400 + 8 * MB);
  });

  it('refuses an archive over 128 MB without reading it and names a broken one', async () => {
    let read = false;
    const big = { name: 'big.zip', size: 134_217_729, stream: () => ((read = true), new ReadableStream<Uint8Array>()) };
    expect((await readArchive(big, 268_435_456)).error).toBe('big.zip is too large to open in the browser (limit 128 MB).');
    expect(read).toBe(false);
    const broken = { name: 'b.zip', size: 10, stream: () => new ReadableStream<Uint8Array>({ start: (c) => c.error(new Error('io')) }) };
    expect((await readArchive(broken, 268_435_456)).error).toBe('This archive could not be opened.');
  });

  it('takes members only while they fit in the budget, by declared and by inflated size', async () => {
    const files: Zippable = {};
    for (let i = 0; i < 5; i += 1) files[`p${i}.pdf`] = noisy(1000, 10 + i);
    const result = await readArchive(input('five.zip', zipSync(files)), 3000);
    expect(result.files.map((f) => f.name)).toEqual(['p0.pdf', 'p1.pdf', 'p2.pdf']);
    expect(result.unsafe).toBe(true);
    // Declared small, inflating past the budget: ended as unsafe while streaming.
    const lying = declare(zipSync({ 'a.pdf': noisy(5000, 7) }), 100);
    const out = await readArchive(input('l.zip', lying), 3000);
    expect(out.files).toEqual([]);
    expect(out.unsafe).toBe(true);
  });

  it('takes at most the PDF limit of one archive, silently', async () => {
    const files: Zippable = {};
    for (let i = 0; i < 5; i += 1) files[`p${i}.pdf`] = noisy(10, i);
    const result = await readArchive(input('many.zip', zipSync(files)), 268_435_456, { ...ARCHIVE_LIMITS, pdfs: 3 });
    expect(result.files).toHaveLength(3);
    expect(result).toMatchObject({ nonPdf: 0, tooLarge: 0, unsafe: false });
  });

  it('refuses a compressed size of all ones without a ZIP64 record, however the bytes are cut, and reads one with it', async () => {
    const plain = zipSync({ 'a.pdf': noisy(3000, 5), 'b.pdf': noisy(2000, 6) });
    const second = plain.indexOf(0x50, 30 + 5 + 1);
    const lies = (at: number) => {
      const out = plain.slice();
      new DataView(out.buffer).setUint32(at + 18, 0xffffffff, true);
      return out;
    };
    for (const [at, chunk] of [
      [0, 64 * 1024],
      [0, 1],
      [0, 20],
      [second, 7],
      [second, 4096],
    ] as const) {
      const result = await readArchive(input('z.zip', lies(at), chunk), 268_435_456);
      expect(result, `header at ${at}, chunks of ${chunk}`).toMatchObject({ files: [], error: 'This archive could not be opened.' });
    }
    // The same first member with the record in its extra field: the sizes come from the record.
    const view = new DataView(plain.buffer);
    const nameEnd = 30 + view.getUint16(26, true);
    const record = new Uint8Array(20);
    const rv = new DataView(record.buffer);
    rv.setUint16(0, 0x0001, true);
    rv.setUint16(2, 16, true);
    rv.setUint32(4, view.getUint32(22, true), true);
    rv.setUint32(12, view.getUint32(18, true), true);
    const zip64 = new Uint8Array(plain.length + record.length);
    zip64.set(plain.subarray(0, nameEnd));
    zip64.set(record, nameEnd);
    zip64.set(plain.subarray(nameEnd), nameEnd + record.length);
    const zv = new DataView(zip64.buffer);
    zv.setUint16(28, record.length, true);
    zv.setUint32(18, 0xffffffff, true);
    for (const chunk of [3, 64 * 1024]) {
      const result = await readArchive(input('z64.zip', zip64, chunk), 268_435_456);
      expect(result.error).toBeUndefined();
      expect(result.files.map((f) => f.name)).toEqual(['a.pdf', 'b.pdf']);
      expect(new Uint8Array(await result.files[0]!.arrayBuffer())).toEqual(noisy(3000, 5));
    }
  });
});
