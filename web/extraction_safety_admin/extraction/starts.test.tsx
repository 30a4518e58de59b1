import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import type { UploadEntry } from '../../shell/kit/upload/upload-model';
import { ExtractDataDialog } from './ExtractDataDialog';
import { ExtractionUploadPanel, FinishedProjectPicker } from './ExtractionUploadPanel';

vi.mock('../../shell/kit/pdf', async (original) => ({ ...(await original<object>()), countPdfPages: async () => 3 }));
import { uploadBody, uploadButtonLabel, uploadReady } from './start-model';

const FT = 'ft-1';
const included = (n: number, pages: number | null = 5) =>
  Array.from({ length: n }, (_, i) => ({ id: `doc-${i + 1}`, original_filename: `paper-${i + 1}.pdf`, n_pages: pages, decision: 'include', pdf_available: true }));

function openDialog(answer: unknown, { unlimited = false } = {}) {
  const api = fakeService({
    [`GET jobs/${FT}/full_text_results/`]: answer,
    [`POST jobs/${FT}/extraction`]: { job_id: 'new-job' },
    'GET user/credits': { role: unlimited ? 'unlimited' : 'researcher', credits_remaining: 500 },
  });
  const started: string[] = [];
  renderSignedIn(<ExtractDataDialog opened onClose={() => undefined} jobId={FT} onStarted={(id) => started.push(id)} />, { provider: unlimited });
  return { api, started };
}
const boxes = () => screen.getAllByRole('checkbox') as HTMLInputElement[];
const startButton = () => screen.getByRole('button', { name: 'Start extraction setup' });

describe('the Extract data dialog', () => {
  it('ticks the first 80 of 120, holds the 81st until one is unticked, and starts with the picks', async () => {
    const { api, started } = openDialog({
      documents: [...included(120), { id: 'x', decision: 'exclude', pdf_available: true }, { id: 'y', decision: 'include', pdf_available: false }],
    });
    await screen.findByText('paper-1.pdf · 5 pages · 20 credits');
    expect(boxes()).toHaveLength(120);
    expect(boxes().filter((b) => b.checked)).toHaveLength(80);
    expect(boxes()[80]).toBeDisabled();
    expect(screen.getByTestId('extract-summary')).toHaveTextContent('80 papers · 400 pages · 1,600 credits. Limit 80 papers reached');
    fireEvent.click(boxes()[80]!);
    expect(boxes()[80]!.checked).toBe(false);
    fireEvent.click(boxes()[0]!);
    expect(boxes()[80]).toBeEnabled();
    fireEvent.click(boxes()[80]!);
    expect(boxes()[80]!.checked).toBe(true);
    fireEvent.click(startButton());
    await waitFor(() => expect(started).toEqual(['new-job']));
    const ids = (api.calls(`POST jobs/${FT}/extraction`)[0]!.body as { document_ids: string[] }).document_ids;
    expect(ids).toHaveLength(80);
    expect(ids).not.toContain('doc-1');
    expect(ids).toContain('doc-81');
    const query = api.calls(`GET jobs/${FT}/full_text_results/`)[0]!.query;
    expect([query.get('limit'), query.get('offset'), query.get('include_reasoning')]).toEqual(['500', '0', 'false']);
    // 120 rows re-rendered on every tick: room for a loaded machine.
  }, 30_000);

  it.each([
    ['no limit', undefined],
    ['a limit of 0', 0],
  ])('with %s, 1,001 pages are over the 1,000-page limit', async (_, limit) => {
    openDialog({ documents: [...included(1, 1000), ...included(1, 1).map((d) => ({ ...d, id: 'one-more' }))], extraction_max_pages_per_job: limit });
    expect(await screen.findByText('1,001 pages, over the 1,000-page limit for one extraction. Deselect some papers.')).toBeInTheDocument();
    expect(startButton()).toBeDisabled();
  });

  it.each([
    [3, '1 paper · 3 pages · 50 credits · under 50 credits of work, so the 50-credit minimum applies'],
    [12, '1 paper · 12 pages · 50 credits · under 50 credits of work, so the 50-credit minimum applies'],
    [13, '1 paper · 13 pages · 52 credits'],
  ])('%i pages read %s', async (pages, text) => {
    openDialog({ documents: included(1, pages) });
    await waitFor(() => expect(screen.getByTestId('extract-summary')).toHaveTextContent(text));
    expect(screen.getByTestId('extract-summary').textContent).toBe(text);
  });

  it('shows no credit figure or note to the unlimited role, and unknown pages as such', async () => {
    openDialog({ documents: [...included(1, 3), { ...included(1, null)[0]!, id: 'nopages', original_filename: 'scan.pdf' }] }, { unlimited: true });
    expect(await screen.findByText('scan.pdf · pages unknown')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByText('paper-1.pdf · 3 pages')).toBeInTheDocument());
    expect(screen.getByTestId('extract-summary').textContent).toBe('2 papers · 3 pages');
    expect(screen.queryByText(/Credits are charged/)).toBeNull();
  });

  it.each([
    [{ documents: [] }, 'No included PDFs are still available.'],
    [reply(500, { detail: 'Results are unavailable.' }), 'Results are unavailable.'],
  ])('an empty or failed load reads its text and keeps the start disabled', async (answer, text) => {
    openDialog(answer);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(startButton()).toBeDisabled();
  });

  it('a refused start stays open with the message', async () => {
    const { api, started } = openDialog({ documents: included(2) });
    api.answer(`POST jobs/${FT}/extraction`, reply(422, { detail: '90 papers are more than the 80 one extraction can take.' }));
    await screen.findByText('paper-1.pdf · 5 pages · 20 credits');
    fireEvent.click(startButton());
    expect(await screen.findByText('90 papers are more than the 80 one extraction can take.')).toBeInTheDocument();
    expect(started).toEqual([]);
  });
});

