// Adding the file of one paper a run could not read in full: uploaded, then attached to the paper
// and read with that week's papers.
import { Button, Group, Modal, Text } from '@mantine/core';
import { useCallback, useMemo, useRef, useState } from 'react';

import { notifyError, notifySuccess } from '../../../../shell/kit/notices/notify';
import { useSession } from '../../../../shell/kit/session/SessionProvider';
import { paperTitle, type PaperRecord } from '../../monitor-wording';
import { PdfUpload } from '../../../../shell/kit/upload/PdfUpload';
import type { UploadState, UploadUpdate } from '../../../../shell/kit/upload/upload-model';
import { attachItemPdf } from '../../pv-model';
import { checkPricing } from '../../pv-intake';
import { pvDocumentChannel, PV_UPLOAD_CALLS } from '../../PvSetupWizard';
import { ADD_FAILED, ADDED } from './run-log-model';

const ONE_FILE = Object.freeze({ ...checkPricing, maxFiles: 1 });

export interface AddFileDialogProps {
  monitorId: string;
  /** The paper whose file is added; null keeps the dialog closed. */
  paper: PaperRecord | null;
  onClose: () => void;
  onAdded: () => void;
}

export function AddFileDialog({ monitorId, paper, onClose, onAdded }: AddFileDialogProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [docs, setDocs] = useState<UploadState>({ docs: [] });
  const [adding, setAdding] = useState(false);
  const update: UploadUpdate = useCallback((change) => setDocs(change), []);
  const channel = useMemo(() => ({ ...pvDocumentChannel(() => tokenRef.current(), undefined), caption: 'XML or TXT' }), []);

  const uploaded = docs.docs.filter((d) => d.status === 'uploaded' && d.documentId);
  const stillGoing = docs.docs.some((d) => d.status === 'pending' || d.status === 'uploading');
  const ready = uploaded.length === 1 && !stillGoing;

  const close = () => {
    setDocs({ docs: [] });
    onClose();
  };

  const add = async () => {
    const doc = uploaded[0];
    if (!paper || !doc?.documentId) return;
    setAdding(true);
    try {
      await attachItemPdf(await tokenRef.current(), monitorId, paper.item_id, doc.documentId);
      notifySuccess('Monitors', ADDED);
      setDocs({ docs: [] });
      onAdded();
    } catch (e) {
      notifyError('Monitors', e, ADD_FAILED);
    } finally {
      setAdding(false);
    }
  };

  return (
    <Modal opened={paper !== null} onClose={() => (adding ? undefined : close())} title="Add the paper's file" size="lg" centered>
      {paper ? (
        <div className="mon-addfile">
          <Text fw={700}>{paperTitle(paper)}</Text>
          <Text size="sm" className="mon-dim">
            It is read with that week's papers. Only this paper is charged.
          </Text>
          <PdfUpload state={docs} onChange={update} profile={ONE_FILE} compact extra={channel} uploadCalls={PV_UPLOAD_CALLS} />
          <Group justify="flex-end">
            <Button variant="outline" onClick={close} disabled={adding}>
              Cancel
            </Button>
            <Button onClick={() => void add()} disabled={!ready} loading={adding}>
              Add file
            </Button>
          </Group>
        </div>
      ) : null}
    </Modal>
  );
}
