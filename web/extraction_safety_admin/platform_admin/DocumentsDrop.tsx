// Signed contract documents: the shared list with view and download, and a drop area that
// takes PDFs of up to 25 MB, several at a time, uploaded one after another.
import { Loader } from '@mantine/core';
import { useRef, useState, type DragEvent } from 'react';

import { adminContractDocumentFile, adminContractDocumentLink } from './admin-calls';
import { DocumentList, type StoredDocument } from '../../shell/kit/components/DocumentList';
import { DocumentViewer } from '../../shell/kit/components/DocumentViewer';
import { openLinkOf, uploadPdfs, type TokenGetter } from './calls';
import { UploadIcon } from './icons';

export function DropArea({ text, minHeight, upload }: { text: string; minHeight: number; upload: (files: File[]) => Promise<void> }) {
  const [over, setOver] = useState(false);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const take = async (files: File[]) => {
    if (files.length === 0) return;
    setBusy(true);
    try {
      await upload(files);
    } finally {
      setBusy(false);
    }
  };
  const drop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    setOver(false);
    void take(Array.from(event.dataTransfer.files));
  };
  return (
    <div
      className="org-drop"
      data-over={over}
      style={{ minHeight }}
      role="button"
      tabIndex={0}
      onClick={() => input.current?.click()}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') input.current?.click();
      }}
      onDragOver={(e) => {
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={drop}
    >
      {busy ? <Loader size="sm" /> : <UploadIcon />}
      <span>{text}</span>
      <input
        ref={input}
        type="file"
        accept="application/pdf,.pdf"
        multiple
        hidden
        data-testid="document-input"
        onChange={(e) => {
          const files = Array.from(e.currentTarget.files ?? []);
          e.currentTarget.value = '';
          void take(files);
        }}
      />
    </div>
  );
}

/** Sends acceptable PDFs; true when at least one went and none failed. */
export async function sendPdfs(files: readonly File[], send: (file: File) => Promise<unknown>): Promise<boolean> {
  return (await uploadPdfs(files, send, 'Could not upload the document.')) > 0;
}

export function ContractDocuments<T extends StoredDocument>({ documents, token, onDelete }: { documents: readonly T[]; token: TokenGetter; onDelete?: (document: T) => void }) {
  const [viewing, setViewing] = useState<T | null>(null);
  return (
    <>
      <DocumentList
        documents={documents}
        onView={setViewing}
        onDownload={(d) => void openLinkOf(async () => adminContractDocumentLink(await token(), d.id), 'Could not open the document.')}
        onDelete={onDelete}
      />
      <DocumentViewer
        opened={viewing !== null}
        onClose={() => setViewing(null)}
        filename={viewing?.original_filename ?? ''}
        load={async () => new Blob([await adminContractDocumentFile(await token(), viewing!.id)], { type: 'application/pdf' })}
      />
    </>
  );
}
