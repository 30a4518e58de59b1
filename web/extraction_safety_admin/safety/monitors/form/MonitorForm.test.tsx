import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../../tests/fake-service';
import { renderSignedIn } from '../../../../tests/render-signed-in';
import { drugMonitor, watchMonitor } from '../test-monitors';
import { MonitorForm } from './MonitorForm';

const SOURCES = [
  { id: 'pubmed', label: 'PubMed', kind: 'literature', default_on: true },
  { id: 'europepmc', label: 'Europe PMC', kind: 'literature', default_on: true },
  { id: 'crossref', label: 'Crossref', kind: 'literature', default_on: true },
  { id: 'clinicaltrials', label: 'Trials results', kind: 'trials', default_on: true },
];

function service(extra: Record<string, unknown> = {}) {
  return fakeService({
    'GET user/credits': { balance: 10, role: 'member' },
    'GET pv/monitors/sources': SOURCES,
    'GET pv/criteria/standard': { groups: [], policies: [] },
    'GET pv/labels/available': { available: false, markets: [] },
    'POST pv/monitors': (r: { body: unknown }) => ({ ...(r.body as object), id: 'new-id' }),
    [`PATCH pv/monitors/${drugMonitor().id}`]: (r: { body: unknown }) => ({ ...drugMonitor(), ...(r.body as object) }),
    [`PATCH pv/monitors/${watchMonitor().id}`]: (r: { body: unknown }) => ({ ...watchMonitor(), ...(r.body as object) }),
    ...extra,
  });
}

const box = (name: string) => within(screen.getByRole('region', { name: 'Sources' })).getByRole('checkbox', { name });
const save = () => screen.getByRole('button', { name: /Create monitor|Save changes/ });

