// "Export": the report as HTML or PDF, or the matrix as CSV.
import { Button, Menu } from '@mantine/core';
import { useState } from 'react';

import { downloadExtractionMatrix, downloadExtractionReportHtml, getExtractionReportPdf } from '../extraction-calls';
import { saveDownload } from '../../../shell/kit/desktop/downloads';
import { notifyError, notifySuccess } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { confirmPhiDownload } from '../../../shell/kit/components/export-csv';
import { runExport, type ExportKind } from './exports';

export interface ExtractionExportMenuProps {
  jobId: string;
  reviewTitle: string;
  containsPhi: boolean;
}

async function fetchUrl(url: string): Promise<Blob> {
  const response = await fetch(url);
  if (!response.ok) throw new Error('We could not download that file.');
  return response.blob();
}

export function ExtractionExportMenu({ jobId, reviewTitle, containsPhi }: ExtractionExportMenuProps) {
  const { getAccessToken } = useSession();
  const [busy, setBusy] = useState(false);
  const start = async (kind: ExportKind) => {
    setBusy(true);
    try {
      await runExport(kind, reviewTitle, containsPhi, {
        confirm: confirmPhiDownload,
        reportHtml: async () => downloadExtractionReportHtml(await getAccessToken(), jobId),
        matrixCsv: async () => downloadExtractionMatrix(await getAccessToken(), jobId),
        reportPdf: async () => getExtractionReportPdf(await getAccessToken(), jobId),
        fetchUrl,
        save: (blob, name) => saveDownload(blob, name),
        success: () => notifySuccess('Download started', 'Your file is downloading.'),
        failure: (error) => notifyError('Download', error, 'We could not download that file.'),
      });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Menu position="bottom-end" withinPortal>
      <Menu.Target>
        <Button variant="default" size="sm" loading={busy}>
          Export
        </Button>
      </Menu.Target>
      <Menu.Dropdown>
        <Menu.Item onClick={() => void start('html')}>Report HTML</Menu.Item>
        <Menu.Item onClick={() => void start('pdf')}>Report PDF</Menu.Item>
        <Menu.Item onClick={() => void start('csv')}>Matrix CSV</Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}
