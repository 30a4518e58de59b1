import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  accessOf,
  canRerunJob,
  combinedMarker,
  daysLeft,
  extractionBlockReason,
  extractionStageText,
  greetingName,
  groupProjects,
  jobMarker,
  jobProgress,
  relativeWhen,
  shareLink,
  EXTRACTION_ACCESS_REFUSAL,
  EXTRACTION_NO_INCLUDED,
  EXTRACTION_PDFS_GONE,
  type Job,
  type ProjectEntry,
} from './jobs';
import { makeJob } from '../test-jobs';

const at = (minute: number) => new Date(Date.UTC(2026, 0, 2, 0, minute)).toISOString();
const ids = (entries: ProjectEntry[]) => entries.map((e) => (e.kind === 'single' ? e.job.id : [e.groupId, e.abstract?.id ?? null, e.fullText.id, e.extractions.map((x) => x.id)]));

describe('groupProjects', () => {
  it('keeps the newer abstract screening of a group and drops the older one', () => {
    const older = makeJob({ id: 'a-old', job_type: 'abstract_screening', group_id: 'g', updated_at: at(1) });
    const newer = makeJob({ id: 'a-new', job_type: 'abstract_screening', group_id: 'g', updated_at: at(3) });
    const full = makeJob({ id: 'f', job_type: 'full_text_screening', group_id: 'g', updated_at: at(2) });
    expect(ids(groupProjects([older, full, newer]))).toEqual([['g', 'a-new', 'f', []]]);
  });

  it('shows only the newest of three extractions of one full text, and lists the others nowhere', () => {
    const full = makeJob({ id: 'f', job_type: 'full_text_screening', updated_at: at(1) });
    const extractions = [2, 5, 3].map((m) => makeJob({ id: `e${m}`, job_type: 'data_extraction', source_job_id: 'f', updated_at: at(m) }));
    const entries = groupProjects([full, ...extractions]);
    expect(ids(entries)).toEqual([['extraction:f', null, 'f', ['e5']]]);
    expect(entries[0]!.sortAt).toBe(Date.parse(at(5)));
  });

  it('lists an extraction without its source as a single entry', () => {
    const lone = makeJob({ id: 'e', job_type: 'data_extraction', source_job_id: 'missing' });
    expect(ids(groupProjects([lone]))).toEqual(['e']);
  });

  it('treats a bucket without both screenings job by job, keeping its group id for a full text with extractions', () => {
    const full = makeJob({ id: 'f', job_type: 'full_text_screening', group_id: 'g', updated_at: at(1) });
    const extraction = makeJob({ id: 'e', job_type: 'data_extraction', source_job_id: 'f', updated_at: at(2) });
    const abstractOnly = makeJob({ id: 'a', job_type: 'abstract_screening', group_id: 'h', updated_at: at(4) });
    expect(ids(groupProjects([full, extraction, abstractOnly]))).toEqual(['a', ['g', null, 'f', ['e']]]);
  });

  it('sorts entries newest first and keeps the input order of ties', () => {
    const a = makeJob({ id: 'a', job_type: 'abstract_screening', updated_at: at(1) });
    const b = makeJob({ id: 'b', job_type: 'abstract_screening', updated_at: at(1) });
    const c = makeJob({ id: 'c', job_type: 'pharmacovigilance', updated_at: undefined, created_at: at(9) });
    expect(ids(groupProjects([a, b, c]))).toEqual(['c', 'a', 'b']);
  });
});

describe('progress and markers', () => {
  it.each<[string, Partial<Job> & Pick<Job, 'job_type'>, { done: number; target: number; progress: number }]>([
    [
      'a pilot at 5 of 20 with 400 documents',
      { job_type: 'data_extraction', data_extraction_job: { stage: 'pilot_running', processed_documents: 5, total_documents: 400, pilot_total: 20 } },
      { done: 5, target: 400, progress: 25 },
    ],
    [
      'an export over its entries',
      {
        job_type: 'discovery_export',
        discovery_export_jobs: [
          { records_collected: 30, target_records: 50 },
          { records_collected: 20, target_records: 50 },
        ],
      },
      { done: 50, target: 100, progress: 50 },
    ],
    ['a safety check', { job_type: 'pharmacovigilance', pv_job: { n_done: 3, n_articles: 4 } }, { done: 3, target: 4, progress: 75 }],
    ['more done than asked', { job_type: 'full_text_screening', full_text_screening_job: { processed_pdfs: 12, total_pdfs: 10 } }, { done: 12, target: 10, progress: 100 }],
    ['nothing known', { job_type: 'abstract_screening' }, { done: 0, target: 0, progress: 0 }],
    ['an unknown type reads the abstract record', { job_type: 'mystery', abstract_screening_job: { processed_papers: 1, total_papers: 2 } }, { done: 1, target: 2, progress: 50 }],
  ])('%s', (_name, fields, expected) => {
    expect(jobProgress(makeJob(fields))).toEqual(expected);
  });

  it('marks jobs and combines them by severity', () => {
    const failed = makeJob({ job_type: 'abstract_screening', status: 'failed' });
    const running = makeJob({ job_type: 'full_text_screening', status: 'running' });
    const synced = makeJob({ job_type: 'full_text_screening', misaligned: true });
    const waiting = makeJob({ job_type: 'data_extraction', status: 'running', data_extraction_job: { stage: 'pilot_ready' } });
    expect([failed, running, synced, waiting].map(jobMarker)).toEqual(['bad', 'running', 'sync', 'warn']);
    expect(combinedMarker([failed, running])).toBe('bad');
    expect(combinedMarker([waiting, running])).toBe('running');
    expect(combinedMarker([makeJob({ job_type: 'abstract_screening' })])).toBe('done');
  });

  it.each<[string, string, number, number, string]>([
    ['form_drafting', 'running', 0, 0, 'Drafting the extraction form'],
    ['pilot_running', 'running', 9, 20, 'Trying the form on 9 / 20 papers'],
    ['pilot_running', 'running', 30, 20, 'Trying the form on 20 / 20 papers'],
    ['pilot_running', 'running', 3, 0, 'Trying the form on a few papers'],
    ['extracting', 'running', 1200, 0, 'Extracting 1,200 / 4,000'],
    ['reporting', 'complete', 1200, 0, '1,200 / 4,000 papers extracted'],
    ['needs_more_coffee', 'running', 0, 0, 'needs more coffee'],
  ])('extraction stage %s (%s, %i done, pilot %i) reads %j', (stage, status, done, pilot, text) => {
    const job = makeJob({
      job_type: 'data_extraction',
      status,
      data_extraction_job: { stage, processed_documents: done, total_documents: 4000, pilot_total: pilot },
    });
    expect(extractionStageText(job)).toBe(text);
  });
});

