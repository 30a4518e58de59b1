import { screen, waitFor } from '@testing-library/react';
import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { bus } from '../../kit/events/event-dispatcher';
import { useCreditsContext, useCreditsOptional } from '../../kit/session/credits-context';

function Probe() {
  const { credits, loading, refreshCredits } = useCreditsContext();
  return (
    <div>
      <p data-testid="state">{loading ? 'loading' : (credits?.first_name ?? 'none')}</p>
      <button onClick={refreshCredits}>refresh</button>
    </div>
  );
}

afterEach(() => vi.unstubAllGlobals());

describe('CreditsProvider', () => {
  it('a signed-out user has no record and is not loading', async () => {
    const service = fakeService({});
    renderSignedIn(<Probe />, { user: null });
    await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('none'));
    expect(service.sent).toHaveLength(0);
  });

  it('loads with the token; a failed reload keeps the last good record', async () => {
    let name = 'Ada';
    const service = fakeService({ 'GET user/credits': () => ({ first_name: name }) });
    const { user } = renderSignedIn(<Probe />);
    await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('Ada'));
    expect(service.calls('GET user/credits')[0]!.authorization).toBe('Bearer token-1');

    name = 'Grace';
    await user.click(screen.getByText('refresh'));
    await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('Grace'));

    service.answer('GET user/credits', () => {
      throw new TypeError('offline');
    });
    await user.click(screen.getByText('refresh'));
    await flush();
    expect(screen.getByTestId('state')).toHaveTextContent('Grace');
  });

  it.each([
    ['credits_changed', undefined, 1],
    ['ws_reconnected', undefined, 1],
    ['membership_changed', { reason: 'removed' }, 1],
    ['org_changed', { reason: 'status' }, 1],
    ['org_changed', { reason: 'billing' }, 1],
    ['org_changed', { reason: 'logo' }, 1],
    ['org_changed', { reason: 'branding' }, 1],
    ['org_changed', { reason: 'name' }, 0],
    ['invitations_changed', undefined, 0],
  ] as const)('%s %j reloads the record %d time(s)', async (event, payload, reloads) => {
    const service = fakeService({ 'GET user/credits': { first_name: 'Ada' } });
    renderSignedIn(<Probe />);
    await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('Ada'));
    (bus().emit as (name: string, payload?: unknown) => void)(event, payload);
    await flush();
    expect(service.calls('GET user/credits')).toHaveLength(1 + reloads);
  });

  it.each([
    ['/admin', 'removed', '/workspace'],
    ['/admin', 'org_deleted', '/workspace'],
    ['/admin/platform', 'removed', '/admin/platform'],
    ['/billing', 'removed', '/billing'],
  ] as const)('on %s, membership %s leaves for %s', async (path, reason, expected) => {
    fakeService({ 'GET user/credits': { first_name: 'Ada' } });
    const { location } = renderSignedIn(<Probe />, { path });
    await waitFor(() => expect(screen.getByTestId('state')).toHaveTextContent('Ada'));
    bus().emit('membership_changed', { reason });
    await flush();
    expect(location.current?.pathname).toBe(expected);
  });
});

describe('credits readers outside a provider', () => {
  it('the strict reader throws, the optional one gives null', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useCreditsContext())).toThrow('useCreditsContext must be used within CreditsProvider');
    expect(renderHook(() => useCreditsOptional()).result.current).toBeNull();
  });
});
