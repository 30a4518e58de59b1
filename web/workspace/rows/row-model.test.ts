import { describe, expect, it, vi } from 'vitest';

import { RERUN_REFUSAL, PDFS_REMOVED_TEXT, type Job } from '../projects/jobs';
import { makeJob } from '../test-jobs';
import { EXTRACTION_RUNNING_REFUSAL, groupRowModel, jobRowModel, jobSummary, rowStatus, STOP_BEFORE_DELETE, type JobRowOptions } from './row-model';

const NOW = Date.UTC(2026, 5, 10, 12);
const all = (): Required<
  Pick<JobRowOptions, 'onOpenResults' | 'onStartFullText' | 'onStartExtraction' | 'onRerun' | 'onShare' | 'onDelete' | 'onToggleLiving' | 'onLogoChange'>
> => ({
  onOpenResults: vi.fn(),
  onStartFullText: vi.fn(),
  onStartExtraction: vi.fn(),
  onRerun: vi.fn(),
  onShare: vi.fn(),
  onDelete: vi.fn(),
  onToggleLiving: vi.fn(),
  onLogoChange: vi.fn(),
});

const brief = (action: { label: string; disabledReason: string | null } | null) =>
  action === null ? null : action.disabledReason === null ? action.label : `${action.label} (${action.disabledReason})`;

const abstractDone = (fields: Partial<Job> = {}) =>
  makeJob({ job_type: 'abstract_screening', access: 'owner', abstract_screening_job: { review_title: 'Sleep', processed_papers: 40, total_papers: 40 }, ...fields });

