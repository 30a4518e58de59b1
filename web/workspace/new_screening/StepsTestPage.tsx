// Both record steps of a new screening on one page, with their state shown for browser tests.
// "?phi=yes" answers the patient-data question; "?vault=a,b" starts from Library items.
import { useCallback, useState } from 'react';
import { useSearchParams } from 'react-router';

import { PdfUpload } from '../../shell/kit/upload/PdfUpload';
import type { UploadState } from '../../shell/kit/upload/upload-model';
import { AbstractUploadStep } from './records/AbstractUploadStep';
import { emptyUploadState, type AbstractUploadState } from './records/record-set';

export default function StepsTestPage() {
  const [query] = useSearchParams();
  const phi = query.get('phi') === 'yes';
  const vault = (query.get('vault') ?? '').split(',').filter(Boolean);
  const [records, setRecords] = useState<AbstractUploadState>({ ...emptyUploadState });
  const [pdfs, setPdfs] = useState<UploadState>({ docs: [] });
  const updatePdfs = useCallback((change: (s: UploadState) => UploadState) => setPdfs(change), []);
  const summary = {
    rows: records.rows.length,
    sources: records.sources.map((s) => s.name),
    skipped: records.skippedRecords.length,
    duplicatesRemoved: records.numDuplicatesRemoved,
    dedupeRun: records.dedupeRun,
    errorCollection: records.errorCollectionName ?? null,
    docs: pdfs.docs.map((d) => ({ name: d.fileName, status: d.status, pages: d.pages ?? null, documentId: d.documentId, error: d.error ?? null })),
  };
  return (
    <div className="steps-test-page" style={{ maxWidth: 1040, margin: '0 auto', padding: '32px 24px', display: 'flex', flexDirection: 'column', gap: 40 }}>
      <h1 style={{ margin: 0, fontSize: 28, color: 'var(--color-heading)' }}>New screening: records</h1>
      <section aria-label="Abstracts">
        <AbstractUploadStep uploadState={records} onUploadChange={setRecords} containsPhi={phi} initialVaultIds={query.get('content') === 'abstract' ? vault : undefined} />
      </section>
      <section aria-label="PDFs">
        <PdfUpload state={pdfs} onChange={updatePdfs} containsPhi={phi} initialVaultIds={query.get('content') === 'pdf' ? vault : undefined} />
      </section>
      <pre data-testid="steps-state" hidden>
        {JSON.stringify(summary)}
      </pre>
    </div>
  );
}
