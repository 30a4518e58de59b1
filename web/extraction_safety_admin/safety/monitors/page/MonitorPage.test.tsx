import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { STALE_NOTE } from '../../../../shell/kit/components/LoadFailed';
import { bus } from '../../../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../../../tests/load-faults';
import { flush, renderSignedIn } from '../../../../tests/render-signed-in';
import type { MonitorDetail } from '../monitor-records';
import { aRun, detailOf, drugMonitor, DRUG_ID } from '../test-monitors';
import { MonitorPage } from './MonitorPage';
import { RELOAD_MS } from './page-model';

const DETAIL = `GET pv/monitors/${DRUG_ID}`;

function service(detail: MonitorDetail | ReturnType<typeof reply>, extra: Record<string, unknown> = {}) {
  return fakeService({
    'GET user/credits': { balance: 10, role: 'member' },
    [DETAIL]: detail,
    [`GET pv/monitors/${DRUG_ID}/to_retrieve`]: { items: [], untriaged: 0, hidden_older: 0 },
    [`GET pv/monitors/${DRUG_ID}/runs/run-1/papers`]: { items: [] },
    ...extra,
  });
}

const page = (fields: Partial<Parameters<typeof MonitorPage>[0]> = {}) => (
  <MonitorPage monitorId={DRUG_ID} onBack={vi.fn()} onEdit={vi.fn()} onOpenRun={vi.fn()} onChanged={vi.fn()} {...fields} />
);

afterEach(() => {
  vi.useRealTimers();
});

