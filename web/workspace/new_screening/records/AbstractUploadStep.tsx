// "Upload your abstracts": citation files parsed by the service into one record set, with the
// skipped records, duplicate removal and, in the desktop, the Library and window drops.
import { ActionIcon, Button, Loader, Text, Tooltip } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';

import { ApiError, errorMessage } from '../../../shell/kit/api/client';
import { discardDeduplication, getDeduplication, parseDocument, startDeduplication } from './records-calls';
import { isDesktop, onFileDrop } from '../../../shell/kit/desktop/bridge';
import { LineIcon } from '../../../shell/kit/components/LineIcon';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { prefersReducedMotion } from '../../../shell/kit/theme/motion';
import { DedupeRunner, type DedupeStatus } from './dedupe';
import { readDesktopDrop } from './desktop-drop';
import { LibraryPickerDialog } from '../../../shell/kit/upload/LibraryPickerDialog';
import { librarySource, MAX_LIBRARY_REFERENCES } from './library-source';
import { alreadyAdded, CITATION_ACCEPT, CITATION_MAX_BYTES, rejectionMessage, screenCitationFiles, type Rejection } from './lines';
import { formatMegabytes } from '../../../shell/kit/format/display-format';
import {
  emptyUploadState,
  libraryItemIds,
  mergeSources,
  removedRowIndices,
  removeSource,
  type AbstractUploadState,
  type ParsedSource,
  type RecordRow,
  type SkippedRecord,
} from './record-set';
import { RecordsTable } from './RecordsTable';
import { useRecordsToFix } from './RecordsToFixOffer';
import { useAnimatedCount } from './use-animated-count';
import { exportSkippedRecords } from './skipped-export';
import { SkippedRecordsPanel } from './SkippedRecordsPanel';
import './records.css';

export const PREVIEW_COLUMNS = ['title', 'abstract', 'doi', 'pmid', 'author', 'year', 'journal', 'volume', 'issue', 'pages'] as const;
const REMOVE_MS = 900;

export interface AbstractUploadStepProps {
  uploadState: AbstractUploadState;
  onUploadChange: Dispatch<SetStateAction<AbstractUploadState>>;
  /** Library references to preselect; the Library dialog opens at once when given. */
  initialVaultIds?: readonly string[];
  onInitialVaultConsumed?: () => void;
  /** False while another step of the flow is shown (true). */
  active?: boolean;
  /** Rerun mode: only the saved papers are shown (false). */
  locked?: boolean;
  lockedTotal?: number;
  onLockedAttempt?: () => void;
  /** The task's patient-data answer; the skipped-records file is then confirmed and named neutrally. */
  containsPhi?: boolean;
}

interface ParseAnswer {
  rows?: RecordRow[];
  message?: string;
  num_rows_dropped?: number;
  dropped_rows?: SkippedRecord[];
}

