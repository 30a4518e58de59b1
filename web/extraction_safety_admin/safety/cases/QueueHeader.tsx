// The head of a check's queues: its title, the drug and the period read, how many cases are
// overdue, and the report and CSV downloads.
import { Button } from '@mantine/core';

import { fileSlug } from '../../../shell/kit/components/export-csv';
import { StatusPill } from '../../../shell/kit/components/StatusPill';
import { ResultsHeader } from '../../../workspace';
import { formatDate } from '../monitor-wording';
import { downloadCasesCsv, downloadCheckReport, type PvCheck } from '../pv-model';
import type { QueueCounts } from './queue-model';
import { runDownload } from './run-download';

export interface QueueHeaderProps {
  check: PvCheck;
  title: string;
  counts: QueueCounts | null;
  token: () => Promise<string>;
  /** Kept by the page, so a download still running shows when the queues come back. */
  busy: { csv: boolean; report: boolean };
  onBusy: (download: 'csv' | 'report', running: boolean) => void;
}

export function QueueHeader({ check, title, counts, token, busy, onBusy }: QueueHeaderProps) {
  return (
    <ResultsHeader
      showTop={false}
      title={title}
      question={`Drug: ${check.drug ?? ''}${counts?.reconciliation?.period ? ` · Papers published ${counts.reconciliation.period}` : check.created_at ? ` · Read ${formatDate(check.created_at)}` : ''}`}
      status={
        counts?.overdue ? (
          <StatusPill tone="bad" className="pv-overdue">
            {counts.overdue.toLocaleString()} overdue
          </StatusPill>
        ) : undefined
      }
      actions={
        <>
          <Button
            loading={busy.report}
            onClick={() =>
              void runDownload(
                async () => downloadCheckReport(await token(), check.job_id),
                `${fileSlug(title)}-report.pdf`,
                check.contains_phi === true,
                (v) => onBusy('report', v),
              )
            }
          >
            Download report
          </Button>
          <Button
            variant="outline"
            loading={busy.csv}
            onClick={() =>
              void runDownload(
                async () => downloadCasesCsv(await token(), check.job_id),
                `${fileSlug(title)}-patients.csv`,
                check.contains_phi === true,
                (v) => onBusy('csv', v),
              )
            }
          >
            Export CSV
          </Button>
        </>
      }
    />
  );
}
