// A project's discussion organised by run: the run entries built from the saved runs and the
// current one, the comment paging, unseen counts, and the two downloadable forms of the log.
import dayjs from 'dayjs';

import { buildCsvText } from '../../../shell/kit/components/export-csv';
import type { Job } from '../../projects/jobs';
import type { SavedRun } from '../prior_runs/prior-runs-model';

export interface RunComment {
  id: string;
  body: string;
  author_name?: string | null;
  author_email?: string | null;
  created_at: string;
  edited_at?: string | null;
  run_version?: number | null;
  about_run_version?: number | null;
  quote_label?: string | null;
  quote_text?: string | null;
  mine?: boolean;
  can_edit?: boolean;
  can_delete?: boolean;
}

export interface CommentsPage {
  comments: RunComment[];
  total: number;
  limit: number;
  can_comment: boolean;
  last_read_at?: string | null;
}

export interface RunEntry {
  version: number;
  current: boolean;
  pinned: boolean;
  status: string;
  startedAt: string | null;
  completedAt: string | null;
  runBy: string | null;
  pipelineVersion: string | null;
  included: number;
  excluded: number;
  total: number;
  inclusion: string[];
  exclusion: string[];
  added: string[];
  removed: string[];
}

export interface CurrentCounts {
  included_count: number;
  excluded_count: number;
  total: number;
}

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

export const COMMENT_PAGE = 500;

const orNull = (value: string | null | undefined): string | null => (value ? value : null);

function changes(before: RunEntry | undefined, entry: RunEntry): { added: string[]; removed: string[] } {
  if (!before) return { added: [], removed: [] };
  const diff = (now: string[], then: string[]) => ({
    added: now.filter((c) => !then.includes(c)),
    removed: then.filter((c) => !now.includes(c)),
  });
  const inc = diff(entry.inclusion, before.inclusion);
  const exc = diff(entry.exclusion, before.exclusion);
  return { added: [...inc.added, ...exc.added], removed: [...inc.removed, ...exc.removed] };
}

export function buildRunEntries(job: Job, current: CurrentCounts, history: readonly SavedRun[], inclusion: readonly string[], exclusion: readonly string[]): RunEntry[] {
  const pinned = job.pinned_run_version ?? null;
  const saved = [...history].sort((a, b) => a.run_version - b.run_version);
  const entries: RunEntry[] = saved.map((run) => ({
    version: run.run_version,
    current: false,
    pinned: run.run_version === pinned,
    status: 'complete',
    startedAt: orNull(run.started_at),
    completedAt: orNull(run.completed_at),
    runBy: orNull(run.run_by_name) ?? orNull(run.run_by_email),
    pipelineVersion: orNull(run.pipeline_version),
    included: run.included_count ?? 0,
    excluded: run.excluded_count ?? 0,
    total: run.total ?? 0,
    inclusion: [...(run.inclusion_criteria ?? [])],
    exclusion: [...(run.exclusion_criteria ?? [])],
    added: [],
    removed: [],
  }));
  const version = job.run_version ?? 1;
  entries.push({
    version,
    current: true,
    pinned: version === pinned,
    status: job.status,
    startedAt: orNull(job.last_run_at) ?? orNull(job.started_at),
    completedAt: orNull(job.completed_at),
    runBy: orNull(job.run_by_name) ?? orNull(job.run_by_email),
    pipelineVersion: orNull(job.pipeline_version),
    included: current.included_count,
    excluded: current.excluded_count,
    total: current.total,
    inclusion: [...inclusion],
    exclusion: [...exclusion],
    added: [],
    removed: [],
  });
  return entries.map((entry, i) => ({ ...entry, ...changes(entries[i - 1], entry) }));
}

/** Whether a run's counts are final: every saved run, and a finished current one. */
export const countsFinal = (entry: RunEntry): boolean => !entry.current || entry.status === 'complete';

// ---- loading ----

export type CommentFetch = (limit: number, offset: number) => Promise<CommentsPage>;

