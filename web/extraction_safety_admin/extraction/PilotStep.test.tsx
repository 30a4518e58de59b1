import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';

import { fakeService } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import { PilotStep } from './PilotStep';
import type { ExtractionState } from './records';
import { doc, extraction, JOB } from './test-state';

function render(state: ExtractionState, routes: Record<string, unknown> = {}) {
  const api = fakeService({ [`POST extraction/${JOB}/pilot`]: {}, ...routes });
  renderSignedIn(<PilotStep state={state} onChanged={() => undefined} onSkip={() => undefined} />, { provider: false });
  return api;
}
const boxes = () => screen.getAllByRole('checkbox') as HTMLInputElement[];

describe('the pilot', () => {
  it('covers all of 3 papers with a pilot size of 5', () => {
    render(extraction({ documents: [doc(1), doc(2), doc(3)] }));
    expect(screen.getByRole('heading', { name: 'Pilot · try the form on 3 papers' })).toBeInTheDocument();
    expect(boxes().every((b) => b.checked)).toBe(true);
    expect(screen.getByText(/This costs the same as the full run and skips the report\./)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Skip pilot · run all 3' })).toHaveAttribute('data-variant', 'filled');
  });

  it('holds a fourth of 10 papers with a pilot size of 3 until one is unticked, then pilots the picks', async () => {
    const api = render(extraction({ pilot_size: 3, documents: Array.from({ length: 10 }, (_, i) => doc(i)) }));
    expect(screen.getByRole('heading', { name: 'Pilot · try the form on 3 of 10 papers' })).toBeInTheDocument();
    expect(screen.getByText(/The other 7 papers aren't read or charged\. A pilot writes no report\./)).toBeInTheDocument();
    expect(screen.getByText(/Untick one to swap it for another paper\./)).toBeInTheDocument();
    expect(boxes()[3]).toBeDisabled();
    fireEvent.click(boxes()[0]!);
    fireEvent.click(boxes()[3]!);
    expect(
      boxes()
        .map((b) => b.checked)
        .slice(0, 4),
    ).toEqual([false, true, true, true]);
    fireEvent.click(screen.getByRole('button', { name: /Run the pilot on 3 papers/ }));
    await waitFor(() => expect(api.calls(`POST extraction/${JOB}/pilot`)).toHaveLength(1));
    expect(api.calls(`POST extraction/${JOB}/pilot`)[0]!.body).toEqual({ document_ids: ['d1', 'd2', 'd3'] });
  });

  it.each([
    [0, undefined, 'Run the pilot on 1 paper · 50 credits', true],
    [50, undefined, 'Run the pilot on 1 paper · 32 credits', false],
    [50, true, 'Run the pilot on 1 paper · 32 credits', true],
  ] as const)('8 pilot pages with %i charged (flag %s) read %s', (charged, flag, label, note) => {
    render(
      extraction({
        pilot_size: 1,
        credits_charged: charged,
        documents: [doc(1, { n_pages: 8 }), doc(2, { n_pages: 8 })],
        ...(flag === undefined ? {} : { pilot_floor_applied: flag }),
      }),
    );
    expect(screen.getByRole('button', { name: label })).toBeInTheDocument();
    expect(screen.queryByText('Under 50 credits of work, so the 50-credit minimum applies.') !== null).toBe(note);
  });

  it("shows a finished pilot paper's values with an unverified quote, and a failed one's error", async () => {
    const detail = {
      fields: {
        sample_size: { value: '120', quote: 'We enrolled 120 patients.', page: 3, source_type: '', quote_in_paper: true },
        dropouts: { value: '7', quote: 'Seven left early.', page: 4, source_type: 'derived', quote_in_paper: false },
      },
      highlights: {},
    };
    render(
      extraction({
        stage: 'pilot_ready',
        documents: [doc(1, { is_pilot: true, status: 'complete' }), doc(2, { is_pilot: true, status: 'failed', error_message: 'Unreadable scan.' }), doc(3, { stale: true })],
      }),
      { [`GET extraction/${JOB}/documents/d1`]: detail },
    );
    expect(await screen.findByText('quote unverified')).toBeInTheDocument();
    expect(screen.getByText('We enrolled 120 patients.')).toBeInTheDocument();
    expect(screen.getByText('text')).toBeInTheDocument();
    expect(screen.getByText('Unreadable scan.')).toBeInTheDocument();
    expect(screen.getByText('Pilot finished on 2 papers. 1 remains unextracted.')).toBeInTheDocument();
    expect(screen.getByText('out of date')).toBeInTheDocument();
  });

  it('reads a finished pilot paper once across polls, and all of them again when another finishes', async () => {
    const detail = { fields: { sample_size: { value: '120', quote: 'We enrolled 120 patients.', page: 3, source_type: '', quote_in_paper: true } }, highlights: {} };
    const api = fakeService({ [`GET extraction/${JOB}/documents/d1`]: detail, [`GET extraction/${JOB}/documents/d2`]: detail });
    const pilot = (second: 'running' | 'complete') =>
      extraction({ stage: 'pilot_running', documents: [doc(1, { is_pilot: true, status: 'complete' }), doc(2, { is_pilot: true, status: second })] });
    let poll: (state: ExtractionState) => void = () => undefined;
    function Polled() {
      const [state, setState] = useState(() => pilot('running'));
      poll = setState;
      return <PilotStep state={state} onChanged={() => undefined} onSkip={() => undefined} />;
    }
    renderSignedIn(<Polled />, { provider: false });
    await waitFor(() => expect(api.calls(`GET extraction/${JOB}/documents/d1`)).toHaveLength(1));

    // A poll answers with a new state object holding the same documents.
    act(() => poll(pilot('running')));
    await flush();
    expect(api.calls(`GET extraction/${JOB}/documents/d1`)).toHaveLength(1);

    act(() => poll(pilot('complete')));
    await waitFor(() => expect(api.calls(`GET extraction/${JOB}/documents/d2`)).toHaveLength(1));
    expect(api.calls(`GET extraction/${JOB}/documents/d1`)).toHaveLength(2);
  });

  it('locks the boxes and the run for a viewer', () => {
    render(extraction({ can_edit: false }));
    expect(boxes().every((b) => b.disabled)).toBe(true);
    expect(screen.queryByRole('button', { name: /Run the pilot/ })).toBeNull();
  });
});
