// The PDFs a run saved: each is read, judged against the paper it was fetched for, and filed.
// Matches are filed at once; the others wait for a tick. For a monitor nothing is sent until the
// button is pressed, because sending starts a paid check.
import { Alert, Anchor, Button, Checkbox, Group, Loader, Select, Text } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link } from 'react-router';

import { errorMessage } from '../../shell/kit/api/client';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import type { Item } from '../../shell/kit/desktop/vault-commands';
import { vaultCollectItems, vaultList, vaultReadPdf, vaultSaveCollection, vaultTouchCollection, vaultUploadPdf } from '../../shell/kit/desktop/vault';
import { firstPageText, vaultAttachPdf } from '../data/native';
import type { RunItem } from '../data/progress';
import { actionLabel, filedNote, filingPlan, hasClash, judge, UNSURE, verdictText, type Verdict } from '../data/review';
import type { PaperRow } from '../data/rows';
import { attachMonitorPdf, confirmUpload, uploadSlot } from '../data/service';
import { readKnownBefore } from '../data/storage';

type EntryStatus = 'reading' | 'ready' | 'sending' | 'done' | 'error';

export interface ReviewEntry {
  key: string;
  vaultId: string;
  expectedKey: string;
  targetKey: string;
  filename: string;
  size: number;
  pages: number | null;
  judgement: Verdict | null;
  ticked: boolean;
  status: EntryStatus;
  error: string;
}

export interface ReviewPanelProps {
  rows: PaperRow[];
  /** The run's saved papers that are in the list, with their library ids. */
  saved: RunItem[];
  hint: string;
  getAccessToken: () => Promise<string>;
  onFiled: () => void;
}

const failureText = (error: unknown, fallback: string) => (typeof error === 'string' ? error : fallback);

async function fileInCollection(name: string, pdfId: string): Promise<string> {
  const wanted = name.trim().toLowerCase();
  const snapshot = await vaultList();
  let id = snapshot.collections.find((c) => c.name.trim().toLowerCase() === wanted)?.id;
  const shownName = snapshot.collections.find((c) => c.id === id)?.name ?? name.trim().slice(0, 200);
  if (!id) id = await vaultSaveCollection(name.trim().slice(0, 200));
  await vaultCollectItems(id, [pdfId]);
  await vaultTouchCollection(id).catch(() => null);
  return shownName;
}

async function mergeIntoReference(refId: string, pdfId: string): Promise<void> {
  const { items } = await vaultList();
  const ref = items.find((i) => i.id === refId);
  const pdf = items.find((i) => i.id === pdfId);
  if (!ref || !pdf || ref.filename) return;
  // A refused merge leaves the PDF as its own library item, which still counts as filed.
  await vaultAttachPdf(refId, pdfId).catch(() => null);
}