describe('rights', () => {
  it('reads absent access as owner and unknown access as viewer', () => {
    expect(accessOf({})).toBe('owner');
    expect(accessOf({ access: 'editor' })).toBe('editor');
    expect(accessOf({ access: 'superuser' })).toBe('viewer');
  });

  it.each<[string, Partial<Job>, string | null]>([
    ['a viewer without included PDFs gets the access text', { access: 'viewer', full_text_screening_job: { included_count: 0 } }, EXTRACTION_ACCESS_REFUSAL],
    ['an editor without included PDFs', { access: 'editor', full_text_screening_job: { included_count: 0, pdfs_available: 4 } }, EXTRACTION_NO_INCLUDED],
    ['removed PDFs', { full_text_screening_job: { included_count: 3, pdfs_available: 0 } }, EXTRACTION_PDFS_GONE],
    ['allowed', { full_text_screening_job: { included_count: 3, pdfs_available: 3 } }, null],
  ])('extraction: %s', (_name, fields, reason) => {
    expect(extractionBlockReason(makeJob({ job_type: 'full_text_screening', ...fields }))).toBe(reason);
  });

  it.each<[Partial<Job> & Pick<Job, 'job_type'>, boolean]>([
    [{ job_type: 'abstract_screening', abstract_screening_job: { total_papers: 3 } }, true],
    [{ job_type: 'abstract_screening', status: 'running', abstract_screening_job: { total_papers: 3 } }, false],
    [{ job_type: 'abstract_screening', abstract_screening_job: { total_papers: 0 } }, false],
    [{ job_type: 'full_text_screening', status: 'failed', full_text_screening_job: { pdfs_available: 2 } }, true],
    [{ job_type: 'full_text_screening', full_text_screening_job: { pdfs_available: 0 } }, false],
    [{ job_type: 'data_extraction' }, false],
  ])('canRerunJob %j is %s', (fields, expected) => {
    expect(canRerunJob(makeJob(fields))).toBe(expected);
  });
});

describe('texts', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    [new Date(2026, 5, 10, 12, 0, 30), new Date(2026, 5, 10, 12, 0, 0), 'just now'],
    [new Date(2026, 5, 10, 12, 59), new Date(2026, 5, 10, 12, 0), '59 min ago'],
    [new Date(2026, 5, 10, 12, 30), new Date(2026, 5, 10, 11, 0), '1 hour ago'],
    [new Date(2026, 5, 10, 23, 0), new Date(2026, 5, 10, 1, 0), '22 hours ago'],
    [new Date(2026, 5, 11, 0, 10), new Date(2026, 5, 10, 23, 50), '20 min ago'],
    [new Date(2026, 5, 11, 2, 0), new Date(2026, 5, 10, 23, 0), 'yesterday'],
    [new Date(2026, 5, 11, 2, 0), new Date(2026, 2, 5, 9, 0), 'Mar 5'],
    [new Date(2026, 0, 2, 2, 0), new Date(2025, 11, 5, 9, 0), 'Dec 5, 2025'],
  ])('seen at %s, %s was %j', (now, then, text) => {
    expect(relativeWhen(then, now)).toBe(text);
  });

  it('counts whole days to the PDF removal, never below 0', () => {
    const now = Date.UTC(2026, 0, 1);
    expect(daysLeft(new Date(now + 2.9 * 86_400_000).toISOString(), now)).toBe(2);
    expect(daysLeft(new Date(now - 86_400_000).toISOString(), now)).toBe(0);
    expect(daysLeft(null, now)).toBeNull();
  });

  it('builds share links with the kind of the job and an encoded id', () => {
    expect(shareLink('j 1', 'full_text_screening', 'https://app.example')).toBe('https://app.example/workspace?tab=results&job=j%201&kind=full-text');
    expect(shareLink('j1', 'abstract_screening', 'https://app.example')).toBe('https://app.example/workspace?tab=results&job=j1');
  });

  it.each([
    [{ first_name: '  Tess ' }, { name: 'Someone Else' }, 'Tess'],
    [{ first_name: '' }, { name: 'Ada  Lovelace', email: 'ada@example.org' }, 'Ada'],
    [null, { name: 'ada@example.org', email: 'ada@example.org' }, ''],
    [null, null, ''],
  ])('greets %j / %j as %j', (account, user, name) => {
    expect(greetingName(account, user)).toBe(name);
  });
});
