import { act, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { bus } from '../../../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../../../tests/load-faults';
import { flush, renderSignedIn } from '../../../../tests/render-signed-in';
import { drugMonitor, watchMonitor } from '../test-monitors';
import { MONITORS_PER_PAGE, MonitorsTab } from './MonitorsTab';

const base = {
  'GET user/credits': { balance: 10, role: 'member' },
  'GET pv/monitors/sources': [],
  'GET pv/criteria/standard': { groups: [], policies: [] },
  'GET pv/labels/available': { available: false, markets: [] },
};
const props = (fields: Partial<Parameters<typeof MonitorsTab>[0]> = {}) => ({ active: true, monitor: null, edit: null, onViewChange: vi.fn(), onOpenRun: vi.fn(), ...fields });

describe('the monitors tab', () => {
  it('shows the empty form for monitor=new without waiting for the list', async () => {
    fakeService({ ...base, 'GET pv/monitors': () => new Promise(() => undefined) });
    renderSignedIn(<MonitorsTab {...props({ monitor: 'new' })} />);
    expect(await screen.findByRole('heading', { name: 'New monitor' })).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: /Name/ })).toHaveValue('');
  });

  it('lists rows with their wording, and a finished run refreshes the last-run text', async () => {
    const api = fakeService({ ...base, 'GET pv/monitors': [drugMonitor({ last_run_status: 'running' }), watchMonitor()] });
    renderSignedIn(<MonitorsTab {...props()} />);
    const rows = await screen.findAllByRole('row');
    expect(within(rows[2] as HTMLElement).getByText('Competitor: Northwind · Melanoma')).toBeInTheDocument();
    expect(within(rows[1] as HTMLElement).getByText('Running now')).toBeInTheDocument();
    api.answer('GET pv/monitors', [drugMonitor(), watchMonitor()]);
    act(() => bus().emit('monitor_run_finished', { monitor_id: 'x' }));
    expect(await screen.findByText('Mar 8 · 2 cases, 1 to review')).toBeInTheDocument();
  });

  it('opens a row by replacing monitor and clearing edit', async () => {
    fakeService({ ...base, 'GET pv/monitors': [drugMonitor()] });
    const view = props();
    renderSignedIn(<MonitorsTab {...view} />);
    (await screen.findByRole('button', { name: 'Open Adalimumab literature' })).click();
    expect(view.onViewChange).toHaveBeenCalledWith({ monitor: drugMonitor().id, edit: null });
  });

  it('does not open the form for a monitor the user no longer has', async () => {
    fakeService({ ...base, 'GET pv/monitors': [drugMonitor()] });
    renderSignedIn(<MonitorsTab {...props({ edit: '7c1d2e3f-0000-4000-8000-0000000000ff' })} />);
    expect(await screen.findByText('This monitor is no longer in your list.')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Edit monitor' })).toBeNull();
  });

  it('shows the load error in place of the table, and "Try again" loads the list', async () => {
    const service = fakeService({ ...base });
    const { user } = renderSignedIn(<MonitorsTab {...props()} />);
    await flush();
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('We could not load your monitors.');
    // The bare "Not Found" of the answer means nothing to the reader.
    expect(notice).toHaveTextContent("It couldn't be found.");
    expect(notice).not.toHaveTextContent('Not Found');
    expect(screen.queryByText('No monitors yet.')).toBeNull();
    service.answer('GET pv/monitors', [drugMonitor()]);
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('table')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('pages a long list, and a refresh that shortens it keeps a page that exists', async () => {
    const many = (n: number) => Array.from({ length: n }, (_, i) => drugMonitor({ id: `7c1d2e3f-0000-4000-8000-${String(i).padStart(12, '0')}`, name: `Monitor ${i + 1}` }));
    const api = fakeService({ ...base, 'GET pv/monitors': many(5000) });
    const { user } = renderSignedIn(<MonitorsTab {...props()} />);
    expect(await screen.findByText('Monitor 1')).toBeInTheDocument();
    expect(screen.getAllByRole('row')).toHaveLength(MONITORS_PER_PAGE + 1);
    await user.click(screen.getByRole('button', { name: '100' }));
    expect(screen.getByText('Monitor 5000')).toBeInTheDocument();
    expect(screen.queryByText('Monitor 1')).toBeNull();
    api.answer('GET pv/monitors', many(60));
    act(() => bus().emit('monitor_run_finished', { monitor_id: 'x' }));
    expect(await screen.findByText('Monitor 60')).toBeInTheDocument();
    expect(screen.getAllByRole('row')).toHaveLength(10 + 1);
  });

  it.each([...LOAD_FAULTS, ["the sign-in layer's 401", reply(401, { detail: 'Not authenticated' })]] as Array<[string, unknown]>)(
    'after %s the list says so in plain words, never the bare service text',
    async (_, fault) => {
      fakeService({ ...base, 'GET pv/monitors': fault });
      renderSignedIn(<MonitorsTab {...props()} />);
      const notice = await screen.findByRole('alert');
      expect(notice).toHaveTextContent('We could not load your monitors.');
      expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
      expect(notice).not.toHaveTextContent('Not authenticated');
    },
  );

  it('a refusal the service wrote for the user is kept', async () => {
    fakeService({ ...base, 'GET pv/monitors': reply(403, { detail: 'Weekly monitors are not part of your plan.' }) });
    renderSignedIn(<MonitorsTab {...props()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Weekly monitors are not part of your plan.');
  });
});
