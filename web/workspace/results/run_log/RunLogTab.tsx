// The Run log of a project's results: for a screening the saved runs above the discussion; for an
// extraction the discussion alone, counting papers extracted and failed.
import type { Job } from '../../projects/jobs';
import { PriorRuns, type RunKind } from '../prior_runs/PriorRuns';
import type { SavedRun } from '../prior_runs/prior-runs-model';
import { RunLog } from './RunLog';
import type { CountLabels, StagedQuoteText } from './run-log-model';

export type RunLogKind = RunKind | 'extraction';

const EXTRACTION_LABELS: CountLabels = { in: 'extracted', out: 'failed', shortIn: 'extracted', shortOut: 'failed' };
const JOB_TYPES: Record<RunLogKind, string> = { abstract: 'abstract_screening', full_text: 'full_text_screening', extraction: 'data_extraction' };

export interface RunLogTabProps {
  jobId: string;
  /** For an extraction, included counts the extracted papers and excluded the failed ones. */
  kind: RunLogKind;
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
    ...(props.job ?? { job_type: JOB_TYPES[kind], status: 'complete' }),
    id: jobId,
    run_version: runVersion,
    pinned_run_version: pinnedRunVersion,
    contains_phi: containsPhi,
  } as Job;
  return (
    <div className="run-log-tab" data-run-log-tab="">
      {kind !== 'extraction' && (
        <PriorRuns
          jobId={jobId}
          kind={kind}
          current={{ included_count: current.included, excluded_count: current.excluded, workload_reduction: current.workloadReduction }}
          history={history}
          pinnedRunVersion={pinnedRunVersion}
          canDownloadPdfs={props.canDownloadPdfs ?? false}
          containsPhi={containsPhi}
        />
      )}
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
        countLabels={kind === 'extraction' ? EXTRACTION_LABELS : undefined}
        defaultExpanded
        visible={props.visible}
        onUnseenChange={props.onUnseenComments}
        canComment={props.canComment}
      />
    </div>
  );
}