export function AbstractUploadStep({
  uploadState,
  onUploadChange,
  initialVaultIds,
  onInitialVaultConsumed,
  active = true,
  locked = false,
  lockedTotal,
  onLockedAttempt,
  containsPhi = false,
}: AbstractUploadStepProps) {
  const { getAccessToken } = useSession();
  const [lines, setLines] = useState<string[]>([]);
  const [parsing, setParsing] = useState(false);
  const [deduplicating, setDeduplicating] = useState(false);
  const [libraryOpen, setLibraryOpen] = useState(() => (initialVaultIds?.length ?? 0) > 0);
  const [showSkipped, setShowSkipped] = useState(false);
  const [removing, setRemoving] = useState<Set<number>>(new Set());
  const [exporting, setExporting] = useState(false);
  const [dragLook, setDragLook] = useState<'' | 'over' | 'bad' | 'native'>('');
  const inputRef = useRef<HTMLInputElement>(null);
  const latest = useRef(uploadState);
  latest.current = uploadState;
  const fix = useRecordsToFix(onUploadChange);

  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const runner = useMemo(
    () =>
      new DedupeRunner({
        start: async (rows) => (await startDeduplication(await tokenRef.current(), rows)) as { id: string },
        status: async (id) => (await getDeduplication(await tokenRef.current(), id)) as DedupeStatus,
        discard: (id) => {
          void tokenRef
            .current()
            .then((token) => discardDeduplication(token, id))
            .catch(() => {});
        },
      }),
    [],
  );

  // Leaving the step, hiding the page or another step showing abandons the job.
  useEffect(() => {
    const hide = () => runner.cancel();
    window.addEventListener('pagehide', hide);
    return () => {
      window.removeEventListener('pagehide', hide);
      runner.cancel();
    };
  }, [runner]);
  useEffect(() => {
    if (!active) runner.cancel();
  }, [active, runner]);
  useEffect(() => {
    if (!deduplicating) return;
    const ask = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [deduplicating]);

  const addFiles = useCallback(
    async (accepted: File[], rejections: Rejection[]) => {
      if (locked) {
        onLockedAttempt?.();
        return;
      }
      if (latest.current.dedupeRun) return;
      const out = rejections.map((r) => rejectionMessage(r));
      const names = new Set(latest.current.sources.map((s) => s.name));
      const files: File[] = [];
      for (const file of accepted) {
        if (names.has(file.name)) out.push(alreadyAdded(file.name));
        else {
          names.add(file.name);
          files.push(file);
        }
      }
      if (files.length === 0) {
        setLines(out);
        return;
      }
      runner.cancel();
      setLines([]);
      setParsing(true);
      const parsed: ParsedSource[] = [];
      try {
        const token = await getAccessToken();
        for (const file of files) {
          try {
            const answer = (await parseDocument(token, file, file.name)) as ParseAnswer;
            const rows = Array.isArray(answer.rows) ? answer.rows : [];
            const dropped = (Array.isArray(answer.dropped_rows) ? answer.dropped_rows : []).map((r) => ({ ...r, source_file: file.name }));
            const count = answer.num_rows_dropped ?? dropped.length;
            if (rows.length === 0) {
              if (!dropped.some((r) => r.reason === 'missing_title' || r.reason === 'missing_abstract')) {
                out.push(`${file.name}: ${answer.message ?? ''}`);
                continue;
              }
              out.push(`${file.name}: no record has both a title and an abstract. All ${count} are listed as skipped.`);
            }
            parsed.push({ source: { name: file.name, rows: rows.length, dropped: count }, rows, skipped: dropped });
          } catch (error) {
            out.push(`${file.name}: ${error instanceof ApiError ? errorMessage(error) : 'Failed to parse the file.'}`);
          }
        }
      } catch {
        out.push('Failed to parse the files.');
      }
      setParsing(false);
      setLines(out);
      if (parsed.length === 0) return;
      const next = mergeSources(latest.current, parsed);
      latest.current = next;
      onUploadChange(next);
      void fix.offer(
        parsed.flatMap((p) => p.skipped),
        next,
      );
    },
    [locked, onLockedAttempt, runner, getAccessToken, onUploadChange, fix],
  );

  // Files dropped on the desktop window itself.
  const dropGate = useRef({ acting: false, addFiles });
  dropGate.current = { acting: active && !locked && !parsing && !libraryOpen && !fix.busy, addFiles };
  useEffect(() => {
    if (!isDesktop()) return;
    let gone = false;
    let stop: (() => Promise<void>) | null = null;
    void onFileDrop({
      onEnter: () => dropGate.current.acting && setDragLook('native'),
      onOver: () => dropGate.current.acting && setDragLook('native'),
      onLeave: () => setDragLook(''),
      onDrop: ({ paths }) => {
        setDragLook('');
        if (!dropGate.current.acting) return;
        void readDesktopDrop(paths).then(({ files, rejections }) => {
          if (!gone) void dropGate.current.addFiles(files, rejections);
        });
      },
    }).then(
      (s) => {
        if (gone) void s();
        else stop = s;
      },
      () => {},
    );
    return () => {
      gone = true;
      void stop?.();
    };
  }, []);

  const pick = (files: FileList | null) => {
    if (!files) return;
    const { accepted, rejections } = screenCitationFiles([...files]);
    void addFiles(accepted, rejections);
  };

  const removeDuplicates = async () => {
    setLines([]);
    setDeduplicating(true);
    const before = latest.current.rows;
    const outcome = await runner.run(before, async (after) => {
      const gone = removedRowIndices(before, after);
      if (prefersReducedMotion() || gone.size === 0 || gone.size !== before.length - after.length) return;
      setRemoving(gone);
      await new Promise((resolve) => setTimeout(resolve, REMOVE_MS));
      setRemoving(new Set());
    });
    if (outcome.kind === 'complete') {
      const next = { ...latest.current, rows: outcome.rows, numDuplicatesRemoved: outcome.removed, dedupeRun: true };
      latest.current = next;
      onUploadChange(next);
    } else if (outcome.kind === 'failed') setLines([outcome.message]);
    if (outcome.kind !== 'abandoned' || !runner.running) setDeduplicating(false);
  };

  const state = uploadState;
  const shownCount = useAnimatedCount(state.rows.length, prefersReducedMotion());
  const dedupeDone = state.dedupeRun;
  const skippedCount = state.numRowsDropped;
  const dropText = dedupeDone ? 'Duplicates removed. Remove all files to start again.' : state.fileName || 'Drag files here or click to select';
  const disabledDrop = dedupeDone;
  // The light and the band show the job is working; they give way to the rows being struck out.
  const scanning = deduplicating && removing.size === 0;
  const dupLabel = deduplicating ? 'Checking for duplicates…' : dedupeDone ? (state.numDuplicatesRemoved > 0 ? 'Duplicates removed' : 'No duplicates found') : 'Remove duplicates';

  return (
    <div className="abstract-step">
      <h2 className="abstract-step__heading">Upload your abstracts</h2>
      <Text size="sm" c="dimmed">
        {locked
          ? 'These are the papers already saved on this job. A rerun screens this set only. No new files.'
          : 'RIS or NBIB give the best results. Exports from Zotero, Mendeley, EndNote, PubMed and Web of Science all work.'}
      </Text>
      {isDesktop() && !locked ? (
        <Button variant="default" size="xs" className="abstract-step__library" disabled={parsing || deduplicating || dedupeDone} onClick={() => setLibraryOpen(true)}>
          Upload from library
        </Button>
      ) : null}
      {fix.dialog}
      <div
        className={`citation-drop${dragLook ? ` citation-drop--${dragLook}` : ''}${parsing ? ' citation-drop--parsing' : ''}${disabledDrop ? ' citation-drop--disabled' : ''}`}
        role="button"
        tabIndex={disabledDrop ? -1 : 0}
        aria-disabled={disabledDrop}
        data-testid="citation-drop"
        onClick={() => {
          if (locked) onLockedAttempt?.();
          else if (!disabledDrop && !parsing) inputRef.current?.click();
        }}
        onKeyDown={(e) => {
          if ((e.key === 'Enter' || e.key === ' ') && !disabledDrop && !locked) inputRef.current?.click();
        }}
        onDragOver={(e) => {
          e.preventDefault();
          setDragLook(disabledDrop ? 'bad' : 'over');
        }}
        onDragLeave={() => setDragLook('')}
        onDrop={(e) => {
          e.preventDefault();
          setDragLook('');
          if (locked) {
            onLockedAttempt?.();
            return;
          }
          if (disabledDrop || parsing) return;
          const { accepted, rejections } = screenCitationFiles([...e.dataTransfer.files]);
          void addFiles(accepted, rejections);
        }}
      >
        <span className="citation-drop__icon">
          <LineIcon size={28} d={['M12 16V4', 'M7 9l5-5 5 5', 'M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3']} />
        </span>
        <span className="citation-drop__main">{dropText}</span>
        <span className="citation-drop__small">
          CSV, RIS, BibTeX, NBIB, CSL-JSON, EndNote XML, Zotero RDF · any number of files, up to {formatMegabytes(CITATION_MAX_BYTES)} each
        </span>
        {parsing ? <Loader size="sm" aria-label="Reading files" /> : null}
        <input
          ref={inputRef}
          type="file"
          multiple
          hidden
          data-testid="citation-input"
          accept={Object.entries(CITATION_ACCEPT)
            .flatMap(([type, ext]) => [type, ...ext])
            .join(',')}
          onChange={(e) => {
            pick(e.currentTarget.files);
            e.currentTarget.value = '';
          }}
        />
      </div>
      {!locked && state.sources.length > 0 ? (
        <ul className="source-list">
          {state.sources.map((source, index) => (
            <li key={`${source.name}-${index}`} className="source-list__row">
              <span className="source-list__icon">
                <LineIcon d={['M7 3h7l4 4v14H7z', 'M14 3v4h4', 'M10 12h5', 'M10 16h5']} />
              </span>
              <span className="source-list__name" title={source.name}>
                {source.name}
              </span>
              <span className="source-list__count">
                {source.rows.toLocaleString('en-GB')} records{source.dropped > 0 ? ` · ${source.dropped.toLocaleString('en-GB')} skipped` : ''}
              </span>
              {!dedupeDone ? (
                <ActionIcon
                  variant="subtle"
                  aria-label={`Remove ${source.name}`}
                  disabled={parsing || deduplicating}
                  onClick={() => {
                    runner.cancel();
                    setDeduplicating(false);
                    setLines([]);
                    const next = removeSource(latest.current, index);
                    latest.current = next;
                    onUploadChange(next);
                  }}
                >
                  ×
                </ActionIcon>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
      {lines.length > 0 ? (
        <div className="abstract-step__lines" role="alert">
          {lines.map((line, i) => (
            <div key={i}>{line}</div>
          ))}
        </div>
      ) : null}
      {state.rows.length > 0 || skippedCount > 0 ? (
        <div className={`results-bar${scanning ? ' results-bar--busy' : ''}`} aria-busy={deduplicating}>
          <span className="results-bar__count" data-testid="records-ready">
            {state.rows.length === 0 && !locked ? 'No usable records' : `${shownCount.toLocaleString('en-GB')} ${locked ? 'saved papers' : 'records ready'}`}
          </span>
          {locked && lockedTotal !== undefined && lockedTotal > state.rows.length ? (
            <span>
              Showing {state.rows.length.toLocaleString('en-GB')} of {lockedTotal.toLocaleString('en-GB')}
            </span>
          ) : null}
          {skippedCount > 0 ? (
            !locked && state.skippedRecords.length > 0 ? (
              <button type="button" className="results-bar__toggle" aria-expanded={showSkipped} onClick={() => setShowSkipped((s) => !s)}>
                {skippedCount.toLocaleString('en-GB')} skipped · no title or abstract {showSkipped ? '▴' : '▾'}
              </button>
            ) : (
              <span>{skippedCount.toLocaleString('en-GB')} skipped · no title or abstract</span>
            )
          ) : null}
          {state.numDuplicatesRemoved > 0 ? (
            <span className="results-bar__removed" data-testid="duplicates-removed">
              {state.numDuplicatesRemoved.toLocaleString('en-GB')} duplicate{state.numDuplicatesRemoved === 1 ? '' : 's'} removed
            </span>
          ) : null}
          {!locked ? (
            <span className="results-bar__actions">
              <Tooltip label="Finds records describing the same paper and keeps one copy.">
                <Button size="xs" variant="light" loading={deduplicating} disabled={parsing || dedupeDone || state.rows.length === 0} onClick={() => void removeDuplicates()}>
                  {dedupeDone ? `✓ ${dupLabel}` : dupLabel}
                </Button>
              </Tooltip>
              <Tooltip label="Remove all files">
                <ActionIcon
                  variant="subtle"
                  aria-label="Remove all files"
                  disabled={parsing}
                  onClick={() => {
                    runner.cancel();
                    setDeduplicating(false);
                    setLines([]);
                    latest.current = { ...emptyUploadState };
                    onUploadChange({ ...emptyUploadState });
                  }}
                >
                  <LineIcon d={['M4 7h16', 'M9 7V4h6v3', 'M6 7l1 13h10l1-13', 'M10 11v6', 'M14 11v6']} />
                </ActionIcon>
              </Tooltip>
            </span>
          ) : null}
        </div>
      ) : null}
      {showSkipped && !locked && state.skippedRecords.length > 0 ? (
        <SkippedRecordsPanel
          records={state.skippedRecords}
          exporting={exporting}
          onExport={() => {
            setExporting(true);
            void exportSkippedRecords(state.skippedRecords, containsPhi).finally(() => setExporting(false));
          }}
        />
      ) : null}
      <div className={`records-preview${scanning ? ' records-preview--scanning' : ''}`} data-testid="records-preview">
        <RecordsTable rows={state.rows} columns={PREVIEW_COLUMNS} rowClassName={(_, index) => (removing.has(index) ? 'data-table__row--removing' : undefined)} />
      </div>
      {!locked ? (
        <div className="example-files">
          <span>Example files</span>
          {['example.csv', 'example.ris', 'example.bib'].map((name) => (
            <a key={name} href={`/example_files/${name}`} download>
              ⤓ {name}
            </a>
          ))}
        </div>
      ) : null}
      {libraryOpen && isDesktop() ? (
        <LibraryPickerDialog
          kind="abstract"
          maxItems={MAX_LIBRARY_REFERENCES}
          excludedIds={libraryItemIds(state)}
          initialIds={initialVaultIds ?? []}
          onClose={() => {
            setLibraryOpen(false);
            onInitialVaultConsumed?.();
          }}
          onSelect={(items, skipped, collectionName) => {
            const outcome = librarySource(latest.current, items, skipped, collectionName);
            if (!outcome.ok) throw outcome.error;
            runner.cancel();
            setDeduplicating(false);
            setLines([]);
            latest.current = outcome.value;
            onUploadChange(outcome.value);
          }}
        />
      ) : null}
    </div>
  );
}
