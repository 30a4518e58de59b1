// The places the run-log room fills: the Run log tab's content and the PRISMA dialog. Replace
// the two components below (keeping their props) to plug those views in; the results pages
// import them only from here.
import type { Job } from '../projects/jobs';
import { PrismaDialog } from './prisma/PrismaDialog';
import { RunLogTab } from './run_log/RunLogTab';
import type { StagedQuote } from './screening/quote';

export interface RunHistoryEntry {
  run_version: number;
  total?: number | null;
  included_count?: number | null;
  excluded_count?: number | null;
  [key: string]: unknown;
}

export interface RunLogSlotProps {
  jobId: string;
  kind: 'abstract' | 'full_text';
  /** The current run's counts; total is the number of papers (or PDFs) screened. */
  current: { total: number; included: number; excluded: number; workloadReduction: number | null };
  runVersion: number;
  runHistory: readonly RunHistoryEntry[];
  pinnedRunVersion: number | null;
  containsPhi: boolean;
  criteria: { inclusion: readonly string[]; exclusion: readonly string[] };
  /** The reasoning a user chose to quote, until the log takes or drops it. */
  quote: StagedQuote | null;
  onQuoteCleared: () => void;
  /** The Run log tab is the one shown. */
  visible: boolean;
  canComment: boolean;
  onUnseenComments: (count: number) => void;
  /** After a pin or unpin: the page reloads its record. */
  onReload: () => void;
  /** The job record (who ran it, when, its status, the user's role) and the review's title. */
  job?: Job | null;
  reviewTitle?: string | null;
  canDownloadPdfs?: boolean;
}

/** The run log room's tab content: saved runs and the discussion. */
export function RunLogSlot(props: RunLogSlotProps) {
  return <RunLogTab {...props} />;
}

export interface PrismaDialogSlotProps {
  opened: boolean;
  onClose: () => void;
  jobId: string;
  containsPhi: boolean;
}

/** The flow-diagram dialog, whose own module loads when it first opens. */
export function PrismaDialogSlot(props: PrismaDialogSlotProps) {
  return <PrismaDialog {...props} />;
}
