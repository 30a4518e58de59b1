// A project's discussion, a section for the project as a whole and one per run, with the run's
// facts, pinning for the owner, a composer, and the log's downloads.
import { Accordion, ActionIcon, Avatar, Badge, Button, Group, Loader, Menu, ScrollArea, Select, Stack, Text, Tooltip } from '@mantine/core';
import { modals } from '@mantine/modals';
import dayjs from 'dayjs';
import { forwardRef, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';

import { deleteComment, editComment, getComments, markCommentsRead, postComment } from './comment-calls';
import { pinRunVersion, recordExport } from '../results-calls';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { notifyError, notifySuccess } from '../../../shell/kit/notices/notify';
import { fromNow } from '../../../shell/kit/events/relative-time';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { confirmPhiDownload, downloadExport, fileSlug } from '../../../shell/kit/components/export-csv';
import { LoadFailed } from '../../../shell/kit/components/LoadFailed';
import { accessOf, type Job } from '../../projects/jobs';
import type { SavedRun } from '../prior_runs/prior-runs-model';
import {
  aboutRun,
  authorOf,
  buildRunEntries,
  commentsLabel,
  countsFinal,
  initialsOf,
  loadAllComments,
  loadLatestComments,
  runLogCsv,
  runLogFileName,
  runLogMarkdown,
  unseenComments,
  writtenDuring,
  type CommentsPage,
  type RunComment,
  type RunEntry,
} from './run-log-model';
import { CommentField } from './CommentField';
import { ChatIcon, ChevronDown, CloseIcon, PencilIcon, PinIcon, TrashIcon } from './icons';
import './run-log.css';

export interface StagedQuoteText {
  label: string;
  text: string;
}

export interface CountLabels {
  in: string;
  out: string;
  shortIn: string;
  shortOut: string;
}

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

const ABSOLUTE = 'MMM D, YYYY · h:mm A';
const absolute = (value: string | null | undefined) => (value ? dayjs(value).format(ABSOLUTE) : '');
const REVIEW = 'review';
const sectionOf = (c: RunComment) => (aboutRun(c) === null ? REVIEW : `run-${aboutRun(c)}`);

export function QuoteCard({ label, text, onRemove, staged = false }: { label?: string | null; text: string; onRemove?: () => void; staged?: boolean }) {
  const title = label || 'Quoted reasoning';
  return (
    <div className="quote-card" data-quote-card="" data-staged-quote={staged ? '' : undefined}>
      <Group justify="space-between" wrap="nowrap" gap="xs">
        <Group gap={6} wrap="nowrap" style={{ minWidth: 0 }}>
          <span className="quote-card__icon" aria-hidden="true">
            “
          </span>
          <Text size="xs" fw={600} truncate title={title}>
            {title}
          </Text>
        </Group>
        {onRemove ? (
          <ActionIcon size="sm" variant="subtle" color="gray" aria-label="Remove quote" onClick={onRemove}>
            <CloseIcon />
          </ActionIcon>
        ) : null}
      </Group>
      <div className="quote-card__text">{text}</div>
    </div>
  );
}

function CommentEntry({
  comment,
  currentRun,
  editing,
  onEdit,
  onCancel,
  onSave,
  onRemove,
}: {
  comment: RunComment;
  currentRun: number;
  editing: string | null;
  onEdit: () => void;
  onCancel: () => void;
  onSave: (body: string) => void;
  onRemove: () => void;
}) {
  const [draft, setDraft] = useState(comment.body);
  const author = authorOf(comment);
  const during = writtenDuring(comment, currentRun);
  return (
    <li className="comment" data-comment={comment.id}>
      <Avatar size={28} radius="xl" color="indigo" className="comment__avatar">
        {initialsOf(author)}
      </Avatar>
      <div className="comment__main">
        <Group gap={6} wrap="wrap">
          <Text size="sm" fw={700}>
            {author}
          </Text>
          <Tooltip label={absolute(comment.created_at)}>
            <Text size="xs" c="dimmed">
              {fromNow(comment.created_at)}
              {comment.edited_at ? ' · edited' : ''}
            </Text>
          </Tooltip>
          {during !== null ? (
            <Badge size="xs" variant="light" color="gray">
              written during run {during}
            </Badge>
          ) : null}
        </Group>
        <div className="comment__card">
          {comment.quote_text ? <QuoteCard label={comment.quote_label} text={comment.quote_text} /> : null}
          {editing === comment.id ? (
            <Stack gap={6}>
              <CommentField aria-label="Edit comment text" autosize minRows={2} value={draft} onChange={setDraft} />
              <Group gap="xs">
                <Button size="xs" onClick={() => onSave(draft)}>
                  Save
                </Button>
                <Button size="xs" variant="subtle" onClick={onCancel}>
                  Cancel
                </Button>
              </Group>
            </Stack>
          ) : (
            <div className="comment__body">{comment.body}</div>
          )}
          {editing !== comment.id && (comment.can_edit || comment.can_delete) ? (
            <Group gap={2} className="comment__tools">
              {comment.can_edit ? (
                <ActionIcon size="sm" variant="subtle" aria-label="Edit comment" onClick={onEdit}>
                  <PencilIcon />
                </ActionIcon>
              ) : null}
              {comment.can_delete ? (
                <ActionIcon size="sm" variant="subtle" color="red" aria-label="Remove comment" onClick={onRemove}>
                  <TrashIcon />
                </ActionIcon>
              ) : null}
            </Group>
          ) : null}
        </div>
      </div>
    </li>
  );
}

function RunCard({
  entry,
  owner,
  pinning,
  labels,
  onPin,
}: {
  entry: RunEntry;
  owner: boolean;
  pinning: number | null;
  labels: CountLabels;
  onPin: (version: number | null) => void;
}) {
  const started = `Started${entry.runBy ? ` by ${entry.runBy}` : ''}${entry.startedAt ? `, ${absolute(entry.startedAt)}` : ''}${entry.completedAt ? ` · finished ${absolute(entry.completedAt)}` : ''}`;
  const pinnable = owner && countsFinal(entry) && entry.status === 'complete';
  return (
    <div className="run-card" data-run-card={entry.version}>
      <Group justify="space-between" wrap="wrap" gap="xs">
        <Text size="sm">{started}</Text>
        {pinnable ? (
          entry.pinned ? (
            <Button size="xs" variant="outline" loading={pinning === -1} onClick={() => onPin(null)}>
              Unpin
            </Button>
          ) : (
            <Button size="xs" variant="light" leftSection={<PinIcon />} loading={pinning === entry.version} onClick={() => onPin(entry.version)}>
              Pin this run
            </Button>
          )
        ) : null}
      </Group>
      {entry.added.length || entry.removed.length ? (
        <div className="run-card__changes">
          <Text size="xs" fw={600}>
            Criteria changed from the previous run
          </Text>
          {entry.added.map((c) => (
            <Text key={`+${c}`} size="xs" c="teal">
              + {c}
            </Text>
          ))}
          {entry.removed.map((c) => (
            <Text key={`-${c}`} size="xs" c="red">
              {'\u2212'} {c}
            </Text>
          ))}
        </div>
      ) : null}
      {countsFinal(entry) ? (
        <Text size="sm" mt={6}>
          <b>{entry.included.toLocaleString()}</b> {labels.in}, <b>{entry.excluded.toLocaleString()}</b> {labels.out} of {entry.total.toLocaleString()}
        </Text>
      ) : entry.status === 'failed' ? (
        <Text size="sm" c="red" mt={6}>
          This run failed.
        </Text>
      ) : (
        <Text size="sm" mt={6}>
          This run is still in progress.
        </Text>
      )}
    </div>
  );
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
  const [comments, setComments] = useState<RunComment[]>([]);
  const [total, setTotal] = useState(0);
  const [canComment, setCanComment] = useState(mayComment);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [draft, setDraft] = useState('');
  const [topic, setTopic] = useState<string>(REVIEW);
  const [posting, setPosting] = useState(false);
  const [pinning, setPinning] = useState<number | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const currentRun = job.run_version ?? 1;
  const [open, setOpen] = useState<string[]>([`run-${currentRun}`]);
  const [expanded, setExpanded] = useState(defaultExpanded);
  const [lastRead, setLastRead] = useState(0);
  const [baseline, setBaseline] = useState<number | null>(null);
  const owner = accessOf(job) === 'owner';
  const role = accessOf(job);

  const runs = useMemo(() => buildRunEntries(job, current, history, inclusion, exclusion), [job, current, history, inclusion, exclusion]);
  const fetchPage = useCallback(
    async (limit: number, offset: number) => (await getComments(await getAccessToken(), job.id, { limit, offset })) as unknown as CommentsPage,
    [getAccessToken, job.id],
  );

  const load = useCallback(async () => {
    try {
      const page = await loadLatestComments(fetchPage);
      setComments(page.comments);
      setTotal(Math.max(page.total ?? 0, page.comments.length));
      setCanComment(page.can_comment);
      setLastRead(page.last_read_at ? Date.parse(page.last_read_at) : 0);
      setLoaded(true);
      setLoadError(null);
    } catch (error) {
      // Shown in place, over whatever was loaded before.
      setLoadError(error ?? new Error('no answer'));
    } finally {
      setLoading(false);
    }
  }, [fetchPage]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    const onPosted = (data: unknown) => {
      if ((data as { job_id?: string } | null)?.job_id === job.id) void load();
    };
    bus().on('comment_posted', onPosted);
    return () => bus().off('comment_posted', onPosted);
  }, [job.id, load]);

  const markRead = useCallback(async () => {
    setLastRead(Date.now());
    try {
      await markCommentsRead(await getAccessToken(), job.id);
      bus().emit('notifications_changed', undefined);
    } catch {
      // marking read is best effort
    }
  }, [getAccessToken, job.id]);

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
  const reviewComments = comments.filter((c) => aboutRun(c) === null);
  const onKeyToggle = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (expanded) setExpanded(false);
      else expand();
    }
  };
  const list = (items: RunComment[]) =>
    !loaded ? null : items.length === 0 ? (
      <Text size="sm" c="dimmed">
        No comments here yet.
      </Text>
    ) : (
      <ul className="comment-list">
        {items.map((c) => (
          <CommentEntry
            key={c.id}
            comment={c}
            currentRun={currentRun}
            editing={editing}
            onEdit={() => setEditing(c.id)}
            onCancel={() => setEditing(null)}
            onSave={(body) => void saveEdit(c.id, body)}
            onRemove={() => remove(c.id)}
          />
        ))}
      </ul>
    );
  const newBadge = (n: number) =>
    n > 0 ? (
      <Badge size="xs" color="red" variant="filled">
        {n} new
      </Badge>
    ) : null;

  return (
    <div ref={ref} className="run-log" data-run-log="">
      <div className="run-log__header">
        <div role="button" tabIndex={0} aria-expanded={expanded} className="run-log__toggle" onClick={() => (expanded ? setExpanded(false) : expand())} onKeyDown={onKeyToggle}>
          <span className={`run-log__chevron${expanded ? ' is-open' : ''}`} aria-hidden="true">
            <ChevronDown />
          </span>
          <div>
            <Group gap={8}>
              <Text fw={700}>Run log</Text>
              {!expanded && unseen > 0 ? newBadge(unseen) : null}
            </Group>
            <Text size="xs" c="dimmed" data-run-log-subtitle="">
              {runs.length} run{runs.length === 1 ? '' : 's'}
              {loaded ? ` · ${total.toLocaleString()} comment${total === 1 ? '' : 's'}` : ''}
              {pinned !== null ? ` · run ${pinned} pinned` : ''}
            </Text>
          </div>
        </div>
        {expanded ? (
          <Group gap="xs">
            <Button size="xs" variant="subtle" onClick={() => setOpen(allOpen ? [] : sections)}>
              {allOpen ? 'Collapse all' : 'Expand all'}
            </Button>
            <Menu width={220} position="bottom-end">
              <Menu.Target>
                <Button size="xs" variant="default">
                  Download
                </Button>
              </Menu.Target>
              <Menu.Dropdown>
                <Menu.Label>Keep it with the project</Menu.Label>
                <Menu.Item onClick={() => void download('md')}>Markdown (.md) — readable transcript</Menu.Item>
                <Menu.Item onClick={() => void download('csv')}>CSV (.csv) — one row per entry</Menu.Item>
              </Menu.Dropdown>
            </Menu>
          </Group>
        ) : null}
      </div>
      {!expanded && latest ? (
        <div role="button" tabIndex={0} aria-label="Open the run log" className="run-log__preview" onClick={expand} onKeyDown={onKeyToggle}>
          <Avatar size={22} radius="xl" color="indigo">
            {initialsOf(authorOf(latest))}
          </Avatar>
          <Text size="sm" truncate>
            {authorOf(latest)} · {fromNow(latest.created_at)}
            {aboutRun(latest) !== null ? ` · run ${aboutRun(latest)}` : ''} — {latest.body || `“${latest.quote_text ?? ''}”`}
          </Text>
        </div>
      ) : null}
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
              <Accordion multiple value={open} onChange={setOpen} chevronPosition="left" transitionDuration={120} className="run-log__sections">
                <Accordion.Item value={REVIEW} data-section={REVIEW}>
                  <Accordion.Control>
                    <Group gap={8} wrap="wrap">
                      <span className="run-log__icon run-log__icon--review" aria-hidden="true">
                        <ChatIcon />
                      </span>
                      <Text size="sm" fw={600}>
                        The project as a whole
                      </Text>
                      <Text size="xs" c="dimmed">
                        {loaded ? commentsLabel(reviewComments.length) : null}
                      </Text>
                      {newBadge(newIn(REVIEW))}
                    </Group>
                  </Accordion.Control>
                  <Accordion.Panel>{open.includes(REVIEW) ? list(reviewComments) : null}</Accordion.Panel>
                </Accordion.Item>
                {runs.map((entry) => {
                  const key = `run-${entry.version}`;
                  const about = comments.filter((c) => aboutRun(c) === entry.version);
                  const summary = countsFinal(entry)
                    ? `${entry.included.toLocaleString()} ${countLabels.shortIn} · ${entry.excluded.toLocaleString()} ${countLabels.shortOut}`
                    : entry.status === 'failed'
                      ? 'failed'
                      : 'in progress';
                  return (
                    <Accordion.Item key={key} value={key} data-section={key}>
                      <Accordion.Control>
                        <Group gap={8} wrap="wrap">
                          <span className={`run-log__icon${entry.current ? ' is-current' : entry.pinned ? ' is-pinned' : ''}`} aria-hidden="true">
                            {entry.pinned ? <PinIcon size={11} /> : null}
                          </span>
                          <Text size="sm" fw={600}>
                            Run {entry.version}
                          </Text>
                          {entry.current ? (
                            <Badge size="xs" variant="filled">
                              Current
                            </Badge>
                          ) : null}
                          {entry.pinned ? (
                            <Badge size="xs" variant="light">
                              Pinned
                            </Badge>
                          ) : null}
                          {entry.pipelineVersion ? (
                            <Badge size="xs" variant="outline" color="gray">
                              v{entry.pipelineVersion}
                            </Badge>
                          ) : null}
                          <Text size="xs" c="dimmed">
                            {summary}
                            {entry.startedAt ? ` · ${dayjs(entry.startedAt).format('MMM D, YYYY')}` : ''}
                          </Text>
                          <Text size="xs" c="dimmed">
                            {loaded ? commentsLabel(about.length) : null}
                          </Text>
                          {newBadge(newIn(key))}
                        </Group>
                      </Accordion.Control>
                      <Accordion.Panel>
                        {open.includes(key) ? (
                          <Stack gap="sm">
                            <RunCard entry={entry} owner={owner} pinning={pinning} labels={countLabels} onPin={(v) => void pin(v)} />
                            {list(about)}
                          </Stack>
                        ) : null}
                      </Accordion.Panel>
                    </Accordion.Item>
                  );
                })}
              </Accordion>
            </ScrollArea.Autosize>
            <div className="run-log__divider" />
            {canComment ? (
              <div className="run-log__composer" data-composer="">
                <Group justify="space-between" wrap="wrap" gap="xs">
                  <Text size="sm" fw={700}>
                    Add to the log
                  </Text>
                  <Select
                    w={200}
                    size="xs"
                    aria-label="What this comment is about"
                    allowDeselect={false}
                    value={topic}
                    onChange={(v) => v && setTopic(v)}
                    data={[
                      { value: REVIEW, label: 'The whole project' },
                      ...[...runs].reverse().map((r) => ({ value: String(r.version), label: `Run ${r.version}${r.current ? ' (current)' : ''}` })),
                    ]}
                  />
                </Group>
                {stagedQuote ? <QuoteCard label={stagedQuote.label} text={stagedQuote.text} onRemove={onClearQuote} staged /> : null}
                <CommentField
                  aria-label="Comment"
                  autosize
                  minRows={3}
                  value={draft}
                  placeholder={stagedQuote ? 'What about this reasoning?' : 'A criterion to change, a run to compare, a result to question…'}
                  onChange={setDraft}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
                      e.preventDefault();
                      void post();
                    }
                  }}
                />
                <Group justify="space-between" wrap="wrap" gap="xs">
                  <Text size="xs" c="dimmed">
                    Ctrl+Enter to post · everyone this project is shared with can read it
                  </Text>
                  <Button size="xs" loading={posting} disabled={draft.trim() === ''} onClick={() => void post()}>
                    Post
                  </Button>
                </Group>
              </div>
            ) : (
              <Text size="sm" c="dimmed" data-composer-hint="">
                {role === 'viewer' ? 'You can read the log. Ask the owner for commenter access to reply.' : 'Only people this project is shared with can comment.'}
              </Text>
            )}
          </>
        )
      ) : null}
    </div>
  );
});
