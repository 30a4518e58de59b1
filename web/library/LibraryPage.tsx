// The Library page: the local library in three panes under a header of import actions. It owns
// the page state, loads the library (latest request wins), and takes files dropped on the window.
import { Alert, Anchor, Text } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';

import { isDesktop, listen, onFileDrop, type Unlisten } from '../shell/kit/desktop/bridge';
import { lazyDialog } from '../shell/kit/components/lazy-part';
import { messageOf } from '../shell/kit/format/error-text';
import { bus } from '../shell/kit/events/event-dispatcher';
import { usePageMeta } from '../shell/kit/events/usePageMeta';
import { removeFirstScreenOutline } from '../shell/kit/theme/first-screen-outline';
import { useSession } from '../shell/kit/session/SessionProvider';
import type { ImportSummary, Item, VaultSnapshot } from '../shell/kit/desktop/vault-commands';
import { listingRest, serialLoads } from './data/serial-loads';
import { useBrowserExtension } from './data/useBrowserExtension';
import { vaultCollectItems, vaultDeleteItems, vaultImport, vaultList, vaultPickImport, vaultTouchCollection } from '../shell/kit/desktop/vault';
import { dialogIsOpen, dropBlockReason } from './drop/drop-block';
import { LibraryHeader } from './header/LibraryHeader';
import { usePaneLayout } from './layout/usePaneLayout';
import { bulkTargets, narrowingShownItems } from './library-filter';
import { type ReferenceFilter } from '../shell/kit/desktop/reference-filter';
import { useAgreementGate } from './licence/useAgreementGate';
import { ListPane } from './list/ListPane';
import { useShownSelection } from './list/useShownSelection';
import { LibraryPageContext, type LibraryDialog, type LibraryPageApi } from './page-api';
import { EmptyReadingPane } from './reading/EmptyReadingPane';
import { useUnsavedEditsGuard } from './reading/useUnsavedEditsGuard';
import { reviewAddress, type ReviewContent } from './review-address';
import { CaptureDialog, CitationDialog, CollectionsSidebar, ExtensionDialog, ExtensionPrompt, preloadParts, ReferencePane, UpdatesDialog } from './slots';
import { summaryErrors, summarySuccess } from './summary';
import classes from './LibraryPage.module.css';

const DeleteDialog = lazyDialog(() => import('./bulk/DeleteDialog').then((m) => m.DeleteDialog));
const AddToCollectionDialog = lazyDialog(() => import('./bulk/AddToCollectionDialog').then((m) => m.AddToCollectionDialog));

/** Quiet reloads while the page is visible bring in what the watcher, connector and retrieval did. */
export const QUIET_RELOAD_MS = 4_000;

/** The frame may leave the watched folder's texts out when nothing is watched. */
function received(snapshot: VaultSnapshot): VaultSnapshot {
  if (typeof snapshot.watch_folder === 'string' && typeof snapshot.watch_error === 'string') return snapshot;
  return { ...snapshot, watch_folder: snapshot.watch_folder ?? '', watch_error: snapshot.watch_error ?? '' };
}

/** How many of the references `ids` names have a PDF. */
function withPdfs(items: readonly Item[], ids: readonly string[]): number {
  const named = new Set(ids);
  return items.reduce((count, item) => count + (item.filename !== '' && named.has(item.id) ? 1 : 0), 0);
}