const entry = (i: number, fields: Partial<UploadEntry> = {}): UploadEntry => ({
  localId: `l${i}`,
  file: new File([], `f${i}.pdf`),
  fileName: `f${i}.pdf`,
  sizeBytes: 1,
  documentId: `doc${i}`,
  status: 'uploaded',
  pages: 3,
  ...fields,
});
const ready = { title: 'Biosimilars', question: '', brief: 'x'.repeat(20) };

describe('the upload panel', () => {
  it.each([
    ['a brief of 19 characters plus spaces', [entry(1)], { brief: `  ${'x'.repeat(19)}   ` }, false],
    ['a brief of 20 characters', [entry(1)], {}, true],
    ['a blank title', [entry(1)], { title: '   ' }, false],
    ['no uploaded document', [entry(1, { status: 'error', documentId: null })], {}, false],
    ['an upload still going', [entry(1), entry(2, { status: 'uploading', documentId: null })], {}, false],
    ['1,001 pages', [entry(1, { pages: 1000 }), entry(2, { pages: 1 })], {}, false],
    ['a paper of unknown pages', [entry(1, { pages: null })], {}, true],
  ])('%s: ready %s', (_, docs, change, expected) => {
    expect(uploadReady(docs, { ...ready, ...change })).toBe(expected);
  });

  it.each([
    [[], 'Draft the extraction form'],
    [[entry(1, { status: 'uploading', documentId: null })], 'Draft the extraction form'],
    [[entry(1)], 'Draft the form for 1 PDF'],
    [[entry(1), entry(2)], 'Draft the form for 2 PDFs'],
  ])('%j reads %s', (docs, label) => {
    expect(uploadButtonLabel(docs)).toBe(label);
  });

  it.each([
    [undefined, undefined],
    [false, false],
    [true, true],
  ])('contains_phi %s is sent as %s', (answer, sent) => {
    const body = uploadBody([entry(1), entry(2, { status: 'error', documentId: null }), entry(3)], { title: ' T ', question: ' Q ', brief: ` ${'b'.repeat(20)} ` }, answer);
    expect(body).toEqual({
      document_ids: ['doc1', 'doc3'],
      review_title: 'T',
      research_question: 'Q',
      brief: 'b'.repeat(20),
      ...(sent === undefined ? {} : { contains_phi: sent }),
    });
    expect('contains_phi' in body).toBe(sent !== undefined);
  });
});

