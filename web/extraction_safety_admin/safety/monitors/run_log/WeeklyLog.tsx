// "Weekly log": one row per run, newest first; an open run shows its papers.
import { Button } from '@mantine/core';

import { StatusPill } from '../../../../shell/kit/components/StatusPill';
import { windowLabel, type PaperRecord } from '../../monitor-wording';
import { hasReport, type MonitorDetail, type MonitorRun } from '../monitor-records';
import { ICONS, MonitorCard } from '../card/MonitorCard';
import { RunPapers } from './RunPapers';
import { runStatus, runSummary } from './run-log-model';

export interface WeeklyLogProps {
  monitorId: string;
  detail: MonitorDetail;
  /** The runs shown open; null: only the newest. */
  openRuns: ReadonlySet<string> | null;
  onOpenRunsChange: (next: Set<string>) => void;
  onOpenRun: (jobId: string) => void;
  onReport: (run: MonitorRun) => void;
  busy: string | null;
  onUpload: (paper: PaperRecord) => void;
}

const Chevron = () => (
  <svg className="mon-run__chevron" width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2.2} aria-hidden="true">
    <path d="M9 6l6 6-6 6" />
  </svg>
);

export function WeeklyLog({ monitorId, detail, openRuns, onOpenRunsChange, onOpenRun, onReport, busy, onUpload }: WeeklyLogProps) {
  const runs = detail.runs ?? [];
  const open = openRuns ?? new Set(runs[0] ? [runs[0].id] : []);
  const toggle = (id: string) => {
    const next = new Set(open);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    onOpenRunsChange(next);
  };

  return (
    <MonitorCard title="Weekly log" icon={[...ICONS.log]} description="One row per weekly run. Open a run to see its papers.">
      {runs.length === 0 ? (
        <p className="mon-dim">Nothing has run yet. Use Run now to read the first week.</p>
      ) : (
        <ol className="mon-runs">
          {runs.map((run) => {
            const status = runStatus(run.status);
            const isOpen = open.has(run.id);
            const body = `mon-run-${run.id}`;
            return (
              <li key={run.id} className="mon-run" data-run={run.id} data-open={isOpen || undefined}>
                <div className="mon-run__row">
                  <button type="button" className="mon-run__toggle" aria-expanded={isOpen} aria-controls={body} onClick={() => toggle(run.id)}>
                    <Chevron />
                    <span className="mon-run__text">
                      <span className="mon-run__window">
                        {windowLabel(run)}
                        <StatusPill tone={status.tone} dot={run.status === 'running'}>
                          {status.label}
                        </StatusPill>
                      </span>
                      <span className="mon-run__summary">{runSummary(run)}</span>
                    </span>
                  </button>
                  <div className="mon-run__actions">
                    {hasReport(run) ? (
                      <Button size="xs" variant="outline" loading={busy === `report:${run.id}`} onClick={() => onReport(run)}>
                        Report
                      </Button>
                    ) : null}
                    {run.job_id ? (
                      <Button size="xs" variant="light" onClick={() => onOpenRun(run.job_id as string)}>
                        {run.reconciliation?.nil === true ? 'Open results' : 'Open cases'}
                      </Button>
                    ) : null}
                  </div>
                </div>
                {isOpen ? (
                  <div id={body} className="mon-run__body">
                    <RunPapers monitorId={monitorId} run={run} drug={detail.monitor.drug} onUpload={onUpload} />
                  </div>
                ) : null}
              </li>
            );
          })}
        </ol>
      )}
    </MonitorCard>
  );
}