export function ReviewPanel({ rows, saved, hint, getAccessToken, onFiled }: ReviewPanelProps) {
  const [entries, setEntries] = useState<ReviewEntry[]>([]);
  const [filed, setFiled] = useState(0);
  const [place, setPlace] = useState('');
  const [progress, setProgress] = useState<{ at: number; of: number } | null>(null);
  const [problem, setProblem] = useState('');
  const seen = useRef(new Set<string>());
  const chain = useRef<Promise<void>>(Promise.resolve());
  const live = useRef(true);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const onFiledRef = useRef(onFiled);
  onFiledRef.current = onFiled;

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const monitorMode = rows.some((r) => r.destination.kind === 'monitor');
  const rowOf = useCallback((key: string) => rowsRef.current.find((r) => r.key === key), []);

  const update = useCallback((key: string, change: Partial<ReviewEntry>) => {
    if (live.current) setEntries((list) => list.map((e) => (e.key === key ? { ...e, ...change } : e)));
  }, []);

  const fileEntry = useCallback(
    async (entry: ReviewEntry) => {
      const target = rowOf(entry.targetKey);
      if (!target) return;
      update(entry.key, { status: 'sending', error: '' });
      try {
        const plan = filingPlan(target.destination, entry.vaultId, readKnownBefore());
        let where = '';
        if (plan.do === 'collect') where = await fileInCollection(plan.name, plan.pdfId);
        else if (plan.do === 'merge') await mergeIntoReference(plan.refId, plan.pdfId);
        update(entry.key, { status: 'done' });
        if (live.current) {
          setFiled((n) => n + 1);
          if (where) setPlace(where);
        }
        onFiledRef.current();
      } catch (error) {
        update(entry.key, { status: 'error', error: failureText(error, 'This PDF could not be filed.') });
      }
    },
    [rowOf, update],
  );

  const readEntries = useCallback(
    async (fresh: ReviewEntry[]) => {
      let items: Item[] = [];
      try {
        items = (await vaultList()).items;
      } catch {
        // names and sizes stay missing
      }
      for (const entry of fresh) {
        const stored = items.find((i) => i.id === entry.vaultId);
        const papers = rowsRef.current.map((r) => ({ id: r.key, title: r.title, doi: r.doi, pmid: r.pmid }));
        const expected = papers.find((p) => p.id === entry.expectedKey) ?? { id: entry.expectedKey, title: '', doi: '', pmid: '' };
        let verdict: Verdict = UNSURE;
        let pages: number | null = null;
        try {
          const page = await firstPageText(await vaultReadPdf(entry.vaultId));
          pages = page.pages;
          verdict = judge(page.text, expected, papers);
        } catch {
          // unreadable: listed as unsure, to be filed by hand
        }
        const ready: ReviewEntry = {
          ...entry,
          filename: stored?.filename || 'paper.pdf',
          size: stored?.size ?? 0,
          pages,
          judgement: verdict,
          targetKey: verdict.verdict === 'other' && verdict.paperId ? verdict.paperId : entry.expectedKey,
          ticked: verdict.verdict === 'match',
          status: 'ready',
        };
        update(entry.key, ready);
        const target = rowOf(ready.targetKey);
        if (verdict.verdict === 'match' && target && target.destination.kind !== 'monitor') await fileEntry(ready);
      }
    },
    [fileEntry, rowOf, update],
  );

  const pairs = useMemo(() => saved.flatMap((item) => item.vault_ids.map((vaultId) => ({ item, vaultId }))), [saved]);

  // Safe to run again for the same pairs: `seen` passes over every pair already taken.
  useEffect(() => {
    const fresh: ReviewEntry[] = [];
    let onReference = 0;
    for (const { item, vaultId } of pairs) {
      const key = `${item.id}:${vaultId}`;
      if (seen.current.has(key)) continue;
      seen.current.add(key);
      const row = rowOf(item.id);
      if (row?.destination.kind === 'library_ref' && row.destination.refId === vaultId) {
        onReference += 1;
        continue;
      }
      fresh.push({
        key,
        vaultId,
        expectedKey: item.id,
        targetKey: item.id,
        filename: 'paper.pdf',
        size: 0,
        pages: null,
        judgement: null,
        ticked: false,
        status: 'reading',
        error: '',
      });
    }
    if (onReference > 0) {
      setFiled((n) => n + onReference);
      onFiledRef.current();
    }
    if (fresh.length === 0) return;
    setEntries((list) => [...list, ...fresh]);
    chain.current = chain.current.then(() => readEntries(fresh));
  }, [pairs, readEntries, rowOf]);

  const rowKeys = useMemo(() => new Set(rows.map((r) => r.key)), [rows]);
  const shown = entries.filter((e) => e.status === 'reading' || (e.status !== 'done' && rowKeys.has(e.targetKey)));
  const ticked = shown.filter((e) => e.ticked && e.status === 'ready');
  const clash = hasClash(shown.filter((e) => e.status !== 'done'));
  const choices = useMemo(() => rows.map((r) => ({ value: r.key, label: r.title.slice(0, 120) })), [rows]);

  const send = async () => {
    const queue = ticked;
    setProblem('');
    setProgress({ at: 1, of: queue.length });
    try {
      const token = monitorMode ? await getAccessToken() : '';
      for (const [index, entry] of queue.entries()) {
        if (live.current) setProgress({ at: index + 1, of: queue.length });
        const target = rowOf(entry.targetKey);
        if (target?.destination.kind === 'monitor') {
          const { monitorId, itemId } = target.destination;
          update(entry.key, { status: 'sending', error: '' });
          try {
            const slot = await uploadSlot(entry.filename, entry.size, token);
            await vaultUploadPdf(entry.vaultId, slot.upload_url);
            await confirmUpload(slot.document_id, entry.pages, token);
            await attachMonitorPdf(monitorId, itemId, slot.document_id, token);
            update(entry.key, { status: 'done' });
          } catch (error) {
            update(entry.key, {
              status: 'error',
              error: typeof error === 'string' ? error : errorMessage(error, 'This PDF could not be sent.'),
            });
          }
        } else {
          await fileEntry(entry);
        }
      }
      onFiledRef.current();
    } catch (error) {
      if (live.current) setProblem(errorMessage(error, 'Could not start. Sign in again.'));
    } finally {
      if (live.current) setProgress(null);
    }
  };

  const title = (key: string) => rowOf(key)?.title ?? '';
  return (
    <>
      {shown.length > 0 && (
        <section className="get-papers__review" aria-label="Review saved PDFs">
          <Text fw={700}>{monitorMode ? 'Check the PDFs before they are sent' : 'A few PDFs need your tick'}</Text>
          <Text size="sm" c="dimmed">
            {monitorMode ? 'Sending starts the check. It costs 4 credits a page.' : 'The rest were matched and filed.'}
          </Text>
          <ul className="get-papers__entries">
            {shown.map((entry) => {
              const expected = title(entry.expectedKey);
              return (
                <li key={entry.key} className="get-papers__entry" data-status={entry.status}>
                  <Checkbox
                    aria-label={`${monitorMode ? 'Send' : 'Use'} the PDF for ${expected || 'this paper'}`}
                    checked={entry.ticked}
                    disabled={entry.status !== 'ready' || progress !== null}
                    onChange={(event) => update(entry.key, { ticked: event.currentTarget.checked })}
                  />
                  <div className="get-papers__entry-body">
                    <Text size="sm" fw={600}>
                      {expected}
                    </Text>
                    <Text size="xs" c="dimmed">
                      {entry.status === 'reading' ? 'Reading PDF…' : `${verdictText(entry.judgement ?? UNSURE)}${entry.pages !== null ? ` ${entry.pages} pages.` : ''}`}
                    </Text>
                    {entry.error && (
                      <Text size="xs" c="red">
                        {entry.error}
                      </Text>
                    )}
                    {entry.status === 'ready' && entry.judgement?.verdict !== 'match' && (
                      <Select
                        size="xs"
                        mt={4}
                        label="Which paper is this PDF?"
                        searchable
                        allowDeselect={false}
                        limit={50}
                        data={choices}
                        value={entry.targetKey}
                        onChange={(value) => value && update(entry.key, { targetKey: value })}
                      />
                    )}
                  </div>
                  <div className="get-papers__entry-side">
                    {entry.status === 'reading' && <Loader size="xs" />}
                    {entry.status === 'sending' && <StatusPill tone="info">{monitorMode ? 'Sending' : 'Filing'}</StatusPill>}
                    {entry.status === 'error' && <StatusPill tone="bad">Failed</StatusPill>}
                  </div>
                </li>
              );
            })}
          </ul>
          <Group gap="sm">
            <Button disabled={ticked.length === 0 || clash || progress !== null} loading={false} onClick={() => void send()}>
              {progress ? `${monitorMode ? 'Uploading' : 'Filing'} ${progress.at} of ${progress.of}…` : actionLabel(monitorMode, ticked.length)}
            </Button>
            {clash && (
              <Text size="sm" c="red">
                Two PDFs are set for one paper.
              </Text>
            )}
          </Group>
          {problem && (
            <Alert color="red" mt="xs">
              {problem}
            </Alert>
          )}
        </section>
      )}
      {!monitorMode && filed > 0 && (
        <div className="get-papers__filed" role="note" aria-label="Filed PDFs">
          <Text size="sm">{filedNote(filed, place, hint)}</Text>
          <Anchor component={Link} to="/library" size="sm">
            Open library
          </Anchor>
        </div>
      )}
    </>
  );
}
