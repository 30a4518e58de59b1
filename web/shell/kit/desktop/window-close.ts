// Closing the desktop window while the page holds work the user has not kept yet: as long as
// the page holds the close, the frame sends it the request in place of closing, and the page
// closes the window itself once the user has answered. With no hold the window closes at once.
import { invoke, listen, type Unlisten } from './bridge';

/** The frame's request to a page that holds the close. */
export const CLOSE_REQUESTED = 'folvendrix://close-requested';

/** Closes the calling window without the page being asked again. */
export const closeWindow = (): Promise<null> => invoke('desktop_close_window');

export interface CloseHold {
  /** While held, each request to close the window runs the hold's `ask` instead. */
  set(held: boolean): void;
}

/**
 * A hold on the window's close that follows `set`. A release and a new hold within one task
 * (a form reporting its edits afresh) cost no call to the frame; the frame hears only changes.
 */
export function holdWindowClose(ask: () => void): CloseHold {
  let wanted = false;
  let settling = false;
  // The subscription while held; it resolves to null when the frame refused it.
  let subscription: Promise<Unlisten | null> | null = null;

  const settle = () => {
    settling = false;
    if (wanted && !subscription) {
      subscription = listen(CLOSE_REQUESTED, () => ask()).catch(() => null);
    } else if (!wanted && subscription) {
      const ending = subscription;
      subscription = null;
      void ending.then((stop) => stop?.());
    }
  };

  return {
    set(held) {
      wanted = held;
      if (settling) return;
      settling = true;
      queueMicrotask(settle);
    },
  };
}
