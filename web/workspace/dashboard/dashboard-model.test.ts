import { describe, expect, it } from 'vitest';

import { groupProjects, type Job } from '../projects/jobs';
import { makeJob } from '../test-jobs';
import {
  canStartExtraction,
  canStartFullText,
  dashboardJobs,
  dashboardView,
  emptyListText,
  expiringJobs,
  expiryTitle,
  filterEntries,
  greeting,
  noFilters,
  pageOf,
  pagerText,
  withoutDeleted,
  withProgress,
  type Filters,
  type TypeFilter,
} from './dashboard-model';

const entryIds = (jobs: Job[], filters: Partial<Filters>) =>
  filterEntries(groupProjects(jobs), { ...noFilters, ...filters }).map((e) => (e.kind === 'single' ? e.job.id : e.groupId));

describe('filters', () => {
  const grouped = [
    makeJob({ id: 'ga', job_type: 'abstract_screening', group_id: 'g', abstract_screening_job: { review_title: 'Sleep' } }),
    makeJob({ id: 'gf', job_type: 'full_text_screening', group_id: 'g' }),
    makeJob({ id: 'ge', job_type: 'data_extraction', source_job_id: 'gf', data_extraction_job: { review_title: 'Spindle outcomes' } }),
  ];
  const singles = [
    makeJob({ id: 'a', job_type: 'abstract_screening', status: 'running', abstract_screening_job: { review_title: 'Statins' } }),
    makeJob({ id: 'f', job_type: 'full_text_screening' }),
    makeJob({ id: 'x', job_type: 'data_extraction' }),
    makeJob({ id: 'p', job_type: 'pharmacovigilance', pv_job: { drug: 'Metformin' } }),
    makeJob({ id: 'fx', job_type: 'full_text_screening' }),
    makeJob({ id: 'fxe', job_type: 'data_extraction', source_job_id: 'fx' }),
  ];
  const jobs = [...grouped, ...singles];

  it.each<[TypeFilter, string[]]>([
    ['combined', ['g']],
    ['abstract_screening', ['a']],
    ['full_text_screening', ['extraction:fx', 'f']],
    ['data_extraction', ['extraction:fx', 'x', 'g']],
    ['pharmacovigilance', ['p']],
  ])('type %s keeps %j', (type, expected) => {
    expect(entryIds(jobs, { type }).sort()).toEqual(expected.sort());
  });

  it('keeps a whole project when only its extraction matches the search, case and blanks aside', () => {
    expect(entryIds(jobs, { search: '  SPINDLE ' })).toEqual(['g']);
    expect(entryIds(jobs, { search: 'metformin' })).toEqual(['p']);
    expect(entryIds(jobs, { status: 'active' })).toEqual(['a']);
  });

  it('a one-day range keeps that local day from midnight to 23:59:59.999', () => {
    const day = new Date(2026, 3, 7);
    const at = (h: number, m: number, s: number, ms: number) => new Date(2026, 3, 7, h, m, s, ms).toISOString();
    const list = [
      makeJob({ id: 'before', job_type: 'abstract_screening', updated_at: new Date(2026, 3, 6, 23, 59, 59, 999).toISOString() }),
      makeJob({ id: 'start', job_type: 'abstract_screening', updated_at: at(0, 0, 0, 0) }),
      makeJob({ id: 'end', job_type: 'abstract_screening', updated_at: at(23, 59, 59, 999) }),
      makeJob({ id: 'after', job_type: 'abstract_screening', updated_at: new Date(2026, 3, 8, 0, 0, 0, 0).toISOString() }),
      makeJob({ id: 'created', job_type: 'abstract_screening', updated_at: undefined, created_at: at(12, 0, 0, 0) }),
    ];
    expect(entryIds(list, { range: { start: day, end: day } }).sort()).toEqual(['created', 'end', 'start']);
    expect(entryIds(list, { range: { start: day, end: null } }).sort()).toEqual(['after', 'created', 'end', 'start']);
  });
});

describe('paging', () => {
  const items = Array.from({ length: 20 }, (_, i) => i);

  it('shows 8 a page and falls back to the last page when the list shrinks', () => {
    expect(pageOf(items, 3)).toEqual({ page: 3, pageCount: 3, items: [16, 17, 18, 19] });
    expect(pageOf(items.slice(0, 12), 3)).toEqual({ page: 2, pageCount: 2, items: [8, 9, 10, 11] });
    expect(pageOf([], 4)).toEqual({ page: 1, pageCount: 1, items: [] });
  });
});

describe('lists and scope', () => {
  const mine = [
    makeJob({ id: 'm1', job_type: 'abstract_screening', status: 'running' }),
    makeJob({ id: 'exp', job_type: 'discovery_export' }),
    makeJob({ id: 'mon', job_type: 'pharmacovigilance', pv_job: { monitor_id: 'x' } }),
  ];

  it('drops exports and monitor-made checks, and falls back to own projects without shared ones', () => {
    const own = dashboardJobs(mine);
    expect(own.map((j) => j.id)).toEqual(['m1']);
    const view = dashboardView(own, [], 'all', noFilters);
    expect(view.scope).toBe('mine');
    expect(view.runningCount).toBe(1);
    const shared = [makeJob({ id: 's1', job_type: 'abstract_screening', access: 'viewer' })];
    expect(dashboardView(own, shared, 'shared', noFilters).entries.map((e) => (e.kind === 'single' ? e.job.id : ''))).toEqual(['s1']);
  });

  it.each([
    ['mine', [], 'all', 0, "You haven't started a screening yet."],
    ['mine', [mine[0]!], 'active', 0, 'None of your projects are running right now.'],
    ['all', [], 'all', 0, 'No projects match your filters.'],
  ] as const)('empty text for scope %s', (scope, own, status, running, text) => {
    expect(emptyListText(scope, own, status, running)).toBe(text);
  });
});

