// "Add files": drop the full texts obtained for a monitor's papers; each uploaded file is matched
// to its paper by the service, the user confirms or corrects the match (or adds the file as a new
// paper), and the files are read with that week's papers.
import { Anchor, Button, Loader, Select, TextInput } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { notifyError, notifySuccess } from '../../../../shell/kit/notices/notify';
import { useSession } from '../../../../shell/kit/session/SessionProvider';
import { settings } from '../../../../shell/kit/settings';
import { PdfUpload } from '../../../../shell/kit/upload/PdfUpload';
import type { UploadState, UploadUpdate } from '../../../../shell/kit/upload/upload-model';
import { useShowCredits } from '../../../../workspace';
import { addRetrievalItem, attachItemPdf, matchRetrievalDocuments } from '../../pv-model';
import { checkPricing } from '../../pv-intake';
import { PV_UPLOAD_CALLS, pvDocumentChannel } from '../../PvSetupWizard';
import type { RetrievalItem } from '../retrieval-model';
import {
  addButtonLabel,
  addedToast,
  addReadyFiles,
  draftTitle,
  duplicateNote,
  initialPicks,
  isSameFile,
  matchText,
  parseMatches,
  pickerLocked,
  pickerOptions,
  readyFiles,
  uploadKey,
  uploadRunning,
  type Drafts,
  type FileErrors,
  type FileMatch,
  type Picks,
} from './files-model';
import './files.css';

export interface AddPaperFilesProps {
  monitorId: string;
  items: readonly RetrievalItem[];
  /** The "Add files" toggle. */
  toggled: boolean;
  /** Files were added: the card reloads its list and tells the page. */
  onFinished: () => void;
}

const CAPTION = 'XML or TXT';

export function AddPaperFiles({ monitorId, items, toggled, onFinished }: AddPaperFilesProps) {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const [upload, setUpload] = useState<UploadState>({ docs: [] });
  const [matches, setMatches] = useState<FileMatch[]>([]);
  const [picks, setPicks] = useState<Picks>({});
  const [drafts, setDrafts] = useState<Drafts>({});
  const [errors, setErrors] = useState<FileErrors>({});
  const [matching, setMatching] = useState(false);
  const [adding, setAdding] = useState(false);
  const lastKey = useRef('');
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;

  const running = uploadRunning(upload.docs);
  const open = toggled || matches.length > 0 || running;
  // Answers that come back after the panel closed (or the monitor changed) are dropped.
  const generation = useRef(0);
  useEffect(() => {
    generation.current += 1;
  }, [open, monitorId]);
  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  const updateUpload: UploadUpdate = useCallback((change) => setUpload(change), []);
  const channel = useMemo(() => ({ ...pvDocumentChannel(() => tokenRef.current(), undefined), caption: CAPTION }), []);

  const key = uploadKey(upload.docs);
  useEffect(() => {
    if (!open || running || key === '' || key === lastKey.current) return;
    lastKey.current = key;
    const mine = generation.current;
    setMatching(true);
    void (async () => {
      try {
        const answer = parseMatches(await matchRetrievalDocuments(await tokenRef.current(), monitorId, key.split(',')));
        if (mine !== generation.current) return;
        setMatches(answer);
        setPicks(initialPicks(answer));
        setDrafts({});
        setErrors({});
      } catch (error) {
        if (mine === generation.current) notifyError('Monitors', error, 'We could not match those files.');
      } finally {
        if (mine === generation.current) setMatching(false);
      }
    })();
  }, [open, running, key, monitorId]);

  const ready = readyFiles(matches, picks, drafts);

  const pick = (doc: string, item: string | null) => {
    setPicks((p) => ({ ...p, [doc]: item }));
    setErrors(({ [doc]: _gone, ...rest }) => rest);
  };
  const toNewPaper = (match: FileMatch) => {
    setPicks((p) => ({ ...p, [match.document_id]: null }));
    setDrafts((d) => ({ ...d, [match.document_id]: { title: draftTitle(match.filename), doi: '' } }));
  };
  const leaveNewPaper = (doc: string) => {
    setDrafts(({ [doc]: _gone, ...rest }) => rest);
    setErrors(({ [doc]: _gone, ...rest }) => rest);
  };
  const attachToExisting = (doc: string, itemId: string) => {
    setDrafts(({ [doc]: _gone, ...rest }) => rest);
    pick(doc, itemId);
  };
  const editDraft = (doc: string, change: Partial<{ title: string; doi: string }>) => setDrafts((d) => ({ ...d, [doc]: { ...(d[doc] ?? { title: '', doi: '' }), ...change } }));

  const add = async () => {
    if (adding || ready.length === 0) return;
    setAdding(true);
    const mine = generation.current;
    try {
      const token = await tokenRef.current();
      const outcome = await addReadyFiles(
        ready,
        picks,
        drafts,
        items,
        {
          addNew: (body) => addRetrievalItem(token, monitorId, body),
          attach: (itemId, documentId) => attachItemPdf(token, monitorId, itemId, documentId),
        },
        settings.scholarlyHosts.doiResolverHost,
      );
      if (outcome.added > 0) notifySuccess('Monitors', addedToast(outcome.added));
      if (outcome.failures.length > 0) notifyError('Monitors', new Error(), outcome.failures.slice(0, 2).join(' '));
      if (mine !== generation.current) return;
      const failed = new Set(Object.keys(outcome.errors));
      if (failed.size > 0) {
        // Files that went in leave; the others stay with their pick or draft and their error.
        const keep = <T,>(record: Readonly<Record<string, T>>) => Object.fromEntries(Object.entries(record).filter(([doc]) => failed.has(doc)));
        setMatches((m) => m.filter((x) => failed.has(x.document_id)));
        setPicks((p) => keep(p));
        setDrafts((d) => keep(d));
        setErrors(outcome.errors);
        setUpload((s) => {
          const docs = s.docs.filter((d) => !d.documentId || failed.has(d.documentId));
          lastKey.current = uploadKey(docs);
          return { docs };
        });
      } else {
        setUpload({ docs: [] });
        setMatches([]);
        setPicks({});
        setDrafts({});
        setErrors({});
        lastKey.current = '';
      }
      onFinished();
    } catch (error) {
      notifyError('Monitors', error, 'We could not add those files.');
    } finally {
      setAdding(false);
    }
  };

  if (!open) return null;

  return (
    <section className="paper-files" aria-label="Add files">
      <PdfUpload state={upload} onChange={updateUpload} profile={checkPricing} compact showCredits={showCredits} extra={channel} uploadCalls={PV_UPLOAD_CALLS} />
      {matching && (
        <div className="paper-files__matching" role="status">
          <Loader size="xs" /> Matching files to papers.
        </div>
      )}
      {matches.length > 0 && (
        <PaperFileMatches
          matches={matches}
          items={items}
          picks={picks}
          drafts={drafts}
          errors={errors}
          onPick={pick}
          onNewPaper={toNewPaper}
          onLeaveNewPaper={leaveNewPaper}
          onAttachExisting={attachToExisting}
          onEditDraft={editDraft}
        />
      )}
      {matches.length > 0 && (
        <div className="paper-files__actions">
          <Button loading={adding} disabled={ready.length === 0} onClick={() => void add()}>
            {addButtonLabel(ready.length)}
          </Button>
        </div>
      )}
    </section>
  );
}

