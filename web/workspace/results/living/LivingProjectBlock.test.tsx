import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { ALERT_MS } from './RetractionNotices';
import { LivingProjectBlock, RECHECK_MS } from './LivingProjectBlock';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const item = (id: string, kind: string, reason = '') => ({ id, title: `Paper ${id}`, doi: `10.1/${id}`, retraction: { kind, reason, date: '2024-03-05T23:30:00-05:00' } });
const state = (fields: Record<string, unknown> = {}) => ({ supported: true, living: false, living_checked_at: null, items: [], ...fields });

function setUp(first: unknown, props: Partial<Parameters<typeof LivingProjectBlock>[0]> = {}, after?: unknown) {
  const service = fakeService({
    'GET user/credits': { credits_remaining: 1 },
    'GET jobs/j1/retractions': first,
    'PATCH jobs/j1/living': after ?? state({ living: true }),
  });
  renderSignedIn(<LivingProjectBlock jobId="j1" canEdit finished includedCount={34} {...props} />);
  return service;
}

describe('the living project block', () => {
  it('announces the flagged papers as an alert for 4 s, then as a region, and lists their notices', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    setUp(state({ items: [item('a', 'retraction', 'Retracted.'), item('b', 'Expression of concern', 'Data fabrication')] }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('2 included papers were retracted or flagged');
    await act(async () => vi.advanceTimersByTime(ALERT_MS + 10));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('region', { name: 'Retractions' })).toBeInTheDocument();
    expect(screen.getByText('Data fabrication')).toBeInTheDocument();
    expect(screen.queryByText('Retracted.')).toBeNull();
    expect(screen.getAllByText(/Notice published Mar 6, 2024/)).toHaveLength(2);
  });

  it('switching it on reloads the state once, 8 s later', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const service = setUp(state());
    fireEvent.click(await screen.findByRole('switch', { name: 'Living project' }));
    await waitFor(() => expect(service.calls('PATCH jobs/j1/living')).toHaveLength(1));
    expect(service.calls('PATCH jobs/j1/living')[0]!.body).toEqual({ living: true });
    await screen.findByText('First check running · next check within 7 days');
    service.answer('GET jobs/j1/retractions', state({ living: true, living_checked_at: '2026-12-20T10:00:00Z' }));
    await act(async () => vi.advanceTimersByTime(RECHECK_MS - 100));
    expect(service.calls('GET jobs/j1/retractions')).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(200));
    await screen.findByText('No retractions found among 34 included papers.');
    await act(async () => vi.advanceTimersByTime(RECHECK_MS * 3));
    expect(service.calls('GET jobs/j1/retractions')).toHaveLength(2);
  });

  it('lets a viewer see the switch but not change it', async () => {
    setUp(state({ living: true, living_checked_at: '2026-12-20T10:00:00Z' }), { canEdit: false, includedCount: 1 });
    expect(await screen.findByRole('switch', { name: 'Living project' })).toBeDisabled();
    expect(screen.getByText('No retractions found among 1 included paper.')).toBeInTheDocument();
    expect(screen.getByText('Last checked Dec 20, 2026 · next check within 7 days')).toBeInTheDocument();
  });

  it.each([
    ['a running screening', state(), { finished: false }],
    ['a job the service cannot check', state({ supported: false }), {}],
  ])('shows nothing for %s', async (_, first, props) => {
    setUp(first, props);
    await flush();
    expect(screen.queryByRole('switch')).toBeNull();
  });
});
