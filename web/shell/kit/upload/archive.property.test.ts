// @vitest-environment node
// ZIPs come from anywhere: whatever an archive holds or claims in its headers, opening it keeps
// to the limits (members, bytes per PDF, the drop's budget), keeps only PDFs, and gives each
// member it keeps exactly as it was packed.
import fc from 'fast-check';
import { zipSync, type Zippable } from 'fflate';
import { describe, expect, it } from 'vitest';

import { checkAsyncProperty } from '../../../tests/property';

import { readArchive, type ArchiveInput, type ArchiveLimits } from './archive';

const LIMITS: ArchiveLimits = { pdfBytes: 4000, archiveBytes: 1 << 20, ratio: 50, pdfs: 4, step: 256 };

function input(bytes: Uint8Array, chunk: number): ArchiveInput {
  return {
    name: 'drop.zip',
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

// Member contents that compress from not at all to a great deal.
const content = fc.oneof(
  fc.uint8Array({ maxLength: 600 }),
  fc.tuple(fc.integer({ min: 0, max: 255 }), fc.integer({ min: 0, max: 12_000 })).map(([byte, length]) => new Uint8Array(length).fill(byte)),
);
const memberName = fc
  .tuple(fc.constantFrom('', 'a/', 'b\\', '../'), fc.stringMatching(/^[a-z]{1,6}$/), fc.constantFrom('.pdf', '.PDF', '.txt', '', '.pdf.exe'))
  .map((parts) => parts.join(''));
const members = fc.uniqueArray(fc.tuple(memberName, content), { maxLength: 7, selector: ([name]) => name });

// Rewrites a little-endian 32-bit size field, as a lying archive would.
function lie(zip: Uint8Array, at: number, size: number): Uint8Array {
  const out = zip.slice();
  if (at + 4 <= out.length) new DataView(out.buffer).setUint32(at, size, true);
  return out;
}

function check(result: Awaited<ReturnType<typeof readArchive>>, budget: number) {
  expect(result.files.length).toBeLessThanOrEqual(LIMITS.pdfs);
  let total = 0;
  for (const file of result.files) {
    expect(file.name.toLowerCase().endsWith('.pdf')).toBe(true);
    expect(file.name).not.toMatch(/[/\\]/);
    expect(file.size).toBeLessThanOrEqual(LIMITS.pdfBytes);
    total += file.size;
  }
  expect(result.expandedBytes).toBe(total);
  expect(total).toBeLessThanOrEqual(budget);
}

describe('opening an archive', () => {
  it('keeps to the limits and keeps members whole, whatever they hold', async () => {
    await checkAsyncProperty(
      fc.asyncProperty(members, fc.integer({ min: 0, max: 20_000 }), fc.integer({ min: 1, max: 5000 }), async (packed, budget, chunk) => {
        const zip = zipSync(Object.fromEntries(packed) as Zippable);
        const result = await readArchive(input(zip, chunk), budget, LIMITS);
        expect(result.error).toBeUndefined();
        check(result, budget);
        const last = (name: string) => name.slice(Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
        for (const file of result.files) {
          const packedAs = packed.filter(([name]) => last(name) === file.name).map(([, bytes]) => bytes);
          expect(packedAs).toContainEqual(new Uint8Array(await file.arrayBuffer()));
        }
      }),
      { numRuns: 150 },
    );
  });

  it('holds when the headers lie or the bytes are damaged', async () => {
    await checkAsyncProperty(
      fc.asyncProperty(
        members,
        fc.array(fc.tuple(fc.nat(), fc.constantFrom(0, 1, 100, 4000, 4001, 0xfffffffe, 0xffffffff)), { maxLength: 3 }),
        fc.array(fc.tuple(fc.nat(), fc.integer({ min: 0, max: 255 })), { maxLength: 4 }),
        fc.integer({ min: 0, max: 20_000 }),
        async (packed, lies, damage, budget) => {
          let zip = zipSync(Object.fromEntries(packed) as Zippable);
          for (const [at, size] of lies) zip = lie(zip, zip.length > 0 ? at % zip.length : 0, size);
          for (const [at, byte] of damage) if (zip.length > 0) zip[at % zip.length] = byte;
          const result = await readArchive(input(zip, 777), budget, LIMITS);
          if (result.error === undefined) check(result, budget);
          else expect(result.files).toEqual([]);
        },
      ),
      { numRuns: 300 },
    );
  });

  it('refuses any bytes at all without throwing', async () => {
    await checkAsyncProperty(
      fc.asyncProperty(fc.uint8Array({ maxLength: 2000 }), async (bytes) => {
        const result = await readArchive(input(bytes, 100), 20_000, LIMITS);
        if (result.error === undefined) check(result, 20_000);
      }),
      { numRuns: 300 },
    );
  });
});
