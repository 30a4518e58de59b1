// A project's discussion, a section for the project as a whole and one per run, with the run's
// facts, pinning for the owner, a composer, and the log's downloads.
import { Group, Loader, ScrollArea, Text } from '@mantine/core';
import { modals } from '@mantine/modals';
import { forwardRef, useEffect, useMemo, useRef, useState } from 'react';

import { deleteComment, editComment, postComment } from './comment-calls';
import { pinRunVersion, recordExport } from '../results-calls';
import { notifyError, notifySuccess } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { confirmPhiDownload, downloadExport, fileSlug } from '../../../shell/kit/components/export-csv';
import { LoadFailed } from '../../../shell/kit/components/LoadFailed';
import { accessOf, type Job } from '../../projects/jobs';
import type { SavedRun } from '../prior_runs/prior-runs-model';
import {
  REVIEW,
  buildRunEntries,
  loadAllComments,
  runLogCsv,
  runLogFileName,
  runLogMarkdown,
  sectionOf,
  unseenComments,
  type CountLabels,
  type RunComment,
  type StagedQuoteText,
} from './run-log-model';
import { RunLogComposer } from './RunLogComposer';
import { RunLogHeader } from './RunLogHeader';
import { RunSections } from './RunSections';
import { useRunComments } from './use-run-comments';
import './run-log.css';

const DEFAULT_LABELS: CountLabels = { in: 'included', out: 'excluded', shortIn: 'in', shortOut: 'out' };

export interface RunLogProps {
  job: Job;
  reviewTitle: string;
  current: { included_count: number; excluded_count: number; total: number };
  history: readonly SavedRun[];
  inclusion: readonly string[];
  exclusion: readonly string[];
  stagedQuote?: StagedQuoteText | null;
  onClearQuote?: () => void;
  onPinned?: () => void;
  countLabels?: CountLabels;
  defaultExpanded?: boolean;
  visible?: boolean;
  onUnseenChange?: (count: number) => void;
  /** Whether the user may comment, as the page knows it until the discussion answers. */
  canComment?: boolean;
}