describe('the monitor form', () => {
  it('a new monitor has only PubMed ticked whatever default_on says', async () => {
    service();
    renderSignedIn(<MonitorForm onSaved={vi.fn()} onCancel={vi.fn()} />);
    await screen.findByRole('checkbox', { name: 'Trials results' });
    expect(SOURCES.map((s) => (box(s.label) as HTMLInputElement).checked)).toEqual([true, false, false, false]);
  });

  it('without literature sources hides Searches, and with trials and a sponsor still saves', async () => {
    const api = service();
    const onSaved = vi.fn();
    renderSignedIn(<MonitorForm onSaved={onSaved} onCancel={vi.fn()} />);
    await screen.findByRole('checkbox', { name: 'Trials results' });
    fireEvent.change(screen.getByRole('textbox', { name: /Name/ }), { target: { value: 'Trials only' } });
    expect(screen.getByRole('region', { name: 'Searches' })).toBeInTheDocument();
    fireEvent.click(box('PubMed'));
    expect(screen.queryByRole('region', { name: 'Searches' })).toBeNull();
    expect(save()).toBeDisabled();
    fireEvent.click(box('Trials results'));
    expect(save()).toBeDisabled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Sponsor' }), { target: { value: ' Acme ' } });
    expect(save()).toBeEnabled();
    fireEvent.click(save());
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    const [sent] = api.calls('POST pv/monitors');
    expect(sent?.body).toMatchObject({ kind: 'drug', sources: ['clinicaltrials'], trial_watch: { enabled: true, sponsor: 'Acme', condition: null } });
    expect(sent?.body).not.toHaveProperty('searches');
    expect(sent?.body).not.toHaveProperty('drug');
  });

  it.each([
    ['a monitor that has run sends no start_date', drugMonitor(), false, ['searches', 'sources']],
    ['a monitor that has not run sends its start date', drugMonitor({ last_window_end: null }), true, ['searches', 'sources']],
    ['a trial watch sends neither searches nor sources', watchMonitor(), true, []],
  ])('%s', async (_name, monitor, startShown, listed) => {
    const api = service();
    const onSaved = vi.fn();
    renderSignedIn(<MonitorForm monitor={monitor} onSaved={onSaved} onCancel={vi.fn()} />);
    await screen.findByRole('heading', { name: 'Edit monitor' });
    expect(screen.queryByLabelText('Start from') !== null).toBe(startShown);
    fireEvent.click(save());
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    const body = api.calls(`PATCH pv/monitors/${monitor.id}`)[0]?.body as Record<string, unknown>;
    expect('start_date' in body).toBe(startShown);
    expect(['searches', 'sources'].filter((k) => k in body)).toEqual(listed);
  });

  it('a trial watch shows no Drug, Sources or Searches', async () => {
    service();
    renderSignedIn(<MonitorForm monitor={watchMonitor()} onSaved={vi.fn()} onCancel={vi.fn()} />);
    await screen.findByRole('region', { name: 'Trials' });
    expect(screen.queryByRole('textbox', { name: 'Drug' })).toBeNull();
    expect(screen.queryByRole('region', { name: 'Sources' })).toBeNull();
    expect(screen.queryByRole('region', { name: 'Searches' })).toBeNull();
  });

  it('a monitor whose trial watch is on opens with the trial source ticked', async () => {
    service();
    renderSignedIn(<MonitorForm monitor={drugMonitor({ sources: ['pubmed'], trial_watch: { enabled: true, sponsor: 'Acme' } })} onSaved={vi.fn()} onCancel={vi.fn()} />);
    expect(await screen.findByRole('checkbox', { name: 'Trials results' })).toBeChecked();
  });

  it('a double press on "Create monitor" creates one monitor', async () => {
    const api = service();
    const onSaved = vi.fn();
    renderSignedIn(<MonitorForm onSaved={onSaved} onCancel={vi.fn()} />);
    await screen.findByRole('checkbox', { name: 'Trials results' });
    fireEvent.change(screen.getByRole('textbox', { name: /Name/ }), { target: { value: 'Weekly' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Drug' }), { target: { value: 'Semaglutide' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Search 1' }), { target: { value: 'semaglutide AND pancreatitis' } });
    await waitFor(() => expect(save()).toBeEnabled());
    fireEvent.click(save());
    fireEvent.click(save());
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(api.calls('POST pv/monitors')).toHaveLength(1);
  });

  it('a failed save toasts and keeps the form', async () => {
    service({ [`PATCH pv/monitors/${drugMonitor().id}`]: reply(500, { detail: 'Service unavailable.' }) });
    const onSaved = vi.fn();
    renderSignedIn(<MonitorForm monitor={drugMonitor()} onSaved={onSaved} onCancel={vi.fn()} />);
    await screen.findByRole('heading', { name: 'Edit monitor' });
    fireEvent.click(save());
    await waitFor(() => expect(save()).toBeEnabled());
    expect(onSaved).not.toHaveBeenCalled();
  });
});

describe('searches in the form', () => {
  it('the test search sends the request form, and a change clears its result', async () => {
    const api = service({ 'POST pv/monitors/preview': { by_search: { s1: { pubmed: 12 } }, total: 12 } });
    renderSignedIn(<MonitorForm onSaved={vi.fn()} onCancel={vi.fn()} />);
    await screen.findByRole('checkbox', { name: 'Trials results' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Search 1' }), { target: { value: ' metformin ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Test search' }));
    expect(await screen.findByText('PubMed 12')).toBeInTheDocument();
    expect(api.calls('POST pv/monitors/preview')[0]?.body).toEqual({ drug: '', query: '', sources: ['pubmed'], searches: [{ id: 's1', terms: 'metformin', sources: ['pubmed'] }] });
    fireEvent.click(box('Crossref'));
    expect(screen.queryByText('PubMed 12')).toBeNull();
  });

  it('a 429 of the search help reads "Too many requests. Try again in a minute." in the panel', async () => {
    service({ 'POST search_assist/quick': reply(429, { detail: 'rate limited' }) });
    renderSignedIn(<MonitorForm onSaved={vi.fn()} onCancel={vi.fn()} />);
    await screen.findByRole('checkbox', { name: 'Trials results' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Drug' }), { target: { value: 'Metformin' } });
    fireEvent.click(screen.getByRole('button', { name: 'Help me write this' }));
    const panel = screen.getByRole('region', { name: 'Help me write this' });
    fireEvent.click(within(panel).getByRole('button', { name: 'Write the search' }));
    expect(await within(panel).findByText('Too many requests. Try again in a minute.')).toBeInTheDocument();
  });
});