describe('PDF expiry notice', () => {
  const now = Date.UTC(2026, 0, 10);
  const expiring = (id: string, days: number, fields: Partial<Job> = {}) =>
    makeJob({
      id,
      job_type: 'full_text_screening',
      full_text_screening_job: { pdfs_available: 3, pdfs_expire_at: new Date(now + days * 86_400_000 + 3_600_000).toISOString() },
      ...fields,
    });

  it('lists the soonest first and leaves out viewers, commenters, far dates and removed PDFs', () => {
    const jobs = [
      expiring('later', 3),
      expiring('soon', 0),
      expiring('editor', 1, { access: 'editor' }),
      expiring('viewer', 1, { access: 'viewer' }),
      expiring('commenter', 1, { access: 'commenter' }),
      expiring('far', 4),
      expiring('gone', 1, { full_text_screening_job: { pdfs_available: 0, pdfs_expire_at: new Date(now).toISOString() } }),
    ];
    const list = expiringJobs(jobs, now);
    expect(list.map((j) => j.id)).toEqual(['soon', 'editor', 'later']);
    expect(expiryTitle(list, now)).toBe('Original PDFs in 3 projects are removed today');
    expect(expiryTitle([jobs[0]!], now)).toBe('Original PDFs in one project are removed within 3 days');
    const many = Array.from({ length: 1146 }, () => jobs[1]!);
    expect(expiryTitle(many, now)).toBe('Original PDFs in 1,146 projects are removed today');
  });
});

describe('the pager line', () => {
  it.each([
    [20, 1146, 'Showing 20 of 1,146 projects'],
    [1, 1, 'Showing 1 of 1 projects'],
    [0, 0, 'Showing 0 of 0 projects'],
  ])('%i of %i', (onPage, shown, text) => expect(pagerText(onPage, shown)).toBe(text));
});

describe('what rows may start', () => {
  const abstract = makeJob({ id: 'a', job_type: 'abstract_screening', group_id: 'g' });

  it.each<[string, Job[], boolean]>([
    ['no follow-on', [], true],
    ['a running follow-on in its group', [makeJob({ job_type: 'full_text_screening', group_id: 'g', status: 'running' })], false],
    ['a failed follow-on made from it', [makeJob({ job_type: 'full_text_screening', source_job_id: 'a', status: 'failed' })], true],
  ])('full text with %s', (_name, others, allowed) => {
    expect(canStartFullText(abstract, [abstract, ...others])).toBe(allowed);
  });

  it('an extraction only when every earlier one has ended', () => {
    const full = makeJob({ id: 'f', job_type: 'full_text_screening' });
    const done = makeJob({ job_type: 'data_extraction', source_job_id: 'f' });
    const running = makeJob({ job_type: 'data_extraction', source_job_id: 'f', status: 'running' });
    expect(canStartExtraction(full, [full, done])).toBe(true);
    expect(canStartExtraction(full, [full, done, running])).toBe(false);
    expect(canStartExtraction({ ...full, status: 'running' }, [full])).toBe(false);
  });
});

describe('progress in place and deletes', () => {
  it.each<[Partial<Job> & Pick<Job, 'job_type'>, Record<string, unknown>, Partial<Job>]>([
    [
      { job_type: 'abstract_screening', status: 'pending', abstract_screening_job: { processed_papers: 1, total_papers: 10 } },
      { processed: 4 },
      { status: 'running', abstract_screening_job: { processed_papers: 4, total_papers: 10 } },
    ],
    [
      { job_type: 'full_text_screening', full_text_screening_job: { review_title: 'T' } },
      { processed: 2, total: 5 },
      { status: 'running', full_text_screening_job: { review_title: 'T', processed_pdfs: 2, total_pdfs: 5 } },
    ],
    [
      { job_type: 'pharmacovigilance', pv_job: {} },
      { processed: 2, total: 5 },
      { status: 'running', pv_job: { n_done: 2, n_articles: 5 } },
    ],
    [
      { job_type: 'data_extraction', status: 'pending', data_extraction_job: { stage: 'extracting' } },
      { processed: 2, total: 'x' },
      { status: 'pending', data_extraction_job: { stage: 'extracting', processed_documents: 2, total_documents: undefined } },
    ],
  ])('applies a frame to %j', (fields, frame, expected) => {
    expect(withProgress(makeJob(fields), frame)).toMatchObject(expected);
  });

  it('deleting a grouped abstract screening takes its group and what was made from it, not an extraction of the full text', () => {
    const a = makeJob({ id: 'a', job_type: 'abstract_screening', group_id: 'g' });
    const f = makeJob({ id: 'f', job_type: 'full_text_screening', group_id: 'g', source_job_id: 'a' });
    const e = makeJob({ id: 'e', job_type: 'data_extraction', source_job_id: 'f' });
    const other = makeJob({ id: 'o', job_type: 'abstract_screening' });
    expect(withoutDeleted([a, f, e, other], a).map((j) => j.id)).toEqual(['e', 'o']);
  });
});

describe('greeting', () => {
  it.each([
    [0, 'Tess', 'Good morning, Tess'],
    [11, '', 'Good morning'],
    [12, 'Tess', 'Good afternoon, Tess'],
    [17, 'Tess', 'Good afternoon, Tess'],
    [18, 'Tess', 'Good evening, Tess'],
  ])('at %i h', (hour, name, text) => {
    expect(greeting(hour, name)).toBe(text);
  });
});