export const RunLog = forwardRef<HTMLDivElement, RunLogProps>(function RunLog(
  {
    job,
    reviewTitle,
    current,
    history,
    inclusion,
    exclusion,
    stagedQuote = null,
    onClearQuote,
    onPinned,
    countLabels = DEFAULT_LABELS,
    defaultExpanded = false,
    visible = true,
    onUnseenChange,
    canComment: mayComment = false,
  },
  ref,
) {
  const { getAccessToken } = useSession();
  const [draft, setDraft] = useState('');
  const [topic, setTopic] = useState<string>(REVIEW);
  const [posting, setPosting] = useState(false);
  const [pinning, setPinning] = useState<number | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const currentRun = job.run_version ?? 1;
  const [open, setOpen] = useState<string[]>([`run-${currentRun}`]);
  const [expanded, setExpanded] = useState(defaultExpanded);
  const [baseline, setBaseline] = useState<number | null>(null);
  const owner = accessOf(job) === 'owner';
  const role = accessOf(job);

  const runs = useMemo(() => buildRunEntries(job, current, history, inclusion, exclusion), [job, current, history, inclusion, exclusion]);
  const { comments, total, canComment, loading, loaded, loadError, lastRead, fetchPage, load, markRead } = useRunComments(job.id, mayComment);

  const unseen = useMemo(() => unseenComments(comments, lastRead).length, [comments, lastRead]);
  useEffect(() => onUnseenChange?.(unseen), [unseen, onUnseenChange]);

  // Each time the log comes into view, the comments new since the last read stay marked for the visit.
  const wasVisible = useRef(false);
  useEffect(() => {
    if (visible && loaded && !wasVisible.current) {
      setBaseline(lastRead);
      if (expanded) {
        const fresh = unseenComments(comments, lastRead).map(sectionOf);
        if (fresh.length) setOpen((o) => [...new Set([...o, ...fresh])]);
      }
    }
    wasVisible.current = visible && loaded;
  }, [visible, loaded, lastRead, comments, expanded]);

  useEffect(() => {
    if (visible && expanded && unseen > 0) void markRead();
  }, [visible, expanded, unseen, markRead]);

  useEffect(() => {
    if (!stagedQuote) return;
    setTopic(String(currentRun));
    setExpanded(true);
    void markRead();
  }, [stagedQuote, currentRun, markRead]);

  const newIn = (section: string) => (baseline === null ? 0 : unseenComments(comments, baseline).filter((c) => sectionOf(c) === section).length);

  const expand = () => {
    setExpanded(true);
    if (baseline !== null) {
      const fresh = unseenComments(comments, baseline).map(sectionOf);
      if (fresh.length) setOpen((o) => [...new Set([...o, ...fresh])]);
    }
    void markRead();
  };

  const post = async () => {
    const body = draft.trim();
    if (body === '' || posting) return;
    setPosting(true);
    try {
      const payload: Record<string, unknown> = { body };
      if (topic !== REVIEW) payload.about_run_version = Number(topic);
      if (stagedQuote) {
        payload.quote_label = stagedQuote.label;
        payload.quote_text = stagedQuote.text;
      }
      await postComment(await getAccessToken(), job.id, payload);
      setDraft('');
      onClearQuote?.();
      const section = topic === REVIEW ? REVIEW : `run-${topic}`;
      setOpen((o) => (o.includes(section) ? o : [...o, section]));
      await load();
    } catch (error) {
      notifyError('Run log', error, "Couldn't post the comment.");
    } finally {
      setPosting(false);
    }
  };

  const saveEdit = async (id: string, text: string) => {
    const body = text.trim();
    if (body === '') return;
    try {
      await editComment(await getAccessToken(), job.id, id, body);
      setEditing(null);
      await load();
    } catch (error) {
      notifyError('Run log', error, "Couldn't save the edit.");
    }
  };

  const remove = (id: string) => {
    modals.openConfirmModal({
      title: 'Remove this comment?',
      centered: true,
      children: <Text size="sm">It will disappear from the log for everyone.</Text>,
      labels: { confirm: 'Remove', cancel: 'Keep' },
      confirmProps: { color: 'orange' },
      onConfirm: async () => {
        try {
          await deleteComment(await getAccessToken(), job.id, id);
          await load();
        } catch (error) {
          notifyError('Run log', error, "Couldn't remove the comment.");
        }
      },
    });
  };

  const pin = async (version: number | null) => {
    setPinning(version ?? -1);
    try {
      await pinRunVersion(await getAccessToken(), job.id, version as number);
      notifySuccess('Run log', version === null ? 'Unpinned. The latest run is the default again.' : `Run ${version} is now the run this project goes with.`);
      onPinned?.();
    } catch (error) {
      notifyError('Run log', error, "Couldn't change the pinned run.");
    } finally {
      setPinning(null);
    }
  };

  const download = async (format: 'md' | 'csv') => {
    const phi = job.contains_phi === true;
    if (!(await confirmPhiDownload(phi))) return;
    let all: RunComment[];
    try {
      all = await loadAllComments(fetchPage);
    } catch (error) {
      notifyError('Run log', error, "Couldn't load the discussion.");
      return;
    }
    const input = { reviewTitle, jobId: job.id, pinnedRunVersion: job.pinned_run_version ?? null, runs, comments: all };
    const blob =
      format === 'md' ? new Blob([runLogMarkdown(input)], { type: 'text/markdown;charset=utf-8' }) : new Blob([`\uFEFF${runLogCsv(input)}`], { type: 'text/csv;charset=utf-8' });
    void recordExport(getAccessToken, job.id, format, 'run_log');
    await downloadExport(blob, runLogFileName(reviewTitle, format, fileSlug), phi);
  };

  const sections = [REVIEW, ...runs.map((r) => `run-${r.version}`)];
  const allOpen = sections.every((s) => open.includes(s));
  const pinned = job.pinned_run_version ?? null;
  const latest = comments[comments.length - 1];

  return (
    <div ref={ref} className="run-log" data-run-log="">
      <RunLogHeader
        expanded={expanded}
        onExpand={expand}
        onCollapse={() => setExpanded(false)}
        unseen={unseen}
        runs={runs}
        loaded={loaded}
        total={total}
        pinned={pinned}
        allOpen={allOpen}
        onToggleAll={() => setOpen(allOpen ? [] : sections)}
        onDownload={(format) => void download(format)}
        latest={latest}
      />
      {expanded ? (
        loading ? (
          <Group justify="center" p="md">
            <Loader size="sm" />
          </Group>
        ) : (
          <>
            {loadError !== null ? (
              <div className="run-log__failed">
                <LoadFailed title="Couldn't load the discussion." error={loadError} stale={loaded} onRetry={load} />
              </div>
            ) : null}
            <ScrollArea.Autosize mah="60vh" type="auto">
              <RunSections
                open={open}
                onOpen={setOpen}
                runs={runs}
                comments={comments}
                newIn={newIn}
                owner={owner}
                pinning={pinning}
                countLabels={countLabels}
                onPin={(v) => void pin(v)}
                commentList={{ loaded, currentRun, editing, onEditing: setEditing, onSave: (id, body) => void saveEdit(id, body), onRemove: remove }}
              />
            </ScrollArea.Autosize>
            <div className="run-log__divider" />
            <RunLogComposer
              canComment={canComment}
              role={role}
              runs={runs}
              topic={topic}
              onTopic={setTopic}
              stagedQuote={stagedQuote}
              onClearQuote={onClearQuote}
              draft={draft}
              onDraft={setDraft}
              posting={posting}
              onPost={() => void post()}
            />
          </>
        )
      ) : null}
    </div>
  );
});