/** The latest 500 comments: a second request from `total − 500` when there are more. */
export async function loadLatestComments(fetch: CommentFetch): Promise<CommentsPage> {
  const first = await fetch(COMMENT_PAGE, 0);
  if (first.total <= first.limit) return first;
  return fetch(COMMENT_PAGE, Math.max(0, first.total - COMMENT_PAGE));
}

/** Every comment, in pages of 500; any failed page fails the whole. */
export async function loadAllComments(fetch: CommentFetch): Promise<RunComment[]> {
  const all: RunComment[] = [];
  let total = Infinity;
  while (all.length < total) {
    const page = await fetch(COMMENT_PAGE, all.length);
    total = page.total;
    all.push(...page.comments);
    if (page.comments.length === 0) break;
  }
  return all;
}

export function unseenComments(comments: readonly RunComment[], since: number): RunComment[] {
  return comments.filter((c) => !c.mine && Date.parse(c.created_at) > since);
}

export const authorOf = (c: RunComment): string => c.author_name || c.author_email || '';
export const aboutRun = (c: RunComment): number | null => (typeof c.about_run_version === 'number' ? c.about_run_version : null);

/** The log's sections: the project as a whole, then one per run. */
export const REVIEW = 'review';
export const sectionOf = (c: RunComment) => (aboutRun(c) === null ? REVIEW : `run-${aboutRun(c)}`);

const ABSOLUTE = 'MMM D, YYYY · h:mm A';
export const absolute = (value: string | null | undefined) => (value ? dayjs(value).format(ABSOLUTE) : '');

export function initialsOf(name: string): string {
  const parts = name.split(/[\s@._-]+/).filter(Boolean);
  return (parts.length > 1 ? parts[0]![0]! + parts[1]![0]! : (parts[0] ?? '?').slice(0, 2)).toUpperCase();
}

/** A whole-project comment written while an earlier run was current. */
export function writtenDuring(c: RunComment, currentRun: number): number | null {
  if (aboutRun(c) !== null) return null;
  const run = c.run_version ?? null;
  return run !== null && run !== currentRun ? run : null;
}

export const plural = (n: number, word: string): string => `${n.toLocaleString()} ${word}${n === 1 ? '' : 's'}`;
export const commentsLabel = (n: number): string => (n === 0 ? 'No comments' : plural(n, 'comment'));

// ---- exports ----

export interface LogExportInput {
  reviewTitle: string;
  jobId: string;
  pinnedRunVersion: number | null;
  runs: readonly RunEntry[];
  comments: readonly RunComment[];
}

export function exportDateTime(value: string | null | undefined): string {
  if (!value) return '';
  const d = dayjs(value);
  return d.isValid() ? d.format('YYYY-MM-DD HH:mm') : '';
}

