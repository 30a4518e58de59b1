// The export bar over the results table: a format, optionally the pinned run, and four buckets.
// The service builds the files; the page only picks the format, the decision and the ids.
import { Button, SegmentedControl, Tooltip } from '@mantine/core';
import { useState } from 'react';

import { exportResults, exportRun } from '../results-calls';
import { ApiError } from '../../../shell/kit/api/client';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { LineIcon } from '../../../shell/kit/components/LineIcon';
import { confirmPhiDownload, downloadExport } from '../../../shell/kit/components/export-csv';
import type { PinnedRun, ResultPaper, Totals } from '../model/view-model';
import { bucketButtons, exportPlan, FORMATS, type Bucket, type ExportFormat } from './export-model';
import './table.css';

export const EXPORT_FAILED = "Couldn't build that export. Please try again.";

export type RunChoice = 'current' | 'pinned';

const PinIcon = () => <LineIcon size={13} d={['M9 4h6l-1 6 3 3H7l3-3z', 'M12 13v7']} />;

export function RunChoiceControl({ runVersion, value, onChange }: { runVersion: number; value: RunChoice; onChange: (next: RunChoice) => void }) {
  return (
    <Tooltip label="The pinned run is the one marked as the project's answer." w={260} multiline withinPortal>
      <div>
        <SegmentedControl
          size="xs"
          aria-label="Which run"
          value={value}
          onChange={(next) => onChange(next as RunChoice)}
          data={[
            { value: 'current', label: 'Current run' },
            {
              value: 'pinned',
              label: (
                <span className="export-bar__pinned">
                  <PinIcon /> Pinned · run {runVersion}
                </span>
              ),
            },
          ]}
        />
      </div>
    </Tooltip>
  );
}

export interface ResultsExportBarProps {
  jobId: string;
  reviewTitle?: string | null;
  containsPhi?: boolean;
  totals: Totals;
  selectedPapers?: readonly ResultPaper[];
  selectedCount?: number;
  wholeReviewSelected?: boolean;
  excludedIds?: readonly string[];
  pinned?: PinnedRun | null;
}

export function ResultsExportBar({
  jobId,
  reviewTitle,
  containsPhi = false,
  totals,
  selectedPapers = [],
  selectedCount,
  wholeReviewSelected = false,
  excludedIds = [],
  pinned = null,
}: ResultsExportBarProps) {
  const { getAccessToken } = useSession();
  const [format, setFormat] = useState<ExportFormat>('csv');
  const [busy, setBusy] = useState<string | null>(null);
  const [run, setRun] = useState<RunChoice>('current');
  const usePinned = run === 'pinned' && pinned !== null;
  const selected = selectedCount ?? selectedPapers.length;

  const start = async (bucket: Bucket) => {
    if (!(await confirmPhiDownload(containsPhi))) return;
    setBusy(`${format}-${bucket}`);
    try {
      const plan = exportPlan({
        bucket,
        format,
        reviewTitle,
        pinned,
        usePinned,
        wholeReview: wholeReviewSelected,
        excludedIds,
        selectedIds: selectedPapers.map((p) => String(p.id)),
      });
      const token = await getAccessToken();
      const file =
        plan.kind === 'run'
          ? await exportRun(token, jobId, plan.runVersion, format, plan.decision)
          : await exportResults(token, jobId, { format, decision: plan.decision, includeIds: plan.includeIds, excludeIds: plan.excludeIds });
      await downloadExport(file.blob, file.filename ?? plan.fallbackName, containsPhi);
    } catch (error) {
      bus().emit('notification', { title: 'Export failed', message: error instanceof ApiError ? error.message : EXPORT_FAILED, type: 'error' });
    } finally {
      setBusy(null);
    }
  };

  return (
    <div className="export-bar" role="group" aria-label="Export">
      <span className="export-bar__label">Export</span>
      <SegmentedControl size="xs" aria-label="Export format" value={format} onChange={(v) => setFormat(v as ExportFormat)} data={FORMATS} />
      {pinned ? <RunChoiceControl runVersion={pinned.run_version} value={run} onChange={setRun} /> : null}
      <div className="export-bar__buttons">
        {bucketButtons(totals, pinned, usePinned, selected).map((button) => (
          <Button
            key={button.bucket}
            size="xs"
            className={`export-bar__button export-bar__button--${button.tone}`}
            data-bucket={button.bucket}
            disabled={button.disabled || busy !== null}
            loading={busy === `${format}-${button.bucket}`}
            onClick={() => void start(button.bucket)}
          >
            {button.label}
          </Button>
        ))}
      </div>
    </div>
  );
}
