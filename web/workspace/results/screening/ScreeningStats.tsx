// The four count tiles of a screening, with the strip of records that never reached it.
import { Loader, Modal } from '@mantine/core';
import { useEffect, useState } from 'react';

import { downloadSkippedRecords, getSkippedRecords } from '../results-calls';
import { ApiError } from '../../../shell/kit/api/client';
import { LoadFailed, useLoad } from '../../../shell/kit/components/LoadFailed';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { StatCard } from '../../../shell/kit/components/StatCard';
import { confirmPhiDownload, downloadExport } from '../../../shell/kit/components/export-csv';
import { SkippedRecordsPanel } from '../../new_screening/records/SkippedRecordsPanel';
import type { SkippedRecord } from '../../new_screening/records/record-set';
import { EXPORT_FAILED } from '../table/ResultsExportBar';
import { recordStripParts, workloadText, type AbstractScreeningRecord } from '../model/view-model';
import '../../new_screening/records/records.css';

export interface SkippedRecordsDialogProps {
  opened: boolean;
  onClose: () => void;
  jobId: string;
  containsPhi?: boolean;
}

export function SkippedRecordsDialog({ opened, onClose, jobId, containsPhi = false }: SkippedRecordsDialogProps) {
  const { getAccessToken } = useSession();
  const [exporting, setExporting] = useState(false);
  const { state, reload } = useLoad(async () => {
    const answer = (await getSkippedRecords(await getAccessToken(), jobId)) as { records?: SkippedRecord[] };
    return Array.isArray(answer?.records) ? answer.records : [];
  });
  // The records load the first time the dialog opens.
  const [asked, setAsked] = useState(false);
  useEffect(() => {
    if (!opened || asked) return;
    setAsked(true);
    void reload();
  }, [opened, asked, reload]);

  const exportAll = async () => {
    if (!(await confirmPhiDownload(containsPhi))) return;
    setExporting(true);
    try {
      const token = await getAccessToken();
      const file = await downloadSkippedRecords(token, jobId);
      await downloadExport(file.blob, file.filename ?? 'skipped-records.csv', containsPhi);
    } catch (error) {
      bus().emit('notification', { title: 'Export failed', message: error instanceof ApiError ? error.message : EXPORT_FAILED, type: 'error' });
    } finally {
      setExporting(false);
    }
  };

  return (
    <Modal opened={opened} onClose={onClose} title="Skipped records" centered size="xl">
      {state.status === 'failed' ? (
        <LoadFailed title="Could not load the skipped records." error={state.error} onRetry={reload} />
      ) : state.status === 'loading' ? (
        <Loader size="sm" />
      ) : (
        <SkippedRecordsPanel records={state.data} intro="These records could not be used, so they were not screened." exporting={exporting} onExport={() => void exportAll()} />
      )}
    </Modal>
  );
}

export function ScreeningRecordStrip({ asjob, jobId, containsPhi = false }: { asjob: AbstractScreeningRecord; jobId?: string; containsPhi?: boolean }) {
  const [open, setOpen] = useState(false);
  const parts = recordStripParts(asjob);
  if (!parts) return null;
  const openable = Boolean(jobId) && asjob.has_skipped_records === true && (asjob.records_missing_fields ?? 0) > 0;
  const pieces = [parts.identified, parts.duplicates].filter(Boolean) as string[];
  // The dialog stands beside the line: a paragraph cannot hold its content.
  return (
    <>
      <p className="results-record-strip">
        {pieces.join(' · ')}
        {parts.missing ? (
          <>
            {' · '}
            {openable ? (
              <button type="button" className="results-record-strip__link" onClick={() => setOpen(true)}>
                {parts.missing}
              </button>
            ) : (
              parts.missing
            )}
          </>
        ) : null}
      </p>
      {openable && jobId ? <SkippedRecordsDialog opened={open} onClose={() => setOpen(false)} jobId={jobId} containsPhi={containsPhi} /> : null}
    </>
  );
}

export function ScreeningStats({ asjob, jobId, containsPhi = false }: { asjob: AbstractScreeningRecord; jobId?: string; containsPhi?: boolean }) {
  const n = (v: number | null | undefined) => (v ?? 0).toLocaleString('en-US');
  return (
    <>
      <div className="results-stats">
        <StatCard label="Total papers" value={n(asjob.total_papers)} />
        <StatCard label="Included" value={n(asjob.included_count)} tone="ok" />
        <StatCard label="Excluded" value={n(asjob.excluded_count)} tone="bad" />
        <StatCard label="Workload reduction" value={workloadText(asjob.workload_reduction)} />
      </div>
      <ScreeningRecordStrip asjob={asjob} jobId={jobId} containsPhi={containsPhi} />
    </>
  );
}
