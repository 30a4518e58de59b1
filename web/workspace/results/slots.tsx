// The places the run-log room fills: the Run log tab's content and the PRISMA dialog. Replace
// the two components below (keeping their props) to plug those views in; the results pages
// import them only from here.
import { Modal, Text } from '@mantine/core';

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
}

export function RunLogSlot({ quote }: RunLogSlotProps) {
  return (
    <div className="results-runlog-slot" data-run-log-slot="">
      <Text size="sm" c="dimmed">
        The run log of this project shows here.
      </Text>
      {quote ? (
        <blockquote className="results-runlog-slot__quote" data-staged-quote="">
          <strong>{quote.label}</strong>
          <div>{quote.text}</div>
        </blockquote>
      ) : null}
    </div>
  );
}

export interface PrismaDialogSlotProps {
  opened: boolean;
  onClose: () => void;
  jobId: string;
  containsPhi: boolean;
}

export function PrismaDialogSlot({ opened, onClose }: PrismaDialogSlotProps) {
  return (
    <Modal opened={opened} onClose={onClose} title="PRISMA flow diagram" centered size={880}>
      <Text size="sm" c="dimmed">
        The flow diagram of this project shows here.
      </Text>
    </Modal>
  );
}
