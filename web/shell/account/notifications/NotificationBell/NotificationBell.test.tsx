import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeInboxService, sampleNotifications } from '../../../../tests/fake-inbox-service';
import { renderApp } from '../../../../tests/render';
import { bus, type ToastRequest } from '../../../kit/events/event-dispatcher';
import type { InboxNotification } from '../inbox-model';

afterEach(() => vi.unstubAllGlobals());

async function openBell(list: InboxNotification[], path = '/workspace') {
  const service = fakeInboxService(list);
  vi.stubGlobal('fetch', service.fetch);
  const app = renderApp(path);
  const bell = await screen.findByRole('button', { name: 'Notifications' });
  await waitFor(() => expect(service.state.seen.some((r) => r.query.get('limit') === '8')).toBe(true));
  return { ...app, service, bell };
}

const count = () => document.querySelector('[data-bell-count]')?.textContent ?? null;
const entries = () => [...document.querySelectorAll('.notification-bell__entry')] as HTMLElement[];

describe('notification bell', () => {
  it('a pushed comment goes first, the list stays at 8, the count rises and a toast shows its text', async () => {
    const toasts: ToastRequest[] = [];
    const onToast = (t: ToastRequest) => toasts.push(t);
    bus().on('notification', onToast);
    try {
      const { user, bell } = await openBell(sampleNotifications(12));
      await waitFor(() => expect(count()).toBe('12'));

      act(() => bus().emit('notification_created', { id: 'c1', kind: 'comment', title: 'Ada commented', body: '<img src=x onerror=alert(1)>' }));
      act(() => bus().emit('notification_created', { id: 'c1', kind: 'comment', title: 'Ada commented' }));
      act(() => bus().emit('notification_created', { id: 'j1', kind: 'job_complete', title: 'Screening finished' }));
      expect(count()).toBe('14');
      expect(toasts.filter((t) => t.title === 'Ada commented')).toEqual([{ type: 'info', title: 'Ada commented', message: '<img src=x onerror=alert(1)>' }]);
      expect(toasts.some((t) => t.title === 'Screening finished')).toBe(false);

      await user.click(bell);
      await waitFor(() => expect(entries()).toHaveLength(8));
      // The opening reload lists the service's newest 8 again.
      act(() => bus().emit('notification_created', { id: 'c2', kind: 'comment', title: 'Grace replied', body: 'Looks good' }));
      expect(entries()).toHaveLength(8);
      expect(entries()[0]).toHaveTextContent('Grace replied');
      expect(entries()[0]!.querySelector('img')).toBeNull();
    } finally {
      bus().off('notification', onToast);
    }
  });

  it.each([
    ['/workspace?tab=results', '/workspace?tab=results'],
    ['https://evil.example/', null],
    ['//evil.example', null],
    ['javascript:alert(1)', null],
  ])('activating an entry linking to %j removes it and opens %j', async (link, target) => {
    const { user, bell, service, location } = await openBell(
      [{ id: 'n/1', title: 'Results ready', link, created_at: new Date().toISOString() }, ...sampleNotifications(2)],
      '/billing',
    );
    await user.click(bell);
    await waitFor(() => expect(entries()).toHaveLength(3));
    await user.click(within(entries()[0]!).getByText('Results ready'));

    expect(count()).toBe('2');
    await waitFor(() => expect(service.fetch.mock.calls.some(([url]) => String(url).endsWith('/notifications/n%2F1'))).toBe(true));
    expect(`${location.current?.pathname}${location.current?.search}`).toBe(target ?? '/billing');
  });

  it('"Dismiss" removes an entry without closing; "Clear all" empties the list and hides the count and itself', async () => {
    const { user, bell, service } = await openBell(sampleNotifications(2));
    await user.click(bell);
    await waitFor(() => expect(entries()).toHaveLength(2));
    await user.click(within(entries()[0]!).getByRole('button', { name: 'Dismiss' }));
    expect(entries()).toHaveLength(1);
    expect(count()).toBe('1');

    await user.click(screen.getByRole('button', { name: 'Clear all' }));
    expect(screen.getByText('Nothing yet.')).toBeInTheDocument();
    expect(count()).toBeNull();
    expect(screen.queryByRole('button', { name: 'Clear all' })).not.toBeInTheDocument();
    await waitFor(() => expect(service.state.seen.find((r) => r.path === 'notifications/clear')?.body).toEqual({ all: true }));
  });

  it('a failing list keeps its count and says so when opened, instead of "Nothing yet."', async () => {
    const { user, bell, service } = await openBell(sampleNotifications(3));
    await waitFor(() => expect(count()).toBe('3'));
    service.state.failLists = 1;
    await user.click(bell);
    const dropdown = () => document.querySelector('.notification-bell__dropdown') as HTMLElement;
    const notice = await waitFor(() => within(dropdown()).getByRole('alert'));
    expect(notice).toHaveTextContent("We couldn't load your notifications");
    expect(notice).toHaveTextContent('What you see below was loaded earlier.');
    expect(count()).toBe('3');
    expect(screen.queryByText('Nothing yet.')).toBeNull();
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(within(dropdown()).queryByRole('alert')).toBeNull());
    expect(entries()).toHaveLength(3);
  });

  it('loads again after a reconnect, and "Open inbox" goes to the inbox', async () => {
    const { user, bell, service, location } = await openBell([]);
    expect(count()).toBeNull();
    service.state.list = sampleNotifications(3);
    act(() => bus().emit('ws_reconnected'));
    await waitFor(() => expect(count()).toBe('3'));

    await user.click(bell);
    await user.click(await screen.findByRole('button', { name: 'Open inbox' }));
    expect(location.current?.pathname).toBe('/notifications');
  });
});
