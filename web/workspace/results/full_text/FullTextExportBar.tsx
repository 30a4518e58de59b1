// The export bar of a full-text screening: metadata as CSV or the original PDFs as a ZIP, per
// bucket or the user's ticks, for the current or the pinned run; the owner can delete the PDFs.
import { ActionIcon, Button, Group, Loader, SegmentedControl, Text, Tooltip } from '@mantine/core';
import { modals } from '@mantine/modals';
import { useState } from 'react';

import { deleteJobPdfs, exportFullTextResults, exportRun, recordExport } from '../results-calls';
import { errorMessage } from '../../../shell/kit/api/client';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { confirmPhiDownload, CSV_TYPE, documentScreeningCsv, downloadExport, fileSlug } from '../../../shell/kit/components/export-csv';
import type { AccessRole } from '../../projects/jobs';
import { buildPdfZip } from '../prior_runs/pdf-zip';
import { zipFailureText } from '../prior_runs/prior-runs-model';
import { TrashIcon } from '../run_log/icons';
import { RunChoiceControl } from '../table/ResultsExportBar';
import {
  bucketLabel,
  csvDisabled,
  deleteNotices,
  zipBody,
  zipReason,
  zipTooltip,
  type BarState,
  type Bucket,
  type Counts,
  type FullTextDocument,
  type PinnedRun,
  type RunChoice,
} from './full-text-model';

export interface FullTextExportBarProps {
  jobId: string;
  reviewTitle: string;
  containsPhi?: boolean;
  totals: Counts;
  available: Counts;
  selectedCount: number;
  wholeReviewSelected: boolean;
  excludedIds: readonly string[];
  selectedDocuments: readonly FullTextDocument[];
  pdfDownloadRestriction: string | null;
  pinned: PinnedRun | null;
  access: AccessRole;
  onPdfsDeleted?: () => void;
}

const BUCKETS: { bucket: Bucket; color: string }[] = [
  { bucket: 'include', color: 'teal' },
  { bucket: 'exclude', color: 'red' },
  { bucket: 'all', color: 'gray' },
  { bucket: 'selected', color: 'blue' },
];

const ZipIcon = () => (
  <svg width="13" height="13" viewBox="0 0 24 24" aria-hidden="true">
    <path d="M6 2h9l5 5v15H6z M12 4v2 M12 8v2 M12 12v2" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinejoin="round" />
  </svg>
);