export interface PaperFileMatchesProps {
  matches: readonly FileMatch[];
  items: readonly RetrievalItem[];
  picks: Picks;
  drafts: Drafts;
  errors: FileErrors;
  onPick: (documentId: string, itemId: string | null) => void;
  onNewPaper: (match: FileMatch) => void;
  onLeaveNewPaper: (documentId: string) => void;
  onAttachExisting: (documentId: string, itemId: string) => void;
  onEditDraft: (documentId: string, change: Partial<{ title: string; doi: string }>) => void;
}

export function PaperFileMatches({ matches, items, picks, drafts, errors, onPick, onNewPaper, onLeaveNewPaper, onAttachExisting, onEditDraft }: PaperFileMatchesProps) {
  return (
    <ul className="paper-files__list">
      {matches.map((match) => {
        const doc = match.document_id;
        const draft = drafts[doc];
        const error = errors[doc];
        const note = duplicateNote(match, matches);
        return (
          <li key={doc} className="paper-files__row">
            <div className="paper-files__name">{match.filename}</div>
            <div className="paper-files__how">{matchText(match.by)}</div>
            {note && <div className="paper-files__note">{note}</div>}
            {draft ? (
              <div className="paper-files__new">
                <TextInput label="Title" value={draft.title} onChange={(e) => onEditDraft(doc, { title: e.currentTarget.value })} />
                <TextInput
                  label="DOI"
                  placeholder="10.xxxx/… (optional)"
                  description="Adding the DOI helps us avoid duplicates."
                  value={draft.doi}
                  error={error && !error.itemId ? error.text : undefined}
                  onChange={(e) => onEditDraft(doc, { doi: e.currentTarget.value })}
                />
                <Anchor component="button" type="button" size="sm" onClick={() => onLeaveNewPaper(doc)}>
                  Pick a paper instead
                </Anchor>
              </div>
            ) : (
              <div className="paper-files__pick">
                <Select
                  className="paper-files__picker"
                  aria-label={`Paper for ${match.filename}`}
                  placeholder="Pick a paper"
                  searchable
                  clearable
                  data={pickerOptions(items, picks, doc)}
                  value={picks[doc] ?? null}
                  disabled={pickerLocked(match)}
                  error={error && !error.itemId ? error.text : undefined}
                  onChange={(value) => onPick(doc, value)}
                  comboboxProps={{ withinPortal: true }}
                />
                {!match.item_id && !isSameFile(match) && !match.already_has_text && (
                  <Anchor component="button" type="button" size="sm" onClick={() => onNewPaper(match)}>
                    Add as a new paper
                  </Anchor>
                )}
              </div>
            )}
            {error?.itemId && (
              <div className="paper-files__error">
                {error.text}
                {' · '}
                <Anchor component="button" type="button" size="sm" onClick={() => onAttachExisting(doc, error.itemId!)}>
                  Attach to that paper
                </Anchor>
              </div>
            )}
          </li>
        );
      })}
    </ul>
  );
}
