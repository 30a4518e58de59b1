// The open reference's typing is not lost on the way out: while its form holds edits not saved
// yet, whatever would close the pane (another reference, a filter, a collection), close the
// window or end the program for an update asks first whether to save them, discard them or keep
// editing. Nothing is saved without the user's word.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

import type { UnsavedEdits } from '../page-api';
import { lazyDialog } from '../../shell/kit/components/lazy-part';
import { closeWindow, holdWindowClose } from '../../shell/kit/desktop/window-close';

const UnsavedEditsDialog = lazyDialog(() => import('./UnsavedEditsDialog').then((m) => m.UnsavedEditsDialog));

export interface UnsavedEditsGuard {
  /** The pane's report: its unsaved edits, or null once there are none. */
  holdEdits: (edits: UnsavedEdits | null) => void;
  /** Runs `go`, which closes the pane or more, at once or once the user has answered for the edits. */
  leave: (go: () => void) => void;
  /** The question; the page renders it once. */
  dialog: ReactNode;
}

/** In the desktop window (`desktop`), closing the window is one more way out. */
export function useUnsavedEditsGuard(desktop: boolean): UnsavedEditsGuard {
  const edits = useRef<UnsavedEdits | null>(null);
  // The way out that waits for the answer.
  const [pending, setPending] = useState<{ go: () => void } | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const leave = useCallback((go: () => void) => {
    if (!edits.current) {
      go();
      return;
    }
    setError('');
    setPending({ go });
  }, []);

  // The window's close is held only while there are edits, so without any it closes at once.
  const [closeHold] = useState(() => (desktop ? holdWindowClose(() => leave(() => void closeWindow().catch(() => {}))) : null));
  useEffect(() => () => closeHold?.set(false), [closeHold]);

  const holdEdits = useCallback(
    (next: UnsavedEdits | null) => {
      edits.current = next;
      closeHold?.set(next !== null);
    },
    [closeHold],
  );

  const go = () => {
    const way = pending;
    setPending(null);
    way?.go();
  };

  const save = async () => {
    const held = edits.current;
    if (held) {
      setSaving(true);
      setError('');
      const failure = await held.save();
      setSaving(false);
      // A failed save stays with the question: the edits are still unsaved.
      if (failure !== '') {
        setError(failure);
        return;
      }
    }
    go();
  };

  const discard = () => {
    edits.current = null;
    go();
  };

  const keepEditing = () => {
    edits.current?.show();
    setPending(null);
  };

  const dialog = <UnsavedEditsDialog opened={pending !== null} saving={saving} error={error} onSave={() => void save()} onDiscard={discard} onKeepEditing={keepEditing} />;
  return { holdEdits, leave, dialog };
}
