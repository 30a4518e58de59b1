import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setDownloadHandler, type DownloadRequest } from '../../../shell/kit/desktop/downloads';
import { fakeService, reply, type SentRequest } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { LOAD_FAILED, ScreeningResultsView } from './ScreeningResultsView';

// Three pages of 25 rows clicked through: slow on a busy machine, so more time than the default.
vi.setConfig({ testTimeout: 45_000 });

const TOTAL = 60;
const paper = (i: number) => ({
  id: `p${i}`,
  title: i === 0 ? '' : `Paper ${i}`,
  abstract: `About ${i}`,
  decision: i === 0 ? '' : i % 3 === 0 ? 'include' : 'exclude',
  auto_label: 'Wrong population',
  reasoning: i === 0 ? '' : `Reason ${i}`,
  retraction: i === 1 ? { kind: 'expression_of_concern' } : null,
});

function job(fields: Record<string, unknown> = {}) {
  return {
    id: 'j1',
    job_type: 'abstract_screening',
    status: 'complete',
    contains_phi: false,
    access: 'owner',
    run_version: 1,
    abstract_screening_job: {
      review_title: 'Naps and memory',
      research_question: 'Do naps help?',
      total_papers: TOTAL,
      included_count: 20,
      excluded_count: 40,
      workload_reduction: 0.5,
      raw_inclusion_criteria: 'Adults\n\n  Randomised  ',
      raw_exclusion_criteria: '',
      run_history: [],
    },
    ...fields,
  };
}

function page(request: SentRequest, fields: Record<string, unknown> = {}) {
  const offset = Number(request.query.get('offset'));
  const limit = Number(request.query.get('limit'));
  return { job: job(fields), papers: Array.from({ length: Math.max(0, Math.min(limit, TOTAL - offset)) }, (_, k) => paper(offset + k)), total: TOTAL };
}

