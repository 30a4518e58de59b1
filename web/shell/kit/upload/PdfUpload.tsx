// Taking PDFs for processing: drops of PDFs and ZIPs, or Library PDFs in the desktop, checked in
// the browser and sent straight to storage through pre-signed links.
import { ActionIcon, Button, Loader, Text } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';

import { isDesktop } from '../desktop/bridge';
import { bus } from '../events/event-dispatcher';
import { countPdfPages } from '../pdf';
import { LineIcon } from '../components/LineIcon';
import { useSession } from '../session/SessionProvider';
import { vaultList, vaultPdfFile, vaultUploadPdf } from '../desktop/vault';
import { LibraryPickerDialog } from './LibraryPickerDialog';
import type { LibraryItem } from './library-pick';
import { formatMegabytes } from '../format/display-format';
import { PDF_MAX_BYTES } from './archive';
import {
  collectDrop,
  costText,
  countPagesPooled,
  dropSummary,
  fitDrop,
  FULL_TEXT_PROFILE,
  isPdfName,
  isZipName,
  newEntry,
  runPool,
  SHORT_NAME_MESSAGE,
  shortNameTitle,
  uploadEntries,
  uploadTotals,
  type PageCounter,
  type UploadEntry,
  type UploadProfile,
  type UploadState,
  type UploadDeps,
  type UploadUpdate,
} from './upload-model';
import './pdf-upload.css';

/** Documents other than PDFs that a caller takes through its own upload (text files, say). */
export interface ExtraDocumentChannel {
  accepts: (fileName: string) => boolean;
  maxBytes: number;
  /** The accepted kinds, as the texts name them ("XML or TXT"). */
  caption: string;
  /** Moves each entry through the upload statuses with the update function. */
  upload: (entries: UploadEntry[], update: UploadUpdate) => void | Promise<void>;
  /** File name endings offered by the file picker, with their dot. */
  extensions?: readonly string[];
}

export interface PdfUploadProps {
  state: UploadState;
  /** Receives a change of the latest state. */
  onChange: UploadUpdate;
  /** Limits and texts (full-text screening). */
  profile?: UploadProfile;
  /** Sent with slot requests when known. */
  containsPhi?: boolean;
  /** Library item ids to start from (desktop). */
  initialVaultIds?: readonly string[];
  locked?: boolean;
  savedCount?: number;
  onLockedAttempt?: () => void;
  compact?: boolean;
  /** Credit figures shown (true). */
  showCredits?: boolean;
  /** The page counter (pdf.js); replaceable in tests. */
  countPages?: PageCounter;
  /** Other documents the caller accepts beside PDFs and archives. */
  extra?: ExtraDocumentChannel;
  /** The slot and confirmation calls of another feature's uploads (full-text ones otherwise). */
  uploadCalls?: Pick<UploadDeps, 'requestSlots' | 'confirm'>;
}

const notify = (type: 'success' | 'info' | 'error', title: string, message: string) => bus().emit('notification', { type, title, message });

