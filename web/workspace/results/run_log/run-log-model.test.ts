import Papa from 'papaparse';
import { describe, expect, it, vi } from 'vitest';

import { fileSlug } from '../../../shell/kit/components/export-csv';
import type { Job } from '../../projects/jobs';
import type { SavedRun } from '../prior_runs/prior-runs-model';
import {
  buildRunEntries,
  loadAllComments,
  loadLatestComments,
  runLogCsv,
  runLogFileName,
  runLogMarkdown,
  writtenDuring,
  type CommentsPage,
  type RunComment,
} from './run-log-model';

const job = (fields: Partial<Job> = {}): Job => ({
  id: 'job-1',
  job_type: 'abstract_screening',
  status: 'complete',
  run_version: 3,
  pinned_run_version: null,
  last_run_at: '2026-12-20T10:00:00Z',
  completed_at: '2026-12-20T11:00:00Z',
  run_by_name: 'Tess Tester',
  pipeline_version: '2026.11',
  ...fields,
});

const saved = (run_version: number, inclusion: string[], exclusion: string[], extra: Partial<SavedRun> = {}): SavedRun => ({
  run_version,
  total: 100,
  included_count: 10 * run_version,
  excluded_count: 100 - 10 * run_version,
  inclusion_criteria: inclusion,
  exclusion_criteria: exclusion,
  started_at: `2026-12-0${run_version}T09:00:00Z`,
  completed_at: `2026-12-0${run_version}T09:30:00Z`,
  run_by_email: 'ana@example.org',
  ...extra,
});

const comment = (id: number, fields: Partial<RunComment> = {}): RunComment => ({
  id: String(id),
  body: `comment ${id}`,
  author_name: 'Ana Ruiz',
  created_at: new Date(Date.UTC(2026, 11, 21, 8, 0, id)).toISOString(),
  run_version: 3,
  about_run_version: null,
  ...fields,
});

function pagedFetch(total: number, failAt?: number) {
  const all = Array.from({ length: total }, (_, i) => comment(i));
  return vi.fn(async (limit: number, offset: number): Promise<CommentsPage> => {
    if (offset === failAt) throw new Error('page failed');
    return { comments: all.slice(offset, offset + limit), total, limit, can_comment: true };
  });
}

const current = { included_count: 31, excluded_count: 69, total: 100 };

describe('run entries', () => {
  it('orders saved runs, adds the current run and lists a moved criterion as removed and added', () => {
    const runs = buildRunEntries(job({ pinned_run_version: 2 }), current, [saved(2, ['Adults', 'RCTs'], []), saved(1, ['Adults'], [])], ['Adults'], ['RCTs']);
    expect(runs.map((r) => [r.version, r.current, r.pinned])).toEqual([
      [1, false, false],
      [2, false, true],
      [3, true, false],
    ]);
    expect(runs[0]).toMatchObject({ added: [], removed: [], runBy: 'ana@example.org' });
    expect(runs[1]).toMatchObject({ added: ['RCTs'], removed: [] });
    expect(runs[2]).toMatchObject({ added: ['RCTs'], removed: ['RCTs'], startedAt: '2026-12-20T10:00:00Z', included: 31, total: 100 });
  });

  it('marks a whole-project comment written in an earlier run', () => {
    expect(writtenDuring(comment(1, { run_version: 2 }), 3)).toBe(2);
    expect(writtenDuring(comment(1, { run_version: 3 }), 3)).toBeNull();
    expect(writtenDuring(comment(1, { run_version: 2, about_run_version: 2 }), 3)).toBeNull();
  });
});

describe('loading comments', () => {
  it('shows the latest 500 of 730 with a second request at offset 230', async () => {
    const fetch = pagedFetch(730);
    const page = await loadLatestComments(fetch);
    expect(fetch.mock.calls).toEqual([
      [500, 0],
      [500, 230],
    ]);
    expect(page.comments[0]!.id).toBe('230');
    expect(page.comments).toHaveLength(500);
  });

  it('loads every comment for a download, and a failed page fails it', async () => {
    const all = await loadAllComments(pagedFetch(730));
    expect(all.map((c) => c.id)).toEqual(Array.from({ length: 730 }, (_, i) => String(i)));
    await expect(loadAllComments(pagedFetch(730, 500))).rejects.toThrow('page failed');
  });
});

describe('log files', () => {
  const runs = buildRunEntries(
    job({ pinned_run_version: 3 }),
    current,
    [saved(1, ['Adults'], []), saved(2, ['Adults'], ['Reviews'], { started_at: null })],
    ['Adults'],
    ['Reviews'],
  );
  const input = (comments: RunComment[]) => ({ reviewTitle: 'My Review', jobId: 'job-1', pinnedRunVersion: 3, runs, comments });

  it('writes the italic lines when there are no comments, and tags a pinned current run', () => {
    const md = runLogMarkdown(input([]), new Date(2026, 11, 27, 9, 5));
    expect(md.startsWith('# Run log — My Review\n\nExported 2026-12-27 09:05 · Folvendrix review job-1\nPinned run: run 3\n')).toBe(true);
    expect(md).toContain('## Review discussion\n\n_No comments about the review as a whole._\n');
    expect(md.match(/_No comments about this run\._/g)).toHaveLength(3);
    expect(md).toContain('## Run 3 (current, pinned) — Folvendrix v2026.11');
    expect(md).toContain('**Changes from the previous run**\n- + Reviews\n');
    expect(md.endsWith('\n')).toBe(false);
  });

  it('escapes line-initial number signs and quotes reasoning', () => {
    const md = runLogMarkdown(input([comment(1, { body: '# x\n  # y\nnot # z', about_run_version: 2, quote_label: 'Paper A', quote_text: 'include: fits\nsecond' })]));
    expect(md).toContain('\\# x\n  \\# y\nnot # z');
    expect(md).toContain('> *Paper A*\n> include: fits\n> second');
    expect(md).not.toMatch(/^# x/m);
  });

  it('guards formulas and sorts a run without a start first in the CSV', () => {
    const csv = runLogCsv(input([comment(1, { body: '=1+1' }), comment(2, { body: 'about run 1', about_run_version: 1 })]));
    const rows = Papa.parse<Record<string, string>>(csv, { header: true }).data;
    expect(rows.map((r) => [r.entry, r.run])).toEqual([
      ['run', '2'],
      ['run', '1'],
      ['run', '3'],
      ['comment', '3'],
      ['comment', '3'],
    ]);
    expect(rows[3]).toMatchObject({ comment: "'=1+1", about_run: 'review', who: 'Ana Ruiz' });
    expect(rows[4]!.about_run).toBe('1');
    expect(rows[2]).toMatchObject({ current: 'yes', pinned: 'yes', exclusion_criteria: 'Reviews' });
    expect(csv.includes('\r\n')).toBe(true);
  });

  it('holds all 730 comments in both files', async () => {
    const comments = await loadAllComments(pagedFetch(730));
    expect(runLogMarkdown(input(comments)).match(/\*\*Ana Ruiz\*\*/g)).toHaveLength(730);
    expect(Papa.parse(runLogCsv(input(comments)), { header: true }).data.filter((r) => (r as { entry: string }).entry === 'comment')).toHaveLength(730);
  });

  it('is named after the review', () => {
    expect(runLogFileName('My Review', 'md', fileSlug)).toBe('my-review-run-log.md');
    expect(runLogFileName('', 'csv', fileSlug)).toBe('results-run-log.csv');
  });
});