describe('a single job row', () => {
  it.each<[string, Job, JobRowOptions, { primary: string | null; menu: string[]; status?: string }]>([
    [
      'a complete own abstract screening without a follow-on',
      abstractDone(),
      { allowStartFullText: true },
      { primary: 'Open results', menu: ['Start full text', 'Rerun', 'Share', 'Living project: off', 'Delete project'], status: 'Done' },
    ],
    [
      'an abstract screening whose full-text stage exists',
      abstractDone({ group_id: 'g' }),
      { allowStartFullText: true },
      { primary: 'Open results', menu: ['Rerun', 'Share', 'Living project: off', 'Delete project'] },
    ],
    ['a failed abstract screening', abstractDone({ status: 'failed' }), {}, { primary: 'Rerun', menu: ['Share', 'Living project: off', 'Delete project'], status: 'Failed' }],
    [
      'a running extraction in stage extracting',
      makeJob({ job_type: 'data_extraction', status: 'running', access: 'owner', data_extraction_job: { stage: 'extracting', processed_documents: 17, total_documents: 40 } }),
      {},
      { primary: `Running… (${EXTRACTION_RUNNING_REFUSAL})`, menu: ['Share', `Delete project (${STOP_BEFORE_DELETE})`], status: 'Running 43%' },
    ],
    [
      'an extraction whose form is ready',
      makeJob({ job_type: 'data_extraction', status: 'running', data_extraction_job: { stage: 'form_ready', total_documents: 40 } }),
      {},
      { primary: 'Open table', menu: ['Share', `Delete project (${STOP_BEFORE_DELETE})`], status: 'Needs you' },
    ],
    [
      'a full-text screening whose PDFs were removed',
      makeJob({ job_type: 'full_text_screening', full_text_screening_job: { total_pdfs: 12, processed_pdfs: 12, pdfs_available: 0 } }),
      {},
      { primary: 'Open results', menu: [`Rerun (${PDFS_REMOVED_TEXT})`, 'Share', 'Living project: off', 'Delete project'] },
    ],
    [
      'a project shared with the user as viewer',
      abstractDone({ access: 'viewer', owner_name: 'Ana Ruiz' }),
      { allowStartFullText: true },
      { primary: 'Open results', menu: ['Start full text (Only the owner can start a full-text screening from this project.)', `Rerun (${RERUN_REFUSAL})`] },
    ],
    [
      'a running Discovery export',
      makeJob({ job_type: 'discovery_export', status: 'running', discovery_export_jobs: [{ query: 'q', domain: 'papers', records_collected: 5, target_records: 10 }] }),
      {},
      { primary: 'View export', menu: [`Delete project (${STOP_BEFORE_DELETE})`], status: 'Running 50%' },
    ],
    [
      'a pending safety check',
      makeJob({ job_type: 'pharmacovigilance', status: 'pending', pv_job: { drug: 'Metformin', n_done: 1, n_articles: 4 } }),
      {},
      { primary: 'Open results', menu: ['Share', `Delete project (${STOP_BEFORE_DELETE})`], status: 'Running 25%' },
    ],
    [
      'a full-text screening that may start an extraction',
      makeJob({ job_type: 'full_text_screening', full_text_screening_job: { total_pdfs: 3, processed_pdfs: 3, included_count: 2, pdfs_available: 3 } }),
      { allowStartExtraction: true },
      { primary: 'Open results', menu: ['Start extraction', 'Rerun', 'Share', 'Living project: off', 'Delete project'] },
    ],
  ])('%s', (_name, job, options, expected) => {
    const model = jobRowModel(job, { ...all(), ...options, now: NOW });
    expect(brief(model.primary)).toBe(expected.primary);
    expect(model.menu.map(brief)).toEqual(expected.menu);
    if (expected.status) expect(model.status.label).toBe(expected.status);
  });

  it('offers no action whose callback is missing', () => {
    const model = jobRowModel(abstractDone(), { allowStartFullText: true, allowStartExtraction: true, now: NOW });
    expect(model.actions).toEqual([]);
    expect(model.logoChangeable).toBe(false);
  });

  it('a viewer sees who shared it and cannot change the logo', () => {
    const model = jobRowModel(abstractDone({ access: 'viewer', owner_name: 'Ana Ruiz', contains_phi: true }), { ...all(), now: NOW });
    expect(model.indicators.map((i) => i.label)).toEqual(['Contains patient data. HIPAA rules apply.', 'From Ana Ruiz · Viewer']);
    expect(model.logoChangeable).toBe(false);
  });

  it('shows at most two indicators, in order', () => {
    const job = makeJob({
      job_type: 'full_text_screening',
      access: 'owner',
      contains_phi: true,
      share_count: 3,
      living: true,
      full_text_screening_job: { pdfs_available: 4, pdfs_expire_at: new Date(NOW + 1.5 * 86_400_000).toISOString() },
    });
    const model = jobRowModel(job, { now: NOW });
    expect(model.indicators.map((i) => i.key)).toEqual(['phi', 'expiry', 'shared', 'living']);
    expect(model.indicators[1]!.label).toBe('PDFs removed tomorrow');
  });

  it.each<[string, Partial<Job> & Pick<Job, 'job_type'>, string]>([
    [
      'safety check with one patient in one article',
      { job_type: 'pharmacovigilance', pv_job: { n_patients: 1, n_articles: 1, monitor_name: 'Weekly metformin' } },
      '1 patient in 1 article',
    ],
    ['safety check with many', { job_type: 'pharmacovigilance', pv_job: { n_patients: 0, n_articles: 1200 } }, '0 patients in 1,200 articles'],
    ['screening in progress', { job_type: 'full_text_screening', status: 'running', full_text_screening_job: { processed_pdfs: 3, total_pdfs: 9 } }, '3 of 9 PDFs screened'],
    ['screening done', { job_type: 'abstract_screening', abstract_screening_job: { processed_papers: 9, total_papers: 9 } }, '9 papers screened'],
    ['screening waiting', { job_type: 'abstract_screening', status: 'pending', abstract_screening_job: { total_papers: 9 } }, 'Waiting to start'],
    [
      'export done',
      {
        job_type: 'discovery_export',
        discovery_export_jobs: [
          { domain: 'papers', records_collected: 1500 },
          { domain: 'trials', records_collected: 2 },
        ],
      },
      'Papers, Clinical trials · 1,502 records after duplicates removed',
    ],
    [
      'export running',
      { job_type: 'discovery_export', status: 'running', discovery_export_jobs: [{ domain: 'patents', records_collected: 5, target_records: 50 }] },
      'Patents · 5 records of 50 requested, before duplicates',
    ],
  ])('summary: %s', (_name, fields, text) => {
    expect(jobSummary(makeJob(fields))).toBe(text);
  });

  it('builds the meta line and its hover text', () => {
    const job = makeJob({
      job_type: 'pharmacovigilance',
      pv_job: { n_patients: 1, n_articles: 1, monitor_name: 'Weekly metformin' },
      last_run_at: new Date(NOW - 5 * 60_000).toISOString(),
      run_version: 3,
      run_by_email: 'k@example.org',
      pinned_run_version: 2,
    });
    const model = jobRowModel(job, { now: NOW });
    expect(model.meta).toBe('1 patient in 1 article · From Weekly metformin · 5 min ago');
    expect(model.metaTitle).toMatch(/^Last run Jun 10, 2026 · Run 3 · by k@example.org · run 2 pinned$/);
  });

  it('caps and rounds the progress, and carries it only while running', () => {
    expect(rowStatus('running', 99.6)).toEqual({ tone: 'running', label: 'Running 100%', progress: 100 });
    expect(rowStatus('running', 0)).toEqual({ tone: 'running', label: 'Running', progress: null });
    expect(rowStatus('done', 50)).toEqual({ tone: 'done', label: 'Done', progress: null });
    expect(rowStatus('todo')).toEqual({ tone: 'idle', label: 'Not started', progress: null });
  });
});

