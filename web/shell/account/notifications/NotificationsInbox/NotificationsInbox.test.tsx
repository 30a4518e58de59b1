import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { fakeInboxService, sampleNotifications } from '../../../../tests/fake-inbox-service';
import { renderApp } from '../../../../tests/render';
import { bus } from '../../../kit/events/event-dispatcher';
import type { InboxNotification } from '../inbox-model';

beforeAll(async () => {
  await import('./NotificationsInbox');
}, 60_000);

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function openInbox(list: InboxNotification[]) {
  const service = fakeInboxService(list);
  vi.stubGlobal('fetch', service.fetch);
  const app = renderApp('/notifications');
  return { ...app, service };
}

const inbox = () => document.querySelector('.notifications-inbox') as HTMLElement;
const rows = () => [...document.querySelectorAll('.notifications-inbox__row')];
const inboxLoads = (service: ReturnType<typeof fakeInboxService>) =>
  service.state.seen.filter((r) => r.method === 'GET' && r.query.get('limit') === '30').map((r) => r.query.get('offset'));

describe('notifications inbox', () => {
  it('a failed first load is not an empty inbox: it says so, and "Try again" loads it', async () => {
    const service = fakeInboxService(sampleNotifications(2));
    service.state.failLists = 2;
    vi.stubGlobal('fetch', service.fetch);
    const { user } = renderApp('/notifications');

    await waitFor(() => expect(inbox()).not.toBeNull());
    const notice = await within(inbox()).findByRole('alert');
    expect(notice).toHaveTextContent("We couldn't load your notifications");
    expect(notice).not.toHaveTextContent('Internal server error');
    expect(screen.queryByText('You’re all caught up.')).toBeNull();
    expect(within(inbox()).queryByText('0 new')).toBeNull();
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(within(inbox()).getByText('2 new')).toBeInTheDocument();
    expect(within(inbox()).queryByRole('alert')).toBeNull();
  });

  it('pages 45 notifications as 30 rows and "Load more", then all 45 and no button', async () => {
    const { user, service } = openInbox(sampleNotifications(45));

    await waitFor(() => expect(rows()).toHaveLength(30));
    expect(within(inbox()).getByText('45 new')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Load more' }));
    await waitFor(() => expect(rows()).toHaveLength(45));
    expect(screen.queryByRole('button', { name: 'Load more' })).not.toBeInTheDocument();
    expect(inboxLoads(service)).toEqual(['0', '30']);
    expect(rows()[44]).toHaveTextContent('Notification 45');
  });

  it('counts 5,000 new notifications with the thousands separator', async () => {
    openInbox(sampleNotifications(5000));
    await waitFor(() => expect(rows()).toHaveLength(30));
    expect(within(inbox()).getByText('5,000 new')).toBeInTheDocument();
  });

  it('a 100,000-character notice is cut to a few lines with its whole text one click away; a short one is whole', async () => {
    const long = { id: 'ntf_long', kind: 'comment', title: 'T'.repeat(100_000), body: 'B'.repeat(100_000), created_at: new Date().toISOString() };
    const short = { id: 'ntf_short', kind: 'comment', title: 'Ada replied', body: 'Thanks', created_at: new Date().toISOString() };
    const { user } = openInbox([long, short]);
    await waitFor(() => expect(rows()).toHaveLength(2));
    const [cut, whole] = rows() as HTMLElement[];
    expect(cut!.querySelector('.notifications-inbox__body')).toHaveAttribute('data-line-clamp', 'true');
    expect(within(whole!).queryByRole('button', { name: 'Show all' })).toBeNull();
    await user.click(within(cut!).getByRole('button', { name: 'Show all' }));
    expect(cut!.querySelector('.notifications-inbox__body')).not.toHaveAttribute('data-line-clamp');
    expect(within(cut!).getByRole('button', { name: 'Show less' })).toHaveAttribute('aria-expanded', 'true');
  });

  it('a pushed notification goes first once; its id pushed again adds nothing', async () => {
    openInbox(sampleNotifications(3));
    await waitFor(() => expect(rows()).toHaveLength(3));

    const pushed = { id: 'ntf_new', kind: 'comment', title: 'Ada replied', created_at: new Date().toISOString() };
    act(() => bus().emit('notification_created', pushed));
    act(() => bus().emit('notification_created', { ...pushed, title: 'Ada replied again' }));
    act(() => bus().emit('notification_created', { id: 'ntf_2', title: 'Listed already' }));
    act(() => bus().emit('notification_created', { title: 'No id' }));

    expect(rows()).toHaveLength(4);
    expect(rows()[0]).toHaveTextContent('Ada replied');
    expect(within(inbox()).getByText('4 new')).toBeInTheDocument();
    expect(screen.queryByText('Listed already')).not.toBeInTheDocument();
  });

  it('dismissing the last row removes it at once, asks the service, and shows the empty state', async () => {
    const { user, service } = openInbox([{ id: 'a/b', title: 'Only one', created_at: new Date().toISOString() }]);
    service.state.failDeletes = true;
    await waitFor(() => expect(rows()).toHaveLength(1));

    await user.click(screen.getByRole('button', { name: 'Dismiss' }));

    expect(screen.getByText('You’re all caught up.')).toBeInTheDocument();
    expect(screen.getByText('Notifications are kept for 60 days.')).toBeInTheDocument();
    expect(within(inbox()).getByText('0 new')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Clear all' })).not.toBeInTheDocument();
    await waitFor(() => expect(service.state.seen.some((r) => r.method === 'DELETE')).toBe(true));
    // The id is one encoded path segment; the failed removal is not shown or undone.
    expect(service.fetch.mock.calls.some(([url]) => String(url).endsWith('/notifications/a%2Fb'))).toBe(true);
    expect(rows()).toHaveLength(0);
  });

  it('"Clear all" empties the list at once and posts all: true', async () => {
    const { user, service } = openInbox(sampleNotifications(5));
    await waitFor(() => expect(rows()).toHaveLength(5));
    await user.click(screen.getByRole('button', { name: 'Clear all' }));
    expect(screen.getByText('You’re all caught up.')).toBeInTheDocument();
    await waitFor(() => expect(service.state.seen.find((r) => r.path === 'notifications/clear')?.body).toEqual({ all: true }));
  });

  it('"notifications_changed" loads the first page again', async () => {
    const { service } = openInbox(sampleNotifications(2));
    await waitFor(() => expect(rows()).toHaveLength(2));
    service.state.list = sampleNotifications(4);
    act(() => bus().emit('notifications_changed'));
    await waitFor(() => expect(rows()).toHaveLength(4));
  });

  it('groups rows of today, yesterday and 3 March 2026 under their day labels', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 10, 12, 0, 0));
    openInbox([
      { id: 1, title: 'This morning', created_at: new Date(2026, 2, 10, 8, 0).toISOString() },
      { id: 2, title: 'Last night', created_at: new Date(2026, 2, 9, 22, 0).toISOString() },
      { id: 3, title: 'Last week', created_at: new Date(2026, 2, 3, 9, 0).toISOString() },
    ]);
    await waitFor(() => expect(rows()).toHaveLength(3));
    const groups = [...document.querySelectorAll('.notifications-inbox__group')];
    expect(groups.map((g) => [g.getAttribute('aria-label'), g.querySelectorAll('.notifications-inbox__row').length])).toEqual([
      ['Today', 1],
      ['Yesterday', 1],
      ['Mar 3, 2026', 1],
    ]);
    expect(within(groups[0] as HTMLElement).getByText('4 hours ago')).toBeInTheDocument();
  });

  it.each([
    ['/workspace?tab=results', true],
    ['//evil.example', false],
    ['https://evil.example/', false],
    ['/\\evil.example', false],
    ['javascript:alert(1)', false],
  ])('a row linking to %j offers "Open": %s', async (link, opens) => {
    const { user, location } = openInbox([
      { id: 'x', title: 'Results are ready', link, created_at: new Date().toISOString() },
      { id: 'y', title: 'Other', created_at: new Date().toISOString() },
    ]);
    await waitFor(() => expect(rows()).toHaveLength(2));
    const row = rows()[0] as HTMLElement;
    const open = within(row).queryByRole('button', { name: 'Open' });
    expect(open !== null).toBe(opens);
    expect(within(rows()[1] as HTMLElement).queryByRole('button', { name: 'Open' })).toBeNull();
    if (opens) {
      await user.click(open!);
      await waitFor(() => expect(`${location.current?.pathname}${location.current?.search}`).toBe('/workspace?tab=results'));
    } else {
      await user.click(within(row).getByRole('button', { name: 'Dismiss' }));
      expect(location.current?.pathname).toBe('/notifications');
      expect(rows()).toHaveLength(1);
    }
  });

  it('shows markup in a title or body as text and makes no element of it', async () => {
    openInbox([{ id: 'h', title: '<b>bold</b>', body: '<img src=x onerror=alert(1)>', created_at: new Date().toISOString() }]);
    await waitFor(() => expect(rows()).toHaveLength(1));
    const row = rows()[0] as HTMLElement;
    expect(row.querySelector('img, b')).toBeNull();
    expect(within(row).getByText('<img src=x onerror=alert(1)>')).toBeInTheDocument();
    expect(within(row).getByText('<b>bold</b>')).toBeInTheDocument();
  });
});
