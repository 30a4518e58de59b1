// @vitest-environment node
import { zipSync } from 'fflate';
import { describe, expect, it, vi } from 'vitest';

import { ApiError } from '../api/client';
import {
  collectDrop,
  costText,
  countPagesPooled,
  dropSummary,
  fitDrop,
  FULL_TEXT_PROFILE,
  isShortName,
  newEntry,
  uploadEntries,
  uploadTotals,
  type UploadDeps,
  type UploadEntry,
  type UploadState,
} from './upload-model';
import { ARCHIVE_LIMITS } from './archive';

const pdf = (name: string, size = 10) => new File([new Uint8Array(size)], name, { type: 'application/pdf' });
const zip = (name: string, members: Record<string, Uint8Array>) => new File([zipSync(members) as Uint8Array<ArrayBuffer>], name);

function noisy(length: number, seed: number): Uint8Array {
  const out = new Uint8Array(length);
  let x = seed;
  for (let i = 0; i < length; i += 1) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = 97 + ((x >>> 24) % 16);
  }
  return out;
}

function list(entries: UploadEntry[]) {
  let state: UploadState = { docs: entries };
  return {
    update: (change: (s: UploadState) => UploadState) => {
      state = change(state);
    },
    get docs() {
      return state.docs;
    },
  };
}

describe('sorting a drop', () => {
  it('adds 1,000 of 1,200 PDFs to an empty list and says so', async () => {
    const files = Array.from({ length: 1200 }, (_, i) => pdf(`p${i}.pdf`));
    const drop = await collectDrop(files);
    const { take, notAdded } = fitDrop(drop.pdfs, 0, 1000);
    expect(take).toHaveLength(1000);
    expect(dropSummary(drop, notAdded, 1000)).toBe('Reached the 1,000 PDF limit · 200 not added');
  });

  it('keeps one x.pdf of a/x.pdf and b/x.pdf of one size, and sets aside short names and large PDFs', async () => {
    const big = pdf('big.pdf');
    Object.defineProperty(big, 'size', { value: 26_214_401 });
    const drop = await collectDrop([zip('z.zip', { 'a/x.pdf': noisy(100, 1), 'b/x.pdf': noisy(100, 2) }), pdf('SCAN~12.PDF'), big, pdf('notes.txt')]);
    expect(drop.pdfs.map((f) => f.name)).toEqual(['x.pdf']);
    expect(drop.shortNames).toBe(1);
    expect(dropSummary(drop, 0, 1000)).toBe('1 PDF over 25 MB were skipped · z.zip: added 2 PDFs');
  });

  it('shares one expanded budget among the archives of a drop', async () => {
    const members = (seed: number) => Object.fromEntries(Array.from({ length: 5 }, (_, i) => [`m${seed}-${i}.pdf`, noisy(1000, seed * 10 + i)]));
    const drop = await collectDrop([zip('one.zip', members(1)), zip('two.zip', members(2)), zip('three.zip', members(3))], ARCHIVE_LIMITS, 7000);
    expect(drop.archives.map((a) => a.files.length)).toEqual([5, 2, 0]);
    expect(dropSummary(drop, 0, 1000)).toBe(
      'one.zip: added 5 PDFs · two.zip: added 2 PDFs (skipped entries blocked as unsafe) · three.zip: This drop reached the 256 MB expanded-archive limit. Import the remaining archives separately.',
    );
  });

  it.each([
    ['SCAN~12.PDF', true],
    ['REPORT~1.PDF', true],
    ['scan~1.pdf', false],
    ['LONGNAME~1.PDF', false],
    ['report.pdf', false],
  ])('%s is a short name: %s', (name, short) => {
    expect(isShortName(name)).toBe(short);
  });
});

function deps(overrides: Partial<UploadDeps> = {}) {
  const put = vi.fn(async () => {});
  const requestSlots = vi.fn(async (_t: string, files: ReadonlyArray<{ filename: string }>) => ({
    uploads: files.map((f, i) => ({ document_id: `doc-${f.filename}-${i}`, upload_url: `https://storage.test/${f.filename}`, headers: { 'x-slot': '1' } })),
  }));
  const confirm = vi.fn(async (_t: string, _ids: readonly unknown[], _counts?: Record<string, number>) => ({}) as unknown);
  return { put, requestSlots, confirm, all: { token: async () => 't', put, requestSlots, confirm, ...overrides } as UploadDeps };
}

async function upload(entries: UploadEntry[], pages: (file: File) => Promise<number | null>, d: UploadDeps) {
  const l = list(entries);
  const verdicts = countPagesPooled(entries, pages, l.update);
  await uploadEntries(entries, verdicts, l.update, d);
  return l;
}

