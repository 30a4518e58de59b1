// What the data-extraction room hands in as its set-up dialog (through the workspace's plug-ins):
// the full-text page opens it from "Start extraction"; without one the button stays disabled.
import type { ComponentType } from 'react';

import { useWorkspacePlugins } from '../../plugins';

export interface ExtractDataDialogProps {
  opened: boolean;
  onClose: () => void;
  /** The full-text screening the extraction starts from. */
  jobId: string;
  /** The new extraction job was created. */
  onStarted: (extractionJobId: string) => void;
}

export type ExtractDataDialog = ComponentType<ExtractDataDialogProps>;

export const NO_EXTRACT_DIALOG = "Data extraction can't be set up from here yet.";

export function useExtractDataDialog(): ExtractDataDialog | null {
  return useWorkspacePlugins().extractDataDialog ?? null;
}
