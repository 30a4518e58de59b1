// Bringing PDFs in: picked in the frame's dialog (files or a folder) or dropped on the window,
// into the collection shown, one import at a time, each ending in the import's summary.
import { useEffect, useRef, useState } from 'react';

import { onFileDrop, type Unlisten } from '../../shell/kit/desktop/bridge';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { vaultImport, vaultPickImport } from '../../shell/kit/desktop/vault';
import type { ImportSummary } from '../../shell/kit/desktop/vault-commands';
import { messageOf } from '../../shell/kit/format/error-text';
import type { LibraryPageApi } from '../page-api';
import { dialogIsOpen, dropBlockReason } from './drop-block';

export interface Imports extends Pick<LibraryPageApi, 'desktop' | 'selectedCollection' | 'setBusy' | 'setError' | 'setSuccess' | 'withAgreement'> {
  /** The page's busy flag as drops, which arrive outside React's rendering, read it. */
  busyRef: { readonly current: boolean };
  showSummary: (summary: ImportSummary) => Promise<void>;
}

/** Returns the picker's import, and whether files are dragged over the window where a drop would be taken. */
export function useImports({ desktop, selectedCollection, busyRef, setBusy, setError, setSuccess, withAgreement, showSummary }: Imports) {
  const [dragging, setDragging] = useState(false);
  const importingRef = useRef(false);
  const setImporting = (value: boolean) => {
    importingRef.current = value;
  };

  const pickImport = async (folder: boolean) => {
    if (!desktop || busyRef.current) return;
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      const summary = await withAgreement(() => vaultPickImport(folder, selectedCollection || null));
      await showSummary(summary);
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };
  const dropImport = async (paths: string[]) => {
    setDragging(false);
    const reason = dropBlockReason({ importing: importingRef.current, dialogOpen: dialogIsOpen(), busy: busyRef.current });
    if (reason) {
      bus().emit('notification', { type: 'info', title: 'Library', message: reason });
      return;
    }
    setImporting(true);
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      const summary = await withAgreement(() => vaultImport(paths, selectedCollection || null));
      await showSummary(summary);
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setImporting(false);
      setBusy(false);
    }
  };
  const dropRef = useRef(dropImport);
  dropRef.current = dropImport;

  // Renewed with the selected collection, so a drop always goes where the user is looking.
  useEffect(() => {
    if (!desktop) return;
    const overlay = () => {
      const blocked = dropBlockReason({ importing: importingRef.current, dialogOpen: dialogIsOpen(), busy: busyRef.current });
      setDragging(blocked === '');
    };
    let stop: Unlisten | null = null;
    let left = false;
    onFileDrop({
      onEnter: overlay,
      onOver: overlay,
      onLeave: () => setDragging(false),
      onDrop: ({ paths }) => void dropRef.current(paths),
    }).then(
      (unlisten) => {
        if (left) void unlisten();
        else stop = unlisten;
      },
      () => {
        // no drops without the frame's events; the pickers still work
      },
    );
    return () => {
      left = true;
      if (stop) void stop();
    };
  }, [desktop, selectedCollection, busyRef]);

  return { pickImport, dragging };
}