describe('sending to storage', () => {
  it('gives a 301-page PDF a slot, never sends it and names the limit', async () => {
    const d = deps();
    const l = await upload([newEntry(pdf('long.pdf'))], async () => 301, d.all);
    expect(l.docs[0]).toMatchObject({ status: 'error', pages: 301, error: '301 pages, over the 300-page limit' });
    expect(l.docs[0]!.documentId).toMatch(/^doc-/);
    expect(d.put).not.toHaveBeenCalled();
    expect(d.confirm).not.toHaveBeenCalled();
  });

  it('asks slots 100 at a time and goes on after a failed slice', async () => {
    const d = deps();
    d.requestSlots.mockRejectedValueOnce(new ApiError(503, 'Storage is busy.'));
    const entries = Array.from({ length: 250 }, (_, i) => newEntry(pdf(`p${i}.pdf`)));
    const l = await upload(entries, async () => 3, d.all);
    expect(d.requestSlots.mock.calls.map((c) => c[1].length)).toEqual([100, 100, 50]);
    expect(l.docs.slice(0, 100).every((e) => e.status === 'error' && e.error === 'Storage is busy.')).toBe(true);
    expect(l.docs.slice(100).every((e) => e.status === 'uploaded')).toBe(true);
    expect(d.confirm.mock.calls.map((c) => c[1].length)).toEqual([100, 50]);
  });

  it('counts and sends at most 4 at a time and confirms with the positive page counts', async () => {
    let counting = 0;
    let most = 0;
    const pages = async (file: File) => {
      counting += 1;
      most = Math.max(most, counting);
      await new Promise((r) => setTimeout(r, 1));
      counting -= 1;
      return file.name === 'zero.pdf' ? 0 : 7;
    };
    const d = deps();
    const entries = [...Array.from({ length: 9 }, (_, i) => newEntry(pdf(`p${i}.pdf`))), newEntry(pdf('zero.pdf'))];
    await upload(entries, pages, d.all);
    expect(most).toBe(4);
    const [, ids, counts] = d.confirm.mock.calls[0] as unknown as [string, string[], Record<string, number>];
    expect(ids).toHaveLength(10);
    expect(Object.keys(counts)).toHaveLength(9);
  });

  it('confirms a failed batch of 3 one by one', async () => {
    const d = deps();
    d.confirm.mockRejectedValueOnce(new ApiError(500, 'no')).mockResolvedValueOnce({}).mockRejectedValueOnce(new ApiError(404, 'Document not found')).mockResolvedValueOnce({});
    const l = await upload([newEntry(pdf('a.pdf')), newEntry(pdf('b.pdf')), newEntry(pdf('c.pdf'))], async () => 2, d.all);
    expect(d.confirm.mock.calls.map((c) => c[1].length)).toEqual([3, 1, 1, 1]);
    expect(l.docs.map((e) => e.status).sort()).toEqual(['error', 'uploaded', 'uploaded']);
  });

  it.each([
    ['an unreadable PDF', async () => null, 'Not a readable PDF'],
    ['a failing send', async () => 1, 'Upload to storage failed.'],
  ])('marks %s', async (_, pages, error) => {
    const d = deps({ put: vi.fn(async () => Promise.reject(new Error('x'))) });
    const l = await upload([newEntry(pdf('a.pdf'))], pages, d.all);
    expect(l.docs[0]).toMatchObject({ status: 'error', error });
  });

  it('sends a library file through the desktop only', async () => {
    const sendFromLibrary = vi.fn(async () => null);
    const d = deps({ sendFromLibrary });
    const l = await upload([newEntry(pdf('lib.pdf'), 'item-7')], async () => 4, d.all);
    expect(sendFromLibrary).toHaveBeenCalledWith('item-7', 'https://storage.test/lib.pdf');
    expect(d.put).not.toHaveBeenCalled();
    expect(l.docs[0]!.status).toBe('uploaded');
  });

  it('fails every row when there is no session', async () => {
    const d = deps({ token: async () => Promise.reject(new Error('gone')) });
    const l = await upload([newEntry(pdf('a.pdf')), newEntry(pdf('b.pdf'))], async () => 1, d.all);
    expect(l.docs.map((e) => e.error)).toEqual(['Your session expired. Sign in again.', 'Your session expired. Sign in again.']);
    expect(d.requestSlots).not.toHaveBeenCalled();
  });
});

describe('totals', () => {
  const entry = (status: UploadEntry['status'], pages?: number | null): UploadEntry => ({ ...newEntry(pdf('a.pdf')), status, ...(pages === undefined ? {} : { pages }) });

  it.each([
    ['20 pages', [entry('uploaded', 20)], '50 credits · under 50 credits of work, so the 50-credit minimum applies'],
    ['nothing', [entry('error', null)], '0 credits'],
    ['counting', [entry('uploaded', 20), entry('pending')], '40 credits so far'],
    ['a large set', [entry('uploaded', 100), entry('error', 400)], '200 credits'],
  ])('%s costs', (_, docs, text) => {
    expect(costText(uploadTotals(docs, FULL_TEXT_PROFILE))).toBe(text);
  });
});
