// The Run log tab of a screening's results: the saved runs above the discussion.
import type { Job } from '../../projects/jobs';
import { PriorRuns, type RunKind } from '../prior_runs/PriorRuns';
import type { SavedRun } from '../prior_runs/prior-runs-model';
import { RunLog, type StagedQuoteText } from './RunLog';

export interface RunLogTabProps {
  jobId: string;
  kind: RunKind;
  current: { total: number; included: number; excluded: number; workloadReduction: number | null };
  runVersion: number;
  runHistory: readonly { run_version: number }[];
  pinnedRunVersion: number | null;
  containsPhi: boolean;
  criteria: { inclusion: readonly string[]; exclusion: readonly string[] };
  quote: StagedQuoteText | null;
  onQuoteCleared: () => void;
  visible: boolean;
  canComment: boolean;
  onUnseenComments: (count: number) => void;
  onReload: () => void;
  /** The project's job record: who ran it, when, its status and the user's role. */
  job?: Job | null;
  reviewTitle?: string | null;
  /** Owners and editors may take a saved run's PDFs. */
  canDownloadPdfs?: boolean;
}

export function RunLogTab(props: RunLogTabProps) {
  const { jobId, kind, current, runVersion, pinnedRunVersion, containsPhi, criteria } = props;
  const history = props.runHistory as readonly SavedRun[];
  const job: Job = {
    ...(props.job ?? { job_type: kind === 'full_text' ? 'full_text_screening' : 'abstract_screening', status: 'complete' }),
    id: jobId,
    run_version: runVersion,
    pinned_run_version: pinnedRunVersion,
    contains_phi: containsPhi,
  } as Job;
  return (
    <div className="run-log-tab" data-run-log-tab="">
      <PriorRuns
        jobId={jobId}
        kind={kind}
        current={{ included_count: current.included, excluded_count: current.excluded, workload_reduction: current.workloadReduction }}
        history={history}
        pinnedRunVersion={pinnedRunVersion}
        canDownloadPdfs={props.canDownloadPdfs ?? false}
        containsPhi={containsPhi}
      />
      <RunLog
        job={job}
        reviewTitle={props.reviewTitle ?? ''}
        current={{ included_count: current.included, excluded_count: current.excluded, total: current.total }}
        history={history}
        inclusion={criteria.inclusion}
        exclusion={criteria.exclusion}
        stagedQuote={props.quote}
        onClearQuote={props.onQuoteCleared}
        onPinned={props.onReload}
        defaultExpanded
        visible={props.visible}
        onUnseenChange={props.onUnseenComments}
        canComment={props.canComment}
      />
    </div>
  );
}