export function PdfUpload({
  state,
  onChange,
  profile = FULL_TEXT_PROFILE,
  containsPhi,
  initialVaultIds,
  locked = false,
  savedCount = 0,
  onLockedAttempt,
  compact = false,
  showCredits = true,
  countPages = countPdfPages,
  extra,
  uploadCalls,
}: PdfUploadProps) {
  const { getAccessToken } = useSession();
  const [reading, setReading] = useState(false);
  const [picker, setPicker] = useState<readonly string[] | null>(null);
  const [hover, setHover] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const latest = useRef(state);
  latest.current = state;
  const full = state.docs.length >= profile.maxFiles;

  const start = useCallback(
    (entries: UploadEntry[]) => {
      if (entries.length === 0) return;
      const verdicts = countPagesPooled(entries, countPages, onChange);
      void uploadEntries(entries, verdicts, onChange, {
        token: () => getAccessToken(),
        containsPhi,
        sendFromLibrary: (id, url) => vaultUploadPdf(id, url),
        ...uploadCalls,
      });
    },
    [countPages, onChange, getAccessToken, containsPhi, uploadCalls],
  );

  const addPdfs = useCallback(
    (files: Array<{ file: File; vaultItemId?: string }>, summaryOf: (notAdded: number) => string, alsoAdded = 0) => {
      const { take, notAdded } = fitDrop(
        files.map((f) => f.file),
        latest.current.docs.length,
        profile.maxFiles,
      );
      const entries = take.map((file, i) => newEntry(file, files[i]!.vaultItemId));
      if (entries.length > 0) onChange((s) => ({ docs: [...s.docs, ...entries] }));
      const summary = summaryOf(notAdded);
      const added = entries.length + alsoAdded > 0;
      if (summary) notify(added ? 'info' : 'error', added ? 'Some files were skipped' : 'Nothing to add', summary);
      start(entries);
    },
    [onChange, profile.maxFiles, start],
  );

  const startExtra = useCallback(
    (entries: UploadEntry[]) => {
      if (entries.length > 0 && extra) void extra.upload(entries, onChange);
    },
    [extra, onChange],
  );

  const takeDrop = async (files: File[], folders: number) => {
    if (locked) {
      onLockedAttempt?.();
      return;
    }
    const isExtra = (f: File) => extra !== undefined && !isPdfName(f.name) && !isZipName(f.name) && extra.accepts(f.name);
    const extraFiles = files.filter(isExtra);
    setReading(true);
    try {
      const drop = await collectDrop(files.filter((f) => !isExtra(f)));
      if (drop.shortNames > 0) notify('error', shortNameTitle(drop.shortNames), SHORT_NAME_MESSAGE);
      if (folders > 0)
        notify(
          'info',
          folders === 1 ? 'Folder skipped' : 'Folders skipped',
          "Browsers can't read folders reliably. Select the PDFs inside and drag those in, or drop a .zip instead.",
        );
      // PDFs take the room first; documents of the extra channel get what is left.
      const pdfRoom = Math.max(0, profile.maxFiles - latest.current.docs.length);
      const fitting = extraFiles.filter((f) => f.size <= (extra?.maxBytes ?? 0));
      const extraTaken = fitting.slice(0, Math.max(0, pdfRoom - drop.pdfs.length));
      const extraSkipped = extraFiles.length - extraTaken.length;
      const extraEntries = extraTaken.map((file) => newEntry(file));
      addPdfs(
        drop.pdfs.map((file) => ({ file })),
        (notAdded) => dropSummary(drop, notAdded, profile.maxFiles, extra ? 'file' : 'PDF', extraSkipped, extra?.caption ?? ''),
        extraEntries.length,
      );
      if (extraEntries.length > 0) {
        onChange((s) => ({ docs: [...s.docs, ...extraEntries] }));
        startExtra(extraEntries);
      }
    } finally {
      setReading(false);
    }
  };

  const isExtraEntry = (entry: UploadEntry) => extra !== undefined && !isPdfName(entry.fileName) && extra.accepts(entry.fileName);

  const retry = (entry: UploadEntry) => {
    const reset: UploadEntry = { ...entry, status: 'pending', error: undefined, documentId: null };
    delete reset.pages;
    onChange((s) => ({ docs: s.docs.map((d) => (d.localId === entry.localId ? reset : d)) }));
    if (isExtraEntry(entry)) startExtra([reset]);
    else start([reset]);
  };

  const fromLibrary = async (items: LibraryItem[]) => {
    const listed = new Set(latest.current.docs.map((d) => d.vaultItemId).filter(Boolean));
    const seen = new Set<string>();
    const chosen = items.filter((i) => !listed.has(i.id) && !seen.has(i.id) && (seen.add(i.id), true));
    const room = profile.maxFiles - latest.current.docs.length;
    if (chosen.length > room) throw `Select at most ${room} more PDFs.`;
    if (chosen.some((i) => i.filename === '' || i.size > PDF_MAX_BYTES)) throw 'Select references with an attached PDF of 25 MB or less.';
    const read: Array<{ file: File; vaultItemId: string }> = [];
    const failures: string[] = [];
    setReading(true);
    try {
      await runPool(chosen, async (item) => {
        try {
          read.push({ file: await vaultPdfFile(item), vaultItemId: item.id });
        } catch (e) {
          failures.push(`${item.title}: ${typeof e === 'string' ? e : e instanceof Error ? e.message : 'Could not read the PDF.'}`);
        }
      });
    } finally {
      setReading(false);
    }
    if (failures.length > 0) throw failures.join('\n');
    const order = new Map(chosen.map((c, i) => [c.id, i]));
    read.sort((a, b) => order.get(a.vaultItemId)! - order.get(b.vaultItemId)!);
    addPdfs(read, (notAdded) => (notAdded > 0 ? `Reached the ${profile.maxFiles.toLocaleString('en-GB')} PDF limit · ${notAdded} not added` : ''));
  };

  // Started from Library items: look them up once and open the picker with them chosen.
  const startedFrom = useRef(false);
  useEffect(() => {
    if (startedFrom.current || locked || !initialVaultIds || initialVaultIds.length === 0 || !isDesktop()) return;
    startedFrom.current = true;
    const listed = new Set(latest.current.docs.map((d) => d.vaultItemId));
    const wanted = initialVaultIds.filter((id) => !listed.has(id));
    if (wanted.length === 0) return;
    vaultList().then(
      (snapshot) => {
        const byId = new Map(snapshot.items.map((i) => [i.id, i]));
        if (wanted.some((id) => !byId.has(id))) {
          notify('error', 'Could not add a library PDF', 'Error: A selected paper is missing from the library.');
          return;
        }
        setPicker(wanted.filter((id) => byId.get(id)!.filename !== '' && byId.get(id)!.size <= PDF_MAX_BYTES));
      },
      (e: unknown) => notify('error', 'Could not add a library PDF', `Error: ${typeof e === 'string' ? e : e instanceof Error ? e.message : ''}`),
    );
  }, [initialVaultIds, locked]);

  const busy = state.docs.some((d) => d.status === 'pending' || d.status === 'uploading');
  useEffect(() => {
    if (!busy) return;
    const ask = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [busy]);

  const totals = uploadTotals(state.docs, profile);
  const overLimit = !locked && totals.pages > profile.maxPages;
  const disabled = !locked && (reading || full);
  const zoneText = full
    ? `You've reached the ${profile.maxFiles.toLocaleString('en-GB')} PDF limit`
    : reading
      ? 'Reading your files…'
      : extra
        ? `Drag PDF, ${extra.caption} or .zip here, or click to select`
        : 'Drag PDFs or a .zip here, or click to select';
  const small = `${extra ? `PDF, ${extra.caption} or .zip` : 'PDF or .zip'} · up to ${profile.maxFiles.toLocaleString('en-GB')} files, ${formatMegabytes(PDF_MAX_BYTES)} each${
    compact ? (showCredits ? ` · ${profile.creditsPerPage} credits per page` : '') : ' · for a whole folder, select the PDFs inside or drop a .zip'
  }`;

  return (
    <div className="pdf-upload">
      {!compact ? (
        <>
          <h2 className="pdf-upload__heading">Upload your PDFs</h2>
          <Text size="sm" c="dimmed">
            {locked
              ? 'These are the PDFs already saved on this job. A rerun screens this set only. No new files.'
              : `Drag and drop the papers you want ${profile.verb}.${showCredits ? ` ${profile.creditsPerPage} credits per page.` : ''}`}
          </Text>
        </>
      ) : null}
      {isDesktop() && !locked ? (
        <Button variant="default" size="xs" className="pdf-upload__library" disabled={reading || full} onClick={() => setPicker([])}>
          Upload from library
        </Button>
      ) : null}
      <div
        className={`pdf-drop${hover ? ' pdf-drop--over' : ''}${disabled ? ' pdf-drop--disabled' : ''}`}
        role="button"
        tabIndex={disabled ? -1 : 0}
        aria-disabled={disabled}
        data-testid="pdf-drop"
        onClick={() => {
          if (locked) onLockedAttempt?.();
          else if (!disabled) inputRef.current?.click();
        }}
        onDragOver={(e) => {
          e.preventDefault();
          setHover(true);
        }}
        onDragLeave={() => setHover(false)}
        onDrop={(e) => {
          e.preventDefault();
          setHover(false);
          if (disabled) return;
          let folders = 0;
          const files: File[] = [];
          const items = [...e.dataTransfer.items];
          items.forEach((item, i) => {
            const entry = item.webkitGetAsEntry?.();
            if (entry?.isDirectory) folders += 1;
            else {
              const file = e.dataTransfer.files[i];
              if (file && (isPdfName(file.name) || isZipName(file.name) || extra?.accepts(file.name))) files.push(file);
            }
          });
          if (items.length === 0) files.push(...[...e.dataTransfer.files].filter((f) => isPdfName(f.name) || isZipName(f.name) || extra?.accepts(f.name)));
          void takeDrop(files, folders);
        }}
      >
        {reading ? (
          <Loader size="sm" aria-label="Reading files" />
        ) : (
          <span className="pdf-drop__icon">
            <LineIcon size={28} d={['M12 16V4', 'M7 9l5-5 5 5', 'M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3']} />
          </span>
        )}
        <span className="pdf-drop__main">{zoneText}</span>
        <span className="pdf-drop__small">{small}</span>
        <input
          ref={inputRef}
          type="file"
          multiple
          hidden
          accept={`.pdf,.zip,application/pdf,application/zip${extra?.extensions ? `,${extra.extensions.join(',')}` : ''}`}
          data-testid="pdf-input"
          onChange={(e) => {
            const files = [...(e.currentTarget.files ?? [])];
            e.currentTarget.value = '';
            void takeDrop(files, 0);
          }}
        />
      </div>
      {state.docs.length > 0 ? (
        <div className={`pdf-totals${overLimit ? ' pdf-totals--over' : ''}`} data-testid="pdf-totals">
          {overLimit ? (
            <span>
              {totals.pages.toLocaleString('en-GB')} pages, over the {profile.maxPages.toLocaleString('en-GB')}-page limit
              {profile.verb === 'extracted' ? ' for one extraction' : ''}. Remove some PDFs.
            </span>
          ) : (
            <>
              <span className="pdf-totals__ready">
                {locked ? `${savedCount.toLocaleString('en-GB')} saved PDFs` : `${totals.ready.toLocaleString('en-GB')} of ${totals.all.toLocaleString('en-GB')} ready`}
              </span>
              {totals.pages > 0 ? <span>{totals.pages.toLocaleString('en-GB')} pages</span> : null}
              {locked && state.docs.length < savedCount ? (
                <span>
                  Showing {state.docs.length.toLocaleString('en-GB')} of {savedCount.toLocaleString('en-GB')}
                </span>
              ) : null}
              {totals.busy > 0 ? <span>{totals.busy} uploading…</span> : null}
              {totals.failed > 0 ? <span className="pdf-totals__failed">{totals.failed} failed</span> : null}
              {showCredits && !locked ? (
                <span className="pdf-totals__cost" data-testid="pdf-cost">
                  {totals.counting ? (
                    <>
                      <Loader size={12} /> counting pages… {costText(totals)}
                    </>
                  ) : (
                    costText(totals)
                  )}
                </span>
              ) : null}
            </>
          )}
        </div>
      ) : null}
      {state.docs.length > 0 ? (
        <ul className="pdf-list">
          {state.docs.map((d) => (
            <li key={d.localId} className={`pdf-row pdf-row--${d.status}`} data-testid="pdf-row">
              <span className="pdf-row__mark" aria-label={d.status}>
                {d.status === 'pending' || d.status === 'uploading' ? <Loader size={14} color={d.status === 'pending' ? 'gray' : 'blue'} /> : d.status === 'uploaded' ? '✓' : '✕'}
              </span>
              <span className="pdf-row__icon">
                {isExtraEntry(d) ? (
                  <LineIcon size={16} d={['M6 3h8l4 4v14H6z', 'M14 3v4h4', 'M9 11h6', 'M9 14h6', 'M9 17h4']} />
                ) : (
                  <LineIcon size={16} d={['M7 3h7l4 4v14H7z', 'M14 3v4h4', 'M10 12h5', 'M10 16h5']} />
                )}
              </span>
              <span className="pdf-row__name" title={d.fileName}>
                {d.fileName}
              </span>
              <span className="pdf-row__meta">
                {d.pages === undefined && (d.status === 'pending' || d.status === 'uploading') ? (
                  <>
                    {' '}
                    counting… <Loader size={10} />
                  </>
                ) : typeof d.pages === 'number' ? (
                  `${d.pages} pages · ${formatMegabytes(d.sizeBytes)}`
                ) : (
                  formatMegabytes(d.sizeBytes)
                )}
              </span>
              {d.status === 'error' ? (
                <span className="pdf-row__error" title={d.error}>
                  {d.error}
                </span>
              ) : null}
              {d.status === 'error' && !locked ? (
                <Button size="compact-xs" variant="subtle" onClick={() => retry(d)}>
                  Retry
                </Button>
              ) : null}
              {!locked ? (
                <ActionIcon
                  variant="subtle"
                  size="sm"
                  aria-label={`Remove ${d.fileName}`}
                  onClick={() => onChange((s) => ({ docs: s.docs.filter((x) => x.localId !== d.localId) }))}
                >
                  ×
                </ActionIcon>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
      {picker !== null ? (
        <LibraryPickerDialog
          kind="pdf"
          maxItems={profile.maxFiles - state.docs.length}
          maxPdfBytes={PDF_MAX_BYTES}
          excludedIds={state.docs.map((d) => d.vaultItemId).filter((id): id is string => Boolean(id))}
          initialIds={picker}
          onClose={() => setPicker(null)}
          onSelect={(items) => fromLibrary(items)}
        />
      ) : null}
    </div>
  );
}
