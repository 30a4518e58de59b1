// Whether files dropped on the window may be imported now, and if not, why not.

export const IMPORT_IN_PROGRESS = 'Import in progress';
export const FINISH_CURRENT_STEP = 'Finish the current step first';

export interface DropState {
  importing: boolean;
  /** Any dialog of the page is open. */
  dialogOpen: boolean;
  busy: boolean;
}

/** The reason a drop is refused; empty when it may go ahead. */
export function dropBlockReason({ importing, dialogOpen, busy }: DropState): string {
  if (importing) return IMPORT_IN_PROGRESS;
  if (dialogOpen || busy) return FINISH_CURRENT_STEP;
  return '';
}

/** A dialog is open when the document holds an element with the dialog role. */
export function dialogIsOpen(root: ParentNode = document): boolean {
  return root.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}