describe('a project group row', () => {
  const group = (a: Partial<Job>, f: Partial<Job>, extractions: Job[] = [], misaligned = false) => ({
    abstract: makeJob({ job_type: 'abstract_screening', group_id: 'g', abstract_screening_job: { review_title: 'Group title' }, ...a }),
    fullText: makeJob({ job_type: 'full_text_screening', group_id: 'g', ...f }),
    extractions,
    misaligned,
  });

  it('a misaligned group says so, is out of sync and offers Align on its full text', () => {
    const callbacks = all();
    const input = group({ access: 'owner' }, { access: 'owner', misaligned: true }, [], true);
    const model = groupRowModel(input, { ...callbacks, now: NOW });
    expect(model.meta).toMatch(/^Abstracts · Full text · full text out of sync · /);
    expect(model.status.label).toBe('Out of sync');
    expect(model.primary?.label).toBe('Open results');
    model.align!();
    expect(callbacks.onStartFullText).toHaveBeenCalledWith(input.abstract.id);
  });

  it('opens the complete extraction first, and is refused deletion while a job runs', () => {
    const callbacks = all();
    const extraction = makeJob({ job_type: 'data_extraction', status: 'complete' });
    const model = groupRowModel(group({ access: 'owner' }, { access: 'owner', status: 'running' }, [extraction]), { ...callbacks, now: NOW });
    expect(model.kind).toBe('extraction');
    model.primary!.onClick();
    expect(callbacks.onOpenResults).toHaveBeenCalledWith(extraction.id, 'extraction');
    expect(model.menu.map(brief)).toEqual(['Share', 'Living project: off', `Delete project (${STOP_BEFORE_DELETE})`]);
  });

  it('treats a lead without access as not owned for the logo, delete and shared indicator', () => {
    const model = groupRowModel(group({ owner_email: 'o@example.org' }, {}), { ...all(), now: NOW });
    expect(model.logoChangeable).toBe(false);
    expect(model.menu.map((a) => a.key)).not.toContain('delete');
    expect(model.indicators.map((i) => i.label)).toContain('From o@example.org · Owner');
  });

  it('switches living on every screening of the group to the opposite of any', () => {
    const callbacks = all();
    const input = group({ access: 'owner', living: true }, { access: 'owner' });
    groupRowModel(input, { ...callbacks, now: NOW })
      .menu.find((a) => a.key === 'living')!
      .onClick();
    expect(vi.mocked(callbacks.onToggleLiving).mock.calls).toEqual([
      [input.abstract.id, false],
      [input.fullText.id, false],
    ]);
  });

  it('offers a rerun for a failed job when nothing is complete', () => {
    const model = groupRowModel(group({ status: 'failed', access: 'viewer', abstract_screening_job: { total_papers: 5 } }, { status: 'pending' }), { ...all(), now: NOW });
    expect(brief(model.primary)).toBe(`Rerun (${RERUN_REFUSAL})`);
  });
});
