// Where the data-extraction room hands in its set-up dialog. The full-text page opens it from
// "Start extraction"; without one the button stays disabled with the reason below.
import { createContext, useContext, type ComponentType, type ReactNode } from 'react';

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

const ExtractDialogContext = createContext<ExtractDataDialog | null>(null);

export function ExtractDataDialogProvider({ dialog, children }: { dialog: ExtractDataDialog | null; children: ReactNode }) {
  return <ExtractDialogContext.Provider value={dialog}>{children}</ExtractDialogContext.Provider>;
}

export function useExtractDataDialog(): ExtractDataDialog | null {
  return useContext(ExtractDialogContext);
}
