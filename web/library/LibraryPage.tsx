// The Library page: the local library in three panes under a header of import actions. It owns
// the page state, loads the library (latest request wins), and takes files dropped on the window.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';

import { isDesktop } from '../shell/kit/desktop/bridge';
import { messageOf } from '../shell/kit/format/error-text';
import { usePageMeta } from '../shell/kit/events/usePageMeta';
import { removeFirstScreenOutline } from '../shell/kit/theme/first-screen-outline';
import { useSession } from '../shell/kit/session/SessionProvider';
import type { ImportSummary } from '../shell/kit/desktop/vault-commands';
import { BulkDialogs, useBulkActions } from './bulk/BulkActions';
import { useBrowserExtension } from './data/useBrowserExtension';
import { useLibrarySnapshot } from './data/useLibrarySnapshot';
import { vaultTouchCollection } from '../shell/kit/desktop/vault';
import { useImports } from './drop/useImports';
import { LibraryHeader } from './header/LibraryHeader';
import { usePaneLayout } from './layout/usePaneLayout';
import { LibraryMessages } from './LibraryMessages';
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

  const [selectedCollection, setSelectedCollection] = useState('');
  const [filter, setFilter] = useState<ReferenceFilter>('all');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [openItem, setOpenItem] = useState<string | null>(() => params.get('item'));
  const [busy, setBusyState] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [dialog, setDialog] = useState<LibraryDialog | null>(null);

  // Drops arrive outside React's rendering: they read the latest values from here.
  const busyRef = useRef(false);
  const setBusy = useCallback((value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  }, []);

  // Drawn now, the page covers the window's first frame, which can go.
  useEffect(removeFirstScreenOutline, []);
  const { snapshot, reload, patchSnapshot } = useLibrarySnapshot(desktop, setError);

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

  const { pickImport, dragging } = useImports({ desktop, selectedCollection, busyRef, setBusy, setError, setSuccess, withAgreement, showSummary });

  const { bulkDialog, setBulkDialog, collect, deleteTargets } = useBulkActions(targets, { setBusy, setError, setSuccess, reload, withAgreement, clearSelectionAndOpenItem });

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
        <LibraryMessages desktop={desktop} error={error} success={success} onError={setError} onSuccess={setSuccess} />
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
      <BulkDialogs
        bulkDialog={bulkDialog}
        setBulkDialog={setBulkDialog}
        targets={targets}
        items={items ?? []}
        collections={snapshot?.collections ?? []}
        preset={selectedCollection}
        busy={busy}
        isBusy={() => busyRef.current}
        error={error}
        collect={collect}
        deleteTargets={deleteTargets}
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
