// The places the run-log room fills: the Run log tab's content and the PRISMA dialog. Replace
// the two components below (keeping their props) to plug those views in; the results pages
// import them only from here.
import { lazy } from 'react';

import { RunLogTab, type RunLogTabProps } from './run_log/RunLogTab';

export interface RunHistoryEntry {
  run_version: number;
  total?: number | null;
  included_count?: number | null;
  excluded_count?: number | null;
  [key: string]: unknown;
}

/** What the results pages give the Run log tab. */
export type RunLogSlotProps = RunLogTabProps;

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

const PrismaDialog = lazy(() => import('./prisma/PrismaDialog').then((m) => ({ default: m.PrismaDialog })));

/** The flow-diagram dialog, whose own module loads when it first opens (render it in Suspense). */
export function PrismaDialogSlot(props: PrismaDialogSlotProps) {
  return <PrismaDialog {...props} />;
}