export function FullTextExportBar(props: FullTextExportBarProps) {
  const { jobId, reviewTitle, containsPhi = false, pinned, access, pdfDownloadRestriction } = props;
  const { getAccessToken } = useSession();
  const [format, setFormat] = useState<'csv' | 'zip'>('csv');
  const [busy, setBusy] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [run, setRun] = useState<RunChoice>('current');
  const state: BarState = {
    totals: props.totals,
    available: props.available,
    selectedCount: props.selectedCount,
    wholeReviewSelected: props.wholeReviewSelected,
    selectedDocuments: props.selectedDocuments,
    pinned,
    run: pinned ? run : 'current',
  };
  const slug = fileSlug(reviewTitle);

  const exportCsv = async (bucket: Bucket) => {
    if (!(await confirmPhiDownload(containsPhi))) return;
    setBusy(`csv-${bucket}`);
    const usePinned = state.run === 'pinned' && pinned;
    try {
      const token = await getAccessToken();
      if (usePinned) {
        const decision = bucket === 'selected' ? 'all' : bucket;
        try {
          const file = await exportRun(token, jobId, pinned.run_version, 'csv', decision);
          await downloadExport(file.blob, file.filename ?? `${slug}-run-${pinned.run_version}-${bucket}.csv`, containsPhi);
        } catch (error) {
          bus().emit('notification', { type: 'error', title: 'Export failed', message: errorMessage(error, "Couldn't export that run's metadata.") });
        }
        return;
      }
      if (bucket === 'selected' && !state.wholeReviewSelected) {
        void recordExport(getAccessToken, jobId, 'csv', 'full_text_results');
        const blob = new Blob([`\uFEFF${documentScreeningCsv(state.selectedDocuments)}`], { type: CSV_TYPE });
        await downloadExport(blob, `${slug}-selected-metadata.csv`, containsPhi);
        return;
      }
      const decision = bucket === 'selected' ? 'all' : bucket;
      try {
        const file = await exportFullTextResults(token, jobId, { decision, excludeIds: state.wholeReviewSelected && bucket === 'selected' ? props.excludedIds : undefined });
        await downloadExport(file.blob, file.filename ?? `${slug}-${bucket}-metadata.csv`, containsPhi);
      } catch (error) {
        bus().emit('notification', { type: 'error', title: 'Export failed', message: errorMessage(error, "Couldn't export the metadata.") });
      }
    } finally {
      setBusy(null);
    }
  };

  const exportZip = async (bucket: Bucket) => {
    if (!(await confirmPhiDownload(containsPhi))) return;
    setBusy(`zip-${bucket}`);
    try {
      await buildPdfZip(await getAccessToken(), jobId, zipBody(state, bucket, props.excludedIds), containsPhi);
    } catch (error) {
      bus().emit('notification', { type: 'error', title: 'PDF export failed', message: zipFailureText(error) });
    } finally {
      setBusy(null);
    }
  };

  const confirmDelete = () => {
    modals.openConfirmModal({
      title: "Delete this screening's PDFs?",
      centered: true,
      children: <Text size="sm">This deletes the original PDFs and any ZIPs built from them. Decisions, reasoning and metadata stay. This can't be undone.</Text>,
      labels: { confirm: 'Delete PDFs', cancel: 'Cancel' },
      confirmProps: { color: 'red' },
      onConfirm: async () => {
        setDeleting(true);
        try {
          const answer = (await deleteJobPdfs(await getAccessToken(), jobId)) as { deleted?: number; failed?: number };
          for (const notice of deleteNotices(answer.deleted ?? 0, answer.failed ?? 0)) bus().emit('notification', notice);
          props.onPdfsDeleted?.();
        } catch (error) {
          bus().emit('notification', { type: 'error', title: 'Delete failed', message: errorMessage(error, "Couldn't delete the PDFs.") });
        } finally {
          setDeleting(false);
        }
      },
    });
  };

  return (
    <div className="ft-export-bar" data-full-text-export="">
      <Text size="sm" fw={700}>
        Export
      </Text>
      <SegmentedControl
        size="xs"
        aria-label="Export format"
        value={format}
        onChange={(next) => setFormat(next as 'csv' | 'zip')}
        data={[
          { value: 'csv', label: 'Metadata (.csv)' },
          {
            value: 'zip',
            disabled: pdfDownloadRestriction !== null,
            label: pdfDownloadRestriction ? (
              <Tooltip label={pdfDownloadRestriction} w={280} multiline withinPortal>
                <span data-zip-refusal="">Original PDFs (.zip)</span>
              </Tooltip>
            ) : (
              'Original PDFs (.zip)'
            ),
          },
        ]}
      />
      {pdfDownloadRestriction ? (
        <Text size="xs" c="dimmed" className="ft-export-bar__why">
          {pdfDownloadRestriction}
        </Text>
      ) : null}
      {pinned ? <RunChoiceControl runVersion={pinned.run_version} value={run} onChange={setRun} /> : null}
      <Group gap={6} className="ft-export-bar__buttons">
        {BUCKETS.map(({ bucket, color }) => {
          const label = bucketLabel(state, bucket);
          const key = `${format}-${bucket}`;
          const disabled = busy !== null || (format === 'csv' ? csvDisabled(state, bucket) : zipReason(state, bucket) !== null);
          const button = (
            <Button
              size="xs"
              variant="light"
              color={color}
              data-bucket={bucket}
              loading={busy === key}
              disabled={disabled}
              leftSection={format === 'zip' ? <ZipIcon /> : undefined}
              onClick={() => void (format === 'csv' ? exportCsv(bucket) : exportZip(bucket))}
            >
              {label}
            </Button>
          );
          return format === 'zip' ? (
            <Tooltip key={bucket} label={zipTooltip(state, bucket)} w={280} multiline withinPortal>
              <span data-zip-tooltip={bucket}>{button}</span>
            </Tooltip>
          ) : (
            <span key={bucket}>{button}</span>
          );
        })}
      </Group>
      {access === 'owner' && props.available.all > 0 ? (
        <Tooltip label="Delete PDFs">
          <ActionIcon variant="subtle" color="red" aria-label="Delete PDFs" disabled={busy !== null} onClick={confirmDelete}>
            {deleting ? <Loader size={14} /> : <TrashIcon size={17} />}
          </ActionIcon>
        </Tooltip>
      ) : null}
    </div>
  );
}
