import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import { ExtractionPage } from './ExtractionPage';
import { START_POLL_MS } from './ExtractionSteps';
import { doc, extraction, JOB } from './test-state';
import type { ExtractionState } from './records';

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

function serve(state: ExtractionState) {
  const api = fakeService({ [`GET extraction/${JOB}`]: state, 'POST notifications/clear': { cleared: 0 } });
  return { api, gets: () => api.calls(`GET extraction/${JOB}`).length };
}

const render = () => renderSignedIn(<ExtractionPage jobId={JOB} onClose={() => undefined} />, { provider: false });

describe('the extraction page', () => {
  it('reloads on events for its job or for no job, never for another job', async () => {
    const { api, gets } = serve(extraction());
    render();
    await screen.findByRole('heading', { name: 'Biosimilar switching' });
    await flush();
    const before = gets();
    const requests = api.sent.length;
    act(() => bus().emit('job_progress', { job_id: 'another-job', processed: 1, total: 2 }));
    await flush();
    expect(api.sent.length).toBe(requests);
    act(() => bus().emit('extraction_form_ready', undefined));
    await waitFor(() => expect(gets()).toBe(before + 1));
    act(() => bus().emit('job_complete', { job_id: JOB }));
    await waitFor(() => expect(gets()).toBe(before + 2));
  });

  it('keeps unapproved criteria on the Form step with the hint', async () => {
    serve(extraction({ report_criteria_approved: false }));
    render();
    expect(await screen.findByText('Approve the report criteria first.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Confirm and Continue' })).toBeDisabled();
  });

  it('opens a pilot-ready extraction on the Pilot step', async () => {
    serve(extraction({ stage: 'pilot_ready', documents: [doc(1, { is_pilot: true, status: 'complete' }), doc(2)] }));
    render();
    expect(await screen.findByText(/Pilot finished on 1 paper\. 1 remains unextracted\./)).toBeInTheDocument();
  });

  it('shows a running pilot of 3 of 10 with one done', async () => {
    const documents = Array.from({ length: 10 }, (_, i) => doc(i, { is_pilot: i < 3, status: i === 0 ? 'complete' : 'queued' }));
    serve(extraction({ stage: 'pilot_running', documents }));
    render();
    expect(await screen.findByText('Trying the form on 1 of 3 papers')).toBeInTheDocument();
    expect(screen.getByText(/The other 7 are untouched and uncharged\./)).toBeInTheDocument();
    expect(Number(screen.getByRole('progressbar', { name: 'Progress' }).getAttribute('aria-valuenow'))).toBeCloseTo(100 / 3);
  });

  it('counts a start refused as already running as started, and polls every 4,000 ms', async () => {
    const { api, gets } = serve(extraction({ stage: 'pilot_ready', documents: [doc(1)] }));
    api.answer(`POST extraction/${JOB}/run`, reply(409, { detail: 'Extraction Already Running' }));
    // Only the poll's interval is faked, so everything else runs as usual.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    render();
    fireEvent.click(await screen.findByRole('button', { name: /Skip pilot/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Extract all 1 papers (50 credits)' }));
    expect(await screen.findByText('Starting the extraction')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Starting…' })).toBeDisabled();
    await flush();
    const before = gets();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(START_POLL_MS - 1);
    });
    expect(gets()).toBe(before);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(gets()).toBe(before + 1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(START_POLL_MS);
    });
    expect(gets()).toBe(before + 2);
  });

  it.each([
    [reply(409, { detail: { code: 'criteria_unapproved', message: 'Approve first.' } }), 'Approve the report criteria first.'],
    [reply(402, { detail: 'This needs 50 credits.' }), 'This needs 50 credits.'],
  ])('a refused start shows its text', async (answer, text) => {
    const { api } = serve(extraction({ stage: 'pilot_ready', documents: [doc(1)] }));
    api.answer(`POST extraction/${JOB}/run`, answer);
    render();
    fireEvent.click(await screen.findByRole('button', { name: /Skip pilot/ }));
    fireEvent.click(screen.getByRole('button', { name: /Extract all 1 papers/ }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByText('Starting the extraction')).toBeNull();
  });

  it.each([
    [{ stage: 'failed', job: { ...extraction().job, error_message: 'No text in these PDFs.' } }, 'No text in these PDFs.'],
    [{ stage: 'complete' }, 'The extraction is complete.'],
  ] as const)('shows the failure or the finished frame', async (fields, text) => {
    serve(extraction(fields as Partial<ExtractionState>));
    render();
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('shows the first load failure with a way to try again', async () => {
    const api = fakeService({ [`GET extraction/${JOB}`]: reply(500, { detail: 'Service down.' }) });
    render();
    expect(await screen.findByText('Service down.')).toBeInTheDocument();
    api.answer(`GET extraction/${JOB}`, extraction());
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { name: 'Biosimilar switching' })).toBeInTheDocument();
  });

  it('saves unsaved edits on "Save and Continue", staying on Form when the save is refused', async () => {
    const { api } = serve(extraction());
    api.answer(`PUT extraction/${JOB}/form`, reply(422, { detail: { message: 'The form is not valid.', problems: ['Field 1 is bad.'] } }));
    render();
    fireEvent.change(await screen.findByLabelText('Project title'), { target: { value: 'Edited' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save and Continue' }));
    expect(await screen.findByText('Field 1 is bad.')).toBeInTheDocument();
    expect(screen.getByLabelText('Project title')).toHaveValue('Edited');
    api.answer(`PUT extraction/${JOB}/form`, {});
    fireEvent.click(screen.getByRole('button', { name: 'Save and Continue' }));
    expect(await screen.findByRole('heading', { name: 'Pilot · try the form on 2 papers' })).toBeInTheDocument();
    expect(api.calls(`PUT extraction/${JOB}/form`)).toHaveLength(2);
  });

  it('shows the unlimited role no credits on the run button or the run card', async () => {
    fakeService({ [`GET extraction/${JOB}`]: extraction({ stage: 'pilot_ready', documents: [doc(1)] }), 'GET user/credits': { role: 'unlimited', credits_remaining: 0 } });
    renderSignedIn(<ExtractionPage jobId={JOB} onClose={() => undefined} />);
    await flush();
    fireEvent.click(await screen.findByRole('button', { name: /Skip pilot/ }));
    expect(await screen.findByRole('button', { name: 'Extract all 1 papers' })).toBeEnabled();
    expect(screen.queryByText('Credits')).toBeNull();
    expect(screen.queryByText(/50-credit minimum/)).toBeNull();
  });
});
