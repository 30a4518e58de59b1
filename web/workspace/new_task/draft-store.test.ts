import { afterEach, describe, expect, it } from 'vitest';

import type { UploadEntry, UploadStatus } from '../../shell/kit/upload/upload-model';
import { emptyUploadState } from '../new_screening/records/record-set';
import { dropDraft, INTERRUPTED_UPLOAD, keepDraft, keptDraft, keptLaunch, type WizardDraft } from './draft-store';
import type { ScreeningLaunch } from './launch';
import { NO_FACTS } from './wizard-model';

const doc = (status: UploadStatus, error?: string): UploadEntry => ({
  localId: status,
  file: new File(['%PDF'], `${status}.pdf`),
  fileName: `${status}.pdf`,
  sizeBytes: 4,
  documentId: status === 'uploaded' ? 'd1' : null,
  status,
  ...(error ? { error } : {}),
});

const draft = (launch: ScreeningLaunch | null, docs: UploadEntry[] = []): WizardDraft => ({
  launch,
  dismissed: false,
  mode: 'full_text',
  step: 1,
  records: { ...emptyUploadState },
  pdfs: { docs },
  criteria: { title: 'Statins', question: '', inclusion: [], exclusion: [] },
  reasonDetail: 'short',
  living: false,
  facts: NO_FACTS,
  vaultTaken: false,
});

afterEach(() => {
  dropDraft('a');
  dropDraft('b');
});

describe('a kept screening set-up', () => {
  it('comes back only to its owner, and only to a wizard opened the same way', () => {
    const rerun: ScreeningLaunch = { kind: 'rerun', jobId: 'j1' };
    keepDraft('a', draft(rerun));
    expect(keptDraft('b', rerun)).toBeNull();
    expect(keptDraft('a', null)).toBeNull();
    expect(keptDraft('a', { kind: 'rerun', jobId: 'j2' })).toBeNull();
    expect(keptDraft('a', { kind: 'rerun', jobId: 'j1' })?.criteria.title).toBe('Statins');
    expect(keptLaunch('a')).toEqual(rerun);
    expect(keptLaunch('b')).toBeNull();
    dropDraft('a');
    expect(keptDraft('a', rerun)).toBeNull();
  });

  it('a launch from the Library is in the address already: the page does not bring it back itself', () => {
    keepDraft('a', draft({ kind: 'vault', itemIds: ['i1'], content: 'pdf' }));
    expect(keptLaunch('a')).toBeNull();
    expect(keptDraft('a', { kind: 'vault', itemIds: ['i1'], content: 'pdf' })).not.toBeNull();
  });

  it('an upload that was on its way comes back failed, to be tried again; the others as they were', () => {
    keepDraft('a', draft(null, [doc('pending'), doc('uploading'), doc('uploaded'), doc('error', 'Too many pages')]));
    const docs = keptDraft('a', null)!.pdfs.docs;
    expect(docs.map((d) => [d.status, d.error])).toEqual([
      ['error', INTERRUPTED_UPLOAD],
      ['error', INTERRUPTED_UPLOAD],
      ['uploaded', undefined],
      ['error', 'Too many pages'],
    ]);
  });
});
