// What the data-extraction room hands in as its set-up dialog (through the workspace's plug-ins):
// the full-text page opens it from "Start extraction"; without one the button stays disabled.
import type { ComponentType } from 'react';

import { useWorkspacePlugins, type StartDialogProps } from '../../plugins';

export type ExtractDataDialog = ComponentType<StartDialogProps>;

export const NO_EXTRACT_DIALOG = "Data extraction can't be set up from here yet.";

export function useExtractDataDialog(): ExtractDataDialog | null {
  return useWorkspacePlugins().extractDialog ?? null;
}
