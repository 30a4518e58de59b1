import { describe, expect, it } from 'vitest';

import { ApiError } from '../../shell/kit/api/client';
import { newEntry, type UploadEntry } from '../../shell/kit/upload/upload-model';
import { isTextDocument, pvUploadSummary, uploadPvDocuments, type EntryPatch, type PvUploadDeps } from './pv-intake';

describe('text documents', () => {
  it.each([
    ['Notes.DOCX', true],
    ['page.HTM', true],
    ['a.markdown', true],
    ['report.Rtf', true],
    ['scan.pdf', false],
    ['data.csv', false],
    ['txt', false],
  ])('%s is a text document: %s', (name, yes) => {
    expect(isTextDocument(name)).toBe(yes);
  });
});

const entry = (name: string, patch: Partial<UploadEntry> = {}): UploadEntry => ({ ...newEntry(new File(['x'], name)), ...patch });

describe('the upload summary', () => {
  it('counts uploaded papers with ids, their pages and the price with its minimum', () => {
    const docs = [
      entry('a.pdf', { status: 'uploaded', documentId: 'd1', pages: 4 }),
      entry('b.pdf', { status: 'uploaded', documentId: 'd2', pages: 5 }),
      entry('c.txt', { status: 'uploaded', documentId: 'd3', pages: null }),
      entry('d.pdf', { status: 'error', documentId: 'd4', pages: 10 }),
      entry('e.pdf', { status: 'uploaded', documentId: null, pages: 7 }),
    ];
    expect(pvUploadSummary(docs)).toEqual({ documentIds: ['d1', 'd2', 'd3'], count: 3, pages: 9, inFlight: false, failed: 1, overLimit: false, credits: 50 });
  });

  it.each([
    ['pending', true],
    ['uploading', true],
    ['uploaded', false],
  ] as const)('a %s paper is in flight: %s', (status, inFlight) => {
    expect(pvUploadSummary([entry('a.pdf', { status, documentId: 'd', pages: 1 })]).inFlight).toBe(inFlight);
  });

  it('is over the limit past 1,000 pages', () => {
    expect(pvUploadSummary([entry('a.pdf', { status: 'uploaded', documentId: 'd', pages: 1000 })]).overLimit).toBe(false);
    expect(pvUploadSummary([entry('a.pdf', { status: 'uploaded', documentId: 'd', pages: 1001 })])).toMatchObject({ overLimit: true, credits: 4004 });
  });
});

/** Runs an upload against fake calls; gives the entries as last patched. */
async function run(entries: UploadEntry[], deps: PvUploadDeps, token: () => Promise<string> = async () => 't') {
  const state = new Map(entries.map((e) => [e.localId, { ...e }]));
  const update = (id: string, patch: EntryPatch) => state.set(id, { ...state.get(id)!, ...patch });
  await uploadPvDocuments(entries, update, token, undefined, deps);
  return entries.map((e) => state.get(e.localId)!);
}

const slots = (n: number) => async () => ({
  uploads: Array.from({ length: n }, (_, i) => ({ document_id: `d${i + 1}`, upload_url: `https://storage.test/${i + 1}`, headers: {} })),
});

describe('uploading drug-safety documents', () => {
  it('still confirms the other two when one storage upload fails', async () => {
    const confirmed: string[][] = [];
    const out = await run([entry('a.pdf'), entry('b.pdf'), entry('c.txt')], {
      requestSlots: slots(3),
      put: async (slot) => {
        if (slot.upload_url.endsWith('/2')) throw new ApiError(503, 'Storage is busy.');
      },
      confirm: async (_t, ids) => {
        confirmed.push([...ids]);
        return { documents: [{ pages: ids[0] === 'd1' ? 12 : undefined }] };
      },
    });
    expect(confirmed.sort()).toEqual([['d1'], ['d3']]);
    expect(out.map((e) => [e.status, e.documentId, e.pages ?? null, e.error ?? null])).toEqual([
      ['uploaded', 'd1', 12, null],
      ['error', 'd2', null, 'Storage is busy.'],
      ['uploaded', 'd3', null, null],
    ]);
  });

  it('fails the entries the service gave no usable slot, without uploading them', async () => {
    const sent: string[] = [];
    const out = await run([entry('a.pdf'), entry('b.pdf'), entry('c.pdf'), entry('d.pdf')], {
      requestSlots: async () => ({
        uploads: [{ document_id: 'd1', upload_url: 'https://s/1', headers: {} }, { document_id: 'd2', upload_url: '', headers: {} }, { upload_url: 'https://s/3' }],
      }),
      put: async (slot): Promise<void> => {
        sent.push(slot.upload_url);
      },
      confirm: async () => ({ documents: [{ pages: 1 }] }),
    });
    expect(sent).toEqual(['https://s/1']);
    expect(out.map((e) => [e.status, e.error ?? null])).toEqual([
      ['uploaded', null],
      ['error', 'Could not start the upload.'],
      ['error', 'Could not start the upload.'],
      ['error', 'Could not start the upload.'],
    ]);
  });

  const failures: Array<[string, PvUploadDeps, (() => Promise<string>) | undefined, string]> = [
    ['the token', { requestSlots: slots(1) }, async () => Promise.reject(new Error('login_required')), 'Your session expired. Sign in again.'],
    ['the slots', { requestSlots: async () => Promise.reject(new ApiError(422, 'Too many files.')) }, undefined, 'Too many files.'],
    ['the slots, without a message', { requestSlots: async () => Promise.reject(new Error('')) }, undefined, 'Could not start the upload.'],
    ['the confirmation', { requestSlots: slots(1), put: async () => undefined, confirm: async () => Promise.reject(new Error('')) }, undefined, 'This file could not be checked.'],
    ['the storage, without a message', { requestSlots: slots(1), put: async () => Promise.reject(new Error('')) }, undefined, 'Upload to storage failed.'],
  ];
  it.each(failures)('a failure of %s marks the entry with its message', async (_what, deps, token, message) => {
    const [one] = await run([entry('a.pdf')], deps, token);
    expect([one!.status, one!.error]).toEqual(['error', message]);
  });
});