export function LibraryPage() {
  usePageMeta('Library | Folvendrix');
  const desktop = isDesktop();
  const navigate = useNavigate();
  const session = useSession();
  const [params] = useSearchParams();
  const extension = useBrowserExtension();
  const { withAgreement, dialog: agreementDialog } = useAgreementGate();
  const { gridRef, handleProps } = usePaneLayout();
  const { holdEdits, leave, dialog: unsavedEditsDialog } = useUnsavedEditsGuard(desktop);

  const [snapshot, setSnapshot] = useState<VaultSnapshot | null>(null);
  const [selectedCollection, setSelectedCollection] = useState('');
  const [filter, setFilter] = useState<ReferenceFilter>('all');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [openItem, setOpenItem] = useState<string | null>(() => params.get('item'));
  const [busy, setBusyState] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [dragging, setDragging] = useState(false);
  const [dialog, setDialog] = useState<LibraryDialog | null>(null);
  const [bulkDialog, setBulkDialog] = useState<'delete' | 'add' | null>(null);

  // Drops arrive outside React's rendering: they read the latest values from here.
  const busyRef = useRef(false);
  const importingRef = useRef(false);
  const setBusy = useCallback((value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  }, []);
  const setImporting = (value: boolean) => {
    importingRef.current = value;
  };

  // Drawn now, the page covers the window's first frame, which can go.
  useEffect(removeFirstScreenOutline, []);

  // Numbers the vault_list requests; only the reply to the latest one is kept.
  const reloads = useRef(0);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // The reply the page's library was made from. The bridge answers an unchanged library with
  // that very object again; the page then has nothing to redo.
  const derivedFrom = useRef<VaultSnapshot | null>(null);
  // A large library's listing takes seconds; under a stream of changes each quiet reload rests
  // as long as the last one took, so the page does not list back to back.
  const [loads] = useState(() =>
    serialLoads(
      async (showErrors) => {
        // A reload that waited out a rest may come after the page was left.
        if (!live.current) return;
        const request = ++reloads.current;
        try {
          const next = await vaultList();
          if (!live.current || request !== reloads.current || next === derivedFrom.current) return;
          derivedFrom.current = next;
          setSnapshot(received(next));
        } catch (failure) {
          if (live.current && showErrors) setError(messageOf(failure));
        }
      },
      { restAfter: (took) => listingRest(took, derivedFrom.current?.items.length ?? 0) },
    ),
  );

  const reload = useCallback(
    async (showErrors = true) => {
      if (desktop) await loads.request({ skippable: false, showErrors });
    },
    [desktop, loads],
  );

  useEffect(() => {
    if (!desktop) return;
    void reload(true);
    const timer = setInterval(() => {
      if (document.visibilityState !== 'hidden') void loads.request({ skippable: true, showErrors: false });
    }, QUIET_RELOAD_MS);
    let stop: Unlisten | null = null;
    let left = false;
    listen('vault-changed', () => void reload(false)).then(
      (unlisten) => {
        if (left) void unlisten();
        else stop = unlisten;
      },
      () => {
        // without the event the timer still brings changes in
      },
    );
    return () => {
      left = true;
      clearInterval(timer);
      if (stop) void stop();
    };
  }, [desktop, reload, loads]);

  // Once the library is on screen, the pane and dialogs load ahead of the first click on them.
  const shownOnce = snapshot !== null;
  useEffect(() => {
    if (!shownOnce) return;
    const timer = setTimeout(preloadParts, 0);
    return () => clearTimeout(timer);
  }, [shownOnce]);

  const showSummary = useCallback(
    async (summary: ImportSummary) => {
      // Files that failed make it one notice: what was saved, then what failed, no success beside it.
      const errors = summaryErrors(summary.errors);
      const saved = summary.added !== 0 || summary.duplicates !== 0;
      setSuccess(errors === '' ? summarySuccess(summary) : '');
      setError(errors === '' ? '' : saved ? `${summarySuccess(summary)}\n${errors}` : errors);
      await reload(true);
    },
    [reload],
  );

  // A new library drops a vanished collection's choice before the list is worked out, so the
  // ticks in it stay for the references All papers shows. Only a new library decides: a
  // collection chosen just now may still be on its way in.
  const [libraryFor, setLibraryFor] = useState(snapshot);
  let collection = selectedCollection;
  if (snapshot !== libraryFor) {
    setLibraryFor(snapshot);
    if (snapshot && collection !== '' && !snapshot.collections.some((c) => c.id === collection)) {
      collection = '';
      setSelectedCollection('');
      setPage(1);
    }
  }

  const items = snapshot?.items;
  const [shownFor] = useState(narrowingShownItems);
  const shown = useMemo(() => (items ? shownFor(items, { collection, filter, search }) : []), [shownFor, items, collection, filter, search]);
  const [selection, setSelection] = useShownSelection(shown);

  const clearSelectionAndOpenItem = useCallback(() => {
    setSelection(new Set());
    setOpenItem(null);
  }, [setSelection]);

  const patchSnapshot = useCallback((change: (s: VaultSnapshot) => VaultSnapshot) => {
    setSnapshot((current) => (current ? change(current) : current));
  }, []);

  const selectCollection = useCallback(
    (id: string) =>
      leave(() => {
        setSelectedCollection(id);
        clearSelectionAndOpenItem();
        setPage(1);
        if (id === '') return;
        // Recently used collections sort first in the sidebar; the touch itself may fail quietly.
        const now = new Date().toISOString();
        patchSnapshot((s) => ({ ...s, collections: s.collections.map((c) => (c.id === id ? { ...c, last_used: now } : c)) }));
        vaultTouchCollection(id).catch(() => {});
      }),
    [leave, clearSelectionAndOpenItem, patchSnapshot],
  );

  // Looked up once per library and open item: a map of every reference would be built for one.
  const openEntry = useMemo(() => (openItem && items ? (items.find((item) => item.id === openItem) ?? null) : null), [items, openItem]);
  const openId = openEntry ? openEntry.id : null;
  const targets = bulkTargets(selection, openId);
  const openReference = useCallback(
    (id: string) => {
      if (id !== openId) leave(() => setOpenItem(id));
    },
    [openId, leave],
  );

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
  }, [desktop, selectedCollection]);

  const collect = async (collectionId: string, remove: boolean) => {
    setBusy(true);
    setError('');
    try {
      await withAgreement(() => vaultCollectItems(collectionId, targets, remove));
      await reload(true);
      setBulkDialog(null);
      setSuccess(remove ? 'Removed from this collection. References remain in All papers.' : 'Added to collection.');
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const deleteTargets = async () => {
    setBusy(true);
    setError('');
    try {
      const deleted = await withAgreement(() => vaultDeleteItems(targets));
      clearSelectionAndOpenItem();
      setBulkDialog(null);
      await reload(true);
      setSuccess(`Deleted ${deleted} reference${deleted === 1 ? '' : 's'} and their PDFs.`);
    } catch (failure) {
      // The confirmation closes so the message in the page's alert is seen.
      setBulkDialog(null);
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const startReview = (ids: string[], content: ReviewContent) => {
    const address = reviewAddress(ids, content);
    // Inside the desktop the page shows before the sign-in state is known; the review's own
    // route asks for sign-in if it is needed, so a click in that moment is not sent away.
    if (session.isAuthenticated || session.isLoading) {
      navigate(address);
      return;
    }
    session.signIn({ returnTo: address }).catch((failure: unknown) => setError(messageOf(failure)));
  };

  const closeDialog = useCallback(() => setDialog(null), []);

  const api = useMemo<LibraryPageApi>(
    () => ({
      desktop,
      snapshot,
      selectedCollection,
      busy,
      setBusy,
      setError,
      setSuccess,
      reload,
      showSummary,
      selectCollection,
      clearSelectionAndOpenItem,
      holdEdits,
      leave,
      patchSnapshot,
      openDialog: setDialog,
      extension,
      withAgreement,
    }),
    [
      desktop,
      snapshot,
      selectedCollection,
      busy,
      setBusy,
      reload,
      showSummary,
      selectCollection,
      clearSelectionAndOpenItem,
      holdEdits,
      leave,
      patchSnapshot,
      extension,
      withAgreement,
    ],
  );

  const citationMode = dialog?.kind === 'citations' || dialog?.kind === 'manual' ? dialog.kind : null;

  return (
    <LibraryPageContext value={api}>
      <div className={classes.page}>
        <LibraryHeader desktop={desktop} busy={busy} watching={Boolean(snapshot?.watch_folder)} onPick={(folder) => void pickImport(folder)} openDialog={setDialog} />
        {!desktop || error || success ? (
          <div className={classes.messages}>
            {!desktop ? (
              <Alert color="blue" variant="light">
                The library works in Folvendrix Desktop.{' '}
                <Anchor component={Link} to="/workspace">
                  Open the workspace
                </Anchor>
              </Alert>
            ) : null}
            {error ? (
              <Alert color="red" title="Needs attention" withCloseButton closeButtonLabel="Close" onClose={() => setError('')}>
                <Text size="sm" className={classes.lines}>
                  {error}
                </Text>
              </Alert>
            ) : null}
            {success ? (
              <Alert color="teal" role="status" withCloseButton closeButtonLabel="Close" onClose={() => setSuccess('')}>
                {success}
              </Alert>
            ) : null}
          </div>
        ) : null}
        <div className={classes.grid} ref={gridRef} data-library-grid="">
          <div className={classes.sidebar}>
            <CollectionsSidebar />
          </div>
          <div className={classes.handle} {...handleProps('sidebar')} />
          <div className={classes.list} data-library-list="">
            <ListPane
              desktop={desktop}
              busy={busy}
              snapshot={snapshot}
              shown={shown}
              selectedCollection={selectedCollection}
              filter={filter}
              onFilter={(next) =>
                leave(() => {
                  setFilter(next);
                  clearSelectionAndOpenItem();
                  setPage(1);
                })
              }
              search={search}
              onSearch={(next) => {
                setSearch(next);
                setPage(1);
              }}
              page={page}
              onPage={setPage}
              selection={selection}
              onSelection={setSelection}
              openItem={openId}
              onOpen={openReference}
              onStartReview={startReview}
              onAdd={() => {
                setError('');
                setBulkDialog('add');
              }}
              onRemove={() => void collect(selectedCollection, true)}
              onDelete={() => setBulkDialog('delete')}
              onPick={() => void pickImport(false)}
              onCapture={() => setDialog({ kind: 'capture' })}
              extensionPrompt={<ExtensionPrompt />}
            />
          </div>
          <div className={classes.handle} {...handleProps('list')} />
          <div className={classes.reading} data-reading={openEntry ? 'reference' : 'none'}>
            {openEntry ? <ReferencePane key={openEntry.id} item={openEntry} /> : <EmptyReadingPane />}
          </div>
        </div>
      </div>
      {dragging ? (
        <div className={classes.dropOverlay} aria-hidden="true">
          <span>Drop to save PDFs in your library</span>
        </div>
      ) : null}
      <DeleteDialog
        opened={bulkDialog === 'delete'}
        count={targets.length}
        withPdfs={bulkDialog === 'delete' ? withPdfs(items ?? [], targets) : 0}
        busy={busy}
        onConfirm={() => void deleteTargets()}
        onClose={() => {
          if (!busyRef.current) setBulkDialog(null);
        }}
      />
      <AddToCollectionDialog
        opened={bulkDialog === 'add'}
        count={targets.length}
        collections={snapshot?.collections ?? []}
        preset={selectedCollection}
        busy={busy}
        error={error}
        onAdd={(collectionId) => void collect(collectionId, false)}
        onClose={() => {
          if (!busyRef.current) setBulkDialog(null);
        }}
      />
      {citationMode ? <CitationDialog key={citationMode} mode={citationMode} opened onClose={closeDialog} /> : null}
      <CaptureDialog opened={dialog?.kind === 'capture'} onClose={closeDialog} />
      <ExtensionDialog opened={dialog?.kind === 'extension'} onClose={closeDialog} />
      <UpdatesDialog opened={dialog?.kind === 'updates'} onClose={closeDialog} />
      {unsavedEditsDialog}
      {agreementDialog}
    </LibraryPageContext>
  );
}

export default LibraryPage;
