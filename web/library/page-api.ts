// What the Library page shares with its sidebar, reading pane and dialogs.
import { createContext, useContext } from 'react';

import type { ImportSummary, VaultSnapshot } from '../shell/kit/desktop/vault-commands';
import type { BrowserExtensionState } from './data/useBrowserExtension';

export type LibraryDialog = { kind: 'citations' } | { kind: 'manual' } | { kind: 'capture' } | { kind: 'extension' } | { kind: 'updates' };

/** The refusal every library command but vault_list gives until the licence agreement is accepted. */
export const AGREEMENT_REQUIRED = 'Accept the Folvendrix Desktop license agreement to continue.';

/** The reading pane's form while it holds edits not saved yet. */
export interface UnsavedEdits {
  /** Saves them as "Save details" does; resolves to the failure's message, '' once saved. */
  save(): Promise<string>;
  /** Brings the form into view again. */
  show(): void;
}

export interface LibraryPageApi {
  desktop: boolean;
  snapshot: VaultSnapshot | null;
  /** '' is "All papers". */
  selectedCollection: string;
  busy: boolean;
  setBusy(busy: boolean): void;
  /** '' clears; the red "Needs attention" alert. */
  setError(text: string): void;
  /** The teal alert. */
  setSuccess(text: string): void;
  /** Asks for the vault again; the latest request wins. */
  reload(showErrors?: boolean): Promise<void>;
  /** Shows the import's success text and error lines, then reloads. */
  showSummary(summary: ImportSummary): Promise<void>;
  /** '' is "All papers"; clears the selection and open item, returns to page 1, touches the collection. */
  selectCollection(id: string): void;
  clearSelectionAndOpenItem(): void;
  /** The reading pane's unsaved edits, null once there are none; the page asks before it closes the pane. */
  holdEdits(edits: UnsavedEdits | null): void;
  /** Runs `go` at once, or once the user has answered for the reading pane's unsaved edits. */
  leave(go: () => void): void;
  /** Local edits that need no reload (pin, last used). */
  patchSnapshot(change: (s: VaultSnapshot) => VaultSnapshot): void;
  openDialog(dialog: LibraryDialog): void;
  extension: BrowserExtensionState;
  /**
   * Runs a command; when it is refused for want of the licence agreement, shows the agreement,
   * and once the user accepts runs it one more time. Other failures (and a declined agreement)
   * reject with the command's own message.
   */
  withAgreement<T>(run: () => Promise<T>): Promise<T>;
}

export const LibraryPageContext = createContext<LibraryPageApi | null>(null);

export function useLibraryPage(): LibraryPageApi {
  const api = useContext(LibraryPageContext);
  if (!api) throw new Error('useLibraryPage is used outside the Library page.');
  return api;
}