describe('starting an extraction', () => {
  // Two presses in one go, before the page has drawn the busy button: still one job, one charge.
  it('from uploads sends one request for a double press', async () => {
    let n = 0;
    const api = fakeService({
      'GET user/credits': { role: 'researcher', credits_remaining: 500 },
      'POST full_text/uploads': (r: { body: unknown }) => ({
        uploads: (r.body as { files: unknown[] }).files.map(() => ({ document_id: `d${++n}`, upload_url: 'https://storage.test/put', headers: {} })),
      }),
      'PUT /put': {},
      'POST full_text/uploads/confirm': {},
      'POST extraction': { job_id: 'new-job' },
    });
    const started: string[] = [];
    renderSignedIn(<ExtractionUploadPanel onStarted={(id) => started.push(id)} onStartFullText={() => undefined} onChangePhi={() => undefined} />);
    fireEvent.change(screen.getByTestId('pdf-input'), { target: { files: [new File([new Uint8Array(8)], 'a.pdf', { type: 'application/pdf' })] } });
    fireEvent.change(screen.getByLabelText(/What is this set of papers about/), { target: { value: 'Biosimilars' } });
    fireEvent.change(screen.getByLabelText(/What should we pull out/), { target: { value: 'Study design and the number of patients' } });
    const start = await screen.findByRole('button', { name: 'Draft the form for 1 PDF' });
    await waitFor(() => expect(start).toBeEnabled());
    fireEvent.click(start);
    fireEvent.click(start);
    await waitFor(() => expect(started).toEqual(['new-job']));
    expect(api.calls('POST extraction')).toHaveLength(1);
  });

  it('from a finished project sends one request for a double press', async () => {
    const api = fakeService({
      'GET user/jobs': {
        jobs: [{ id: 'a', job_type: 'full_text_screening', status: 'complete', full_text_screening_job: { review_title: 'Project a', included_count: 4, pdfs_available: 10 } }],
      },
      'POST jobs/a/extraction': { job_id: 'new' },
    });
    const started: string[] = [];
    renderSignedIn(<FinishedProjectPicker onStarted={(id) => started.push(id)} onStartFullText={() => undefined} />, { provider: false });
    const start = await screen.findByRole('button', { name: 'Extract data' });
    fireEvent.click(start);
    fireEvent.click(start);
    await waitFor(() => expect(started).toEqual(['new']));
    expect(api.calls('POST jobs/a/extraction')).toHaveLength(1);
  });
});

describe('the finished project picker', () => {
  const job = (id: string, fields: Record<string, unknown> = {}, ft: Record<string, unknown> = {}) => ({
    id,
    job_type: 'full_text_screening',
    status: 'complete',
    ...fields,
    full_text_screening_job: { review_title: `Project ${id}`, included_count: 4, pdfs_available: 10, ...ft },
  });

  it('lists finished full-text screenings with their reasons, and starts from one with no ids', async () => {
    const api = fakeService({
      'GET user/jobs': {
        jobs: [
          job('a'),
          job('b', { access: 'viewer' }),
          job('c', {}, { pdfs_available: 0 }),
          job('d', { status: 'running' }),
          { id: 'e', job_type: 'abstract_screening', status: 'complete' },
        ],
      },
      'POST jobs/a/extraction': { job_id: 'new' },
    });
    const started: string[] = [];
    renderSignedIn(<FinishedProjectPicker onStarted={(id) => started.push(id)} onStartFullText={() => undefined} />, { provider: false });
    expect(await screen.findByText('Project a')).toBeInTheDocument();
    expect(screen.getByText('Project b')).toBeInTheDocument();
    expect(screen.queryByText('Project d')).toBeNull();
    expect(screen.getAllByText('4 included · 10 PDFs still stored')).toHaveLength(2);
    const buttons = screen.getAllByRole('button', { name: 'Extract data' });
    expect(buttons.map((b) => (b as HTMLButtonElement).disabled)).toEqual([false, true, true]);
    fireEvent.click(buttons[0]!);
    await waitFor(() => expect(started).toEqual(['new']));
    expect(api.calls('POST jobs/a/extraction')[0]!.body).toEqual({});
    const query = api.calls('GET user/jobs')[0]!.query;
    expect([query.get('limit'), query.get('offset'), query.get('scope')]).toEqual(['200', '0', 'mine']);
  });

  it('offers a full-text screening when there are none, and a retry after a failure', async () => {
    const api = fakeService({ 'GET user/jobs': reply(500, { detail: 'Down.' }) });
    renderSignedIn(<FinishedProjectPicker onStarted={() => undefined} onStartFullText={() => undefined} />, { provider: false });
    expect(await screen.findByText('Down.')).toBeInTheDocument();
    api.answer('GET user/jobs', []);
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('button', { name: 'Start a full-text screening' })).toBeInTheDocument();
    await flush();
  });

  it('says which list failed with the service\'s text, not as an empty list, and "Try again" asks for the same list', async () => {
    const api = fakeService({ 'GET user/jobs': reply(503, { detail: 'Jobs are down.' }) });
    renderSignedIn(<FinishedProjectPicker onStarted={() => undefined} onStartFullText={() => undefined} />, { provider: false });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('We could not load your projects.');
    expect(notice).toHaveTextContent('Jobs are down.');
    expect(screen.queryByRole('button', { name: 'Start a full-text screening' })).toBeNull();
    api.answer('GET user/jobs', { jobs: [job('a')] });
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Project a')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    const [first, second] = api.calls('GET user/jobs');
    expect(second?.query.toString()).toBe(first?.query.toString());
  });
});