describe('the monitor page', () => {
  it('a paused monitor cannot run, shows its pause reason and no due-now suffix', async () => {
    service(detailOf(drugMonitor({ status: 'paused', pause_reason: 'Paused by your admin.', next_run_at: '2020-01-01' }), [aRun()]));
    renderSignedIn(page());
    expect(await screen.findByText('Paused by your admin. · Runs every week')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Run now' })).toBeDisabled();
    expect(screen.getByText('Resume this monitor to run it.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Resume' })).toBeInTheDocument();
  });

  it.each([
    ['no complete run', [aRun({ status: 'failed' })], false],
    ['a run that found nothing new', [aRun({ status: 'nothing_new' })], true],
  ])('with %s the latest report is offered: %s', async (_name, runs, offered) => {
    service(detailOf(drugMonitor(), runs));
    renderSignedIn(page());
    await screen.findByRole('heading', { name: 'Adalimumab literature' });
    expect(screen.queryByRole('button', { name: 'Latest report' }) !== null).toBe(offered);
  });

  it('Run now posts an empty object, reloads and tells the tab', async () => {
    const onChanged = vi.fn();
    const api = service(detailOf(drugMonitor(), [aRun()]), { [`POST pv/monitors/${DRUG_ID}/run`]: aRun({ id: 'run-2', status: 'running' }) });
    renderSignedIn(page({ onChanged }));
    fireEvent.click(await screen.findByRole('button', { name: 'Run now' }));
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(api.calls(`POST pv/monitors/${DRUG_ID}/run`)[0]?.body).toEqual({});
    expect(api.calls(DETAIL)).toHaveLength(2);
  });

  it('reloads every 5,000 ms only while a run is active', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const api = service(detailOf(drugMonitor(), [aRun({ status: 'running', progress: { stage: 'queued' } })]));
    renderSignedIn(page());
    await screen.findByText('Running now · getting ready');
    expect(api.calls(DETAIL)).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(RELOAD_MS);
    });
    expect(api.calls(DETAIL)).toHaveLength(2);
    api.answer(DETAIL, detailOf(drugMonitor(), [aRun()]));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(RELOAD_MS);
    });
    expect(api.calls(DETAIL)).toHaveLength(3);
    await waitFor(() => expect(screen.queryByText('Running now · getting ready')).toBeNull());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(RELOAD_MS * 3);
    });
    expect(api.calls(DETAIL)).toHaveLength(3);
  });

  it.each([...LOAD_FAULTS, ["the sign-in layer's 401", reply(401, { detail: 'Not authenticated' })]] as Array<[string, unknown]>)(
    'a first load failing after %s says so in plain words, never the bare service text',
    async (_, fault) => {
      service(fault as ReturnType<typeof reply>);
      renderSignedIn(page());
      const notice = await screen.findByRole('alert');
      expect(notice).toHaveTextContent('We could not load this monitor.');
      expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
      expect(notice).not.toHaveTextContent('Not authenticated');
    },
  );

  it('a live run event reloads; a later failure keeps what is shown under the notice, and "Try again" reloads it', async () => {
    const api = service(detailOf(drugMonitor(), [aRun()]));
    renderSignedIn(page());
    await screen.findByRole('heading', { name: 'Adalimumab literature' });
    api.answer(DETAIL, reply(500, { detail: 'The monitor store is being upgraded.' }));
    act(() => bus().emit('monitor_run_finished', { monitor_id: DRUG_ID }));
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('We could not load this monitor.');
    expect(notice).toHaveTextContent('The monitor store is being upgraded.');
    expect(notice).toHaveTextContent(STALE_NOTE);
    expect(screen.getByRole('heading', { name: 'Adalimumab literature' })).toBeInTheDocument();
    api.answer(DETAIL, detailOf(drugMonitor(), [aRun()]));
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(api.calls(DETAIL)).toHaveLength(3);
  });

  it('a first load that fails shows the back button and the error, and "Try again" loads the monitor', async () => {
    const api = service(reply(404, { detail: 'Monitor not found' }));
    renderSignedIn(page());
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('We could not load this monitor.');
    expect(notice).toHaveTextContent('Monitor not found');
    expect(screen.getByRole('button', { name: 'Monitors' })).toBeInTheDocument();
    api.answer(DETAIL, detailOf(drugMonitor(), [aRun()]));
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { name: 'Adalimumab literature' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(api.calls(DETAIL)).toHaveLength(2);
  });

  it('deleting asks first, then goes back to the list', async () => {
    const onBack = vi.fn();
    const api = service(detailOf(drugMonitor(), [aRun()]), { [`DELETE pv/monitors/${DRUG_ID}`]: undefined });
    renderSignedIn(page({ onBack }));
    fireEvent.click(await screen.findByRole('button', { name: 'Delete monitor' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete this monitor?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(onBack).toHaveBeenCalled());
    expect(api.calls(`DELETE pv/monitors/${DRUG_ID}`)).toHaveLength(1);
  });
});

describe('the weekly log', () => {
  it('a run whose papers fail says so with the service\'s text, and "Try again" asks for the same papers again', async () => {
    const PAPERS = `GET pv/monitors/${DRUG_ID}/runs/run-1/papers`;
    const api = service(detailOf(drugMonitor(), [aRun()]), { [PAPERS]: reply(500, { detail: 'Papers are down.' }) });
    renderSignedIn(page());
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('We could not load these papers.');
    expect(notice).toHaveTextContent('Papers are down.');
    api.answer(PAPERS, { items: [{ item_id: 'p1', title: 'A paper', outcome: 'no_adverse_event' }] });
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('A paper')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    const calls = api.calls(PAPERS);
    expect(calls).toHaveLength(2);
    expect(calls[1]?.query.toString()).toBe(calls[0]?.query.toString());
  });

  it('opens only the newest run, offers its filters and reloads the papers per filter', async () => {
    const runs = [
      aRun({ id: 'run-1', outcomes: { no_full_text: 3 }, job_id: 'job-1', reconciliation: { text: 'Read 3.', patients: 0, nil: true } }),
      aRun({ id: 'run-0', window_start: '2026-02-22', window_end: '2026-03-01' }),
    ];
    const api = service(detailOf(drugMonitor(), runs), {
      [`GET pv/monitors/${DRUG_ID}/runs/run-1/papers`]: { items: [{ item_id: 'p1', title: 'A paper', outcome: 'no_full_text' }] },
    });
    const onOpenRun = vi.fn();
    renderSignedIn(page({ onOpenRun }));
    await screen.findByText('A paper');
    expect(screen.getByRole('radio', { name: 'All 3' })).toBeChecked();
    expect(screen.getByRole('radio', { name: 'Needs PDF 3' })).toBeInTheDocument();
    expect(screen.queryByRole('radio', { name: /Cases found/ })).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: 'Needs PDF 3' }));
    await waitFor(() => expect(api.calls(`GET pv/monitors/${DRUG_ID}/runs/run-1/papers`)).toHaveLength(2));
    const [first, second] = api.calls(`GET pv/monitors/${DRUG_ID}/runs/run-1/papers`);
    expect([first?.query.toString(), second?.query.toString()]).toEqual(['limit=500', 'limit=500&status=needs_pdf']);
    expect(api.calls(`GET pv/monitors/${DRUG_ID}/runs/run-0/papers`)).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Open results' }));
    expect(onOpenRun).toHaveBeenCalledWith('job-1');
    await flush();
  });
});