const downloads: DownloadRequest[] = [];
beforeEach(() => {
  downloads.length = 0;
  setDownloadHandler(async (request) => {
    downloads.push(request);
    return true;
  });
});
afterEach(() => {
  setDownloadHandler(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function setUp(routes: Record<string, unknown> = {}, props: Partial<Parameters<typeof ScreeningResultsView>[0]> = {}) {
  const service = fakeService({
    'GET user/credits': { credits_remaining: 10 },
    'GET jobs/j1/results/': (r: SentRequest) => page(r),
    'GET jobs/j1/label_counts': { included: 20, excluded: 40, exclusion_labels: [{ label: 'Wrong population', count: 40 }] },
    'GET jobs/j1/retractions': { supported: true, living: false, living_checked_at: null, items: [] },
    'GET jobs/j1/stages': { abstracts: { id: 'j1', status: 'complete' } },
    'POST notifications/clear': { cleared: 1 },
    'GET jobs/j1/export.csv': reply(200, 'a,b', { 'Content-Disposition': 'attachment; filename="naps.csv"' }),
    'POST jobs/j1/export.csv': reply(200, 'a,b'),
    ...routes,
  });
  const view = renderSignedIn(<ScreeningResultsView jobId="j1" onClose={() => undefined} {...props} />);
  return { ...view, service };
}

const papersTab = () => screen.getByRole('tab', { name: /Papers/ });

describe('loading the results', () => {
  it('shows only the last page asked for when an earlier answer comes late', async () => {
    let releaseTwo: () => void = () => undefined;
    const { user } = setUp({
      'GET jobs/j1/results/': (r: SentRequest) => (r.query.get('offset') === '25' ? new Promise((resolve) => (releaseTwo = () => resolve(page(r)))) : page(r)),
    });
    await user.click(await screen.findByRole('tab', { name: /Papers/ }));
    await user.click(screen.getByRole('button', { name: '2' }));
    await user.click(screen.getByRole('button', { name: '3' }));
    await screen.findByText('Showing 51–60 of 60');
    await act(async () => releaseTwo());
    await flush();
    expect(screen.getByText('Showing 51–60 of 60')).toBeInTheDocument();
    expect(screen.queryByText('Paper 30')).toBeNull();
  });

  it.each([
    ['full_text_screening', 'full-text'],
    ['discovery_export', 'export'],
    ['data_extraction', 'extraction'],
  ])('reopens a %s job as %s and shows nothing of it', async (type, kind) => {
    const onWrongKind = vi.fn();
    setUp({ 'GET jobs/j1/results/': (r: SentRequest) => ({ ...page(r), job: job({ job_type: type }) }) }, { onWrongKind });
    await waitFor(() => expect(onWrongKind).toHaveBeenCalledWith(kind));
    expect(screen.queryByRole('heading', { level: 1 })).toBeNull();
  });

  it('a drug-safety job is not redirected and has no results', async () => {
    const onWrongKind = vi.fn();
    setUp({ 'GET jobs/j1/results/': { job: { id: 'j1', job_type: 'pharmacovigilance', status: 'complete' }, papers: [], total: 0 } }, { onWrongKind });
    await screen.findByText('Results not found.');
    expect(onWrongKind).not.toHaveBeenCalled();
  });

  it('says loading failed in its own words and tries again on request', async () => {
    let fail = true;
    const { user } = setUp({ 'GET jobs/j1/results/': (r: SentRequest) => (fail ? reply(500, { detail: 'Traceback: boom' }) : page(r)) });
    await screen.findByText(LOAD_FAILED);
    expect(screen.queryByText(/Traceback/)).toBeNull();
    fail = false;
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByRole('heading', { level: 1, name: 'Naps and memory' });
  });

  it.each([
    ['a failed run its reason', { status: 'failed', error_message: 'The records file could not be read.' }, 'This screening failed', 'The records file could not be read.'],
    ['a failed run without one a plain reason', { status: 'failed' }, 'This screening failed', 'It stopped before it finished.'],
    ['a running run that it is not final', { status: 'running' }, 'This screening is still running', 'The results below are not final'],
  ])('shows for %s', async (_, fields, title, text) => {
    setUp({ 'GET jobs/j1/results/': (r: SentRequest) => page(r, fields) });
    await screen.findByRole('heading', { level: 1, name: 'Naps and memory' });
    const notice = document.querySelector('[data-run-state]') as HTMLElement;
    expect(notice).toHaveTextContent(title);
    expect(notice).toHaveTextContent(text);
  });

  it('an unknown project says it was not found, with nothing to try again', async () => {
    setUp({ 'GET jobs/j1/results/': reply(404, { detail: 'Not Found' }) });
    expect(await screen.findByText("This project wasn't found. It may have been deleted, or its link is wrong.")).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
    expect(screen.queryByText(LOAD_FAILED)).toBeNull();
  });

  it('clears the job notices once, whatever pages follow', async () => {
    const { user, service } = setUp();
    await user.click(await screen.findByRole('tab', { name: /Papers/ }));
    await user.click(screen.getByRole('button', { name: '2' }));
    await screen.findByText('Showing 26–50 of 60');
    await flush();
    expect(service.calls('POST notifications/clear').map((r) => r.body)).toEqual([{ job_id: 'j1', kinds: ['job_complete', 'job_failed'] }]);
  });

  it('shows the header, counts and criteria of the record', async () => {
    const { user } = setUp({}, { onStartFullText: () => undefined, onRerun: () => undefined });
    await screen.findByText('20 papers made it through. Full text is ready when you are.');
    expect(screen.getByRole('button', { name: 'Rerun with criteria' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Start full text' })).toBeEnabled();
    await user.click(screen.getByRole('tab', { name: 'Criteria' }));
    const inclusion = screen.getByRole('region', { name: 'Inclusion criteria' });
    expect(
      within(inclusion)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['Adults', 'Randomised']);
    expect(within(screen.getByRole('region', { name: 'Exclusion criteria' })).getByText('None recorded.')).toBeInTheDocument();
  });
});

describe('selection and exports', () => {
  it('sends papers chosen on three pages as one list of ids', async () => {
    const { user, service } = setUp();
    await user.click(await screen.findByRole('tab', { name: /Papers/ }));
    await screen.findByText('Showing 1–25 of 60');
    const tick = async (n: number) => user.click(screen.getAllByRole('checkbox', { name: 'Select row' })[n]!);
    await tick(2);
    await user.click(screen.getByRole('button', { name: '2' }));
    await screen.findByText('Showing 26–50 of 60 · 1 selected');
    await tick(0);
    await user.click(screen.getByRole('button', { name: '3' }));
    await screen.findByText('Showing 51–60 of 60 · 2 selected');
    await tick(4);
    await user.click(screen.getByRole('button', { name: 'Selected (3)' }));
    await waitFor(() => expect(service.calls('POST jobs/j1/export.csv')).toHaveLength(1));
    expect(service.calls('POST jobs/j1/export.csv')[0]!.body).toEqual({ decision: 'all', include_ids: ['p2', 'p25', 'p54'] });
    await waitFor(() => expect(downloads.map((d) => d.fileName)).toEqual(['naps-and-memory-selected.csv']));
  });

  it('whole review with nothing un-chosen exports everything by GET', async () => {
    const { user, service } = setUp();
    await user.click(await screen.findByRole('tab', { name: /Papers/ }));
    await user.click(await screen.findByRole('checkbox', { name: 'Select all rows' }));
    await screen.findByText('Showing 1–25 of 60 · 60 (all) selected');
    await user.click(screen.getAllByRole('checkbox', { name: 'Select row' })[0]!);
    await screen.findByText('Showing 1–25 of 60 · 59 (all) selected');
    expect(screen.getByRole('checkbox', { name: 'Select all rows' })).toHaveAttribute('data-indeterminate', 'true');
    await user.click(screen.getAllByRole('checkbox', { name: 'Select row' })[0]!);
    await user.click(screen.getByRole('button', { name: 'Selected (60)' }));
    await waitFor(() => expect(service.calls('GET jobs/j1/export.csv')).toHaveLength(1));
    expect(service.calls('GET jobs/j1/export.csv')[0]!.query.get('decision')).toBe('all');
    await waitFor(() => expect(downloads.map((d) => d.fileName)).toEqual(['naps.csv']));
  });

  it('declining the patient-data question sends nothing', async () => {
    const { user, service } = setUp({ 'GET jobs/j1/results/': (r: SentRequest) => page(r, { contains_phi: true }) });
    await user.click(await screen.findByRole('tab', { name: /Papers/ }));
    await user.click(await screen.findByRole('button', { name: 'All (60)' }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Download file' })).getByRole('button', { name: 'Cancel' }));
    await flush();
    expect(service.calls('GET jobs/j1/export.csv')).toHaveLength(0);
    expect(downloads).toHaveLength(0);
  });

  it('marks a flagged title and quotes a paper without title or reasoning into the run log', async () => {
    const { user } = setUp();
    await user.click(await screen.findByRole('tab', { name: /Papers/ }));
    await screen.findByText('[Expression of concern] Paper 1');
    await user.click(screen.getAllByRole('button', { name: 'Quote' })[0]!);
    expect(screen.getByRole('tab', { name: 'Run log' })).toHaveAttribute('aria-selected', 'true');
    const staged = document.querySelector('[data-staged-quote]')!;
    expect(staged).toHaveTextContent('Untitled');
    expect(staged).toHaveTextContent('(no reasoning recorded)');
  });
});

describe('rights', () => {
  it('a viewer cannot quote or rerun and sees how the project is shared with them', async () => {
    const { user } = setUp(
      { 'GET jobs/j1/results/': (r: SentRequest) => page(r, { access: 'viewer', owner_name: 'Ana Ruiz' }) },
      { onRerun: () => undefined, onStartFullText: () => undefined },
    );
    await screen.findByRole('heading', { level: 1, name: 'Naps and memory' });
    expect(screen.getByRole('button', { name: 'Rerun with criteria' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Start full text' })).toBeDisabled();
    await user.click(papersTab());
    const quotes = await screen.findAllByRole('button', { name: 'Quote' });
    expect(quotes.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await user.click(screen.getByRole('tab', { name: 'Sharing' }));
    expect(screen.getByText(/Shared by Ana Ruiz/)).toBeInTheDocument();
    expect(screen.queryByRole('textbox', { name: 'Email' })).toBeNull();
  });
});