/** A line-initial "#" would open a heading in the transcript. */
export function escapeHeadings(body: string): string {
  return body.replace(/^([ \t]*)#/gm, '$1\\#');
}

function commentBlock(c: RunComment): string {
  const lines = [`**${authorOf(c)}** · ${exportDateTime(c.created_at)}${c.edited_at ? ' · edited' : ''}`];
  if (c.quote_text) {
    lines.push('', `> *${c.quote_label || 'Quoted reasoning'}*`);
    for (const line of c.quote_text.split('\n')) lines.push(`> ${line}`);
  }
  lines.push('', escapeHeadings(c.body ?? ''), '');
  return lines.join('\n');
}

const criteriaLines = (items: readonly string[]): string[] => (items.length === 0 ? ['- (none)'] : items.map((c) => `- ${c}`));

export function runLogMarkdown(input: LogExportInput, now: Date = new Date()): string {
  const lines: string[] = [`# Run log — ${input.reviewTitle}`, ''];
  lines.push(`Exported ${dayjs(now).format('YYYY-MM-DD HH:mm')} · Folvendrix review ${input.jobId}`);
  lines.push(input.pinnedRunVersion === null ? 'Pinned run: none (the latest run is the default)' : `Pinned run: run ${input.pinnedRunVersion}`);
  lines.push('');
  const review = input.comments.filter((c) => aboutRun(c) === null);
  lines.push('## Review discussion', '', review.length ? review.map(commentBlock).join('\n') : '_No comments about the review as a whole._', '');
  for (const run of input.runs) {
    const tags = [run.current ? 'current' : null, run.pinned ? 'pinned' : null].filter(Boolean);
    let heading = `## Run ${run.version}`;
    if (tags.length) heading += ` (${tags.join(', ')})`;
    if (run.pipelineVersion) heading += ` — Folvendrix v${run.pipelineVersion}`;
    lines.push(heading, '');
    let started = run.runBy ? `Started by ${run.runBy}` : 'Started';
    if (run.startedAt) started += ` on ${exportDateTime(run.startedAt)}`;
    if (run.completedAt) started += ` · finished ${exportDateTime(run.completedAt)}`;
    lines.push(started);
    if (countsFinal(run)) lines.push(`Included ${run.included} · Excluded ${run.excluded} · of ${run.total}`);
    else lines.push(run.status === 'failed' ? 'This run failed.' : 'This run was still in progress at export time.');
    lines.push('', '**Inclusion criteria**', ...criteriaLines(run.inclusion), '', '**Exclusion criteria**', ...criteriaLines(run.exclusion), '');
    if (run.added.length || run.removed.length) {
      lines.push('**Changes from the previous run**', ...run.added.map((c) => `- + ${c}`), ...run.removed.map((c) => `- \u2212 ${c}`), '');
    }
    const about = input.comments.filter((c) => aboutRun(c) === run.version);
    lines.push('### Comments', '', about.length ? about.map(commentBlock).join('\n') : '_No comments about this run._', '');
  }
  return lines.join('\n').replace(/\n+$/, '');
}

export const LOG_CSV_FIELDS = [
  'review',
  'job_id',
  'entry',
  'run',
  'current',
  'pinned',
  'when',
  'finished',
  'who',
  'pipeline_version',
  'included',
  'excluded',
  'total',
  'inclusion_criteria',
  'exclusion_criteria',
  'criteria_added',
  'criteria_removed',
  'about_run',
  'quote_label',
  'quote_text',
  'comment',
] as const;

const joinCriteria = (items: readonly string[]) => items.join(' | ');

export function runLogCsv(input: LogExportInput): string {
  const base = { review: input.reviewTitle, job_id: input.jobId };
  const runs = input.runs.map((run) => ({
    ...base,
    entry: 'run',
    run: run.version,
    current: run.current ? 'yes' : '',
    pinned: run.pinned ? 'yes' : '',
    when: exportDateTime(run.startedAt),
    finished: exportDateTime(run.completedAt),
    who: run.runBy ?? '',
    pipeline_version: run.pipelineVersion ?? '',
    included: run.included,
    excluded: run.excluded,
    total: run.total,
    inclusion_criteria: joinCriteria(run.inclusion),
    exclusion_criteria: joinCriteria(run.exclusion),
    criteria_added: joinCriteria(run.added),
    criteria_removed: joinCriteria(run.removed),
  }));
  const comments = input.comments.map((c) => ({
    ...base,
    entry: 'comment',
    run: c.run_version ?? '',
    when: exportDateTime(c.created_at),
    finished: exportDateTime(c.edited_at),
    who: authorOf(c),
    about_run: aboutRun(c) ?? 'review',
    quote_label: c.quote_label ?? '',
    quote_text: c.quote_text ?? '',
    comment: c.body ?? '',
  }));
  // Array sort is stable, so equal times keep runs before comments and each in its order.
  const rows = [...runs, ...comments].sort((a, b) => (a.when < b.when ? -1 : a.when > b.when ? 1 : 0));
  return buildCsvText(LOG_CSV_FIELDS, rows, false);
}

export function runLogFileName(reviewTitle: string, format: 'md' | 'csv', slug: (name: string) => string): string {
  return `${slug(reviewTitle)}-run-log.${format}`;
}
