// The top bar's bell: the newest notifications and their count, kept live by the bus.
import { ActionIcon, Button, CloseButton, Group, Popover, ScrollArea, Text, UnstyledButton } from '@mantine/core';
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { useNavigate } from 'react-router';

import { clearNotifications, deleteNotification, getInbox } from '../notification-calls';
import { couldNotLoad, LoadFailed, UnreadableAnswer } from '../../../kit/components/LoadFailed';
import { bus } from '../../../kit/events/event-dispatcher';
import { fromNow } from '../../../kit/events/relative-time';
import { useSession } from '../../../kit/session/SessionProvider';
import { asInboxPage, asNotification, BELL_LIST_SIZE, EMPTY_LIST, listReducer, notificationTarget, type InboxNotification } from '../inbox-model';
import { BellGlyph } from '../KindIcon';
import './notification-bell.css';

const RELOAD_EVENTS = ['ws_reconnected', 'notifications_changed', 'invitations_changed'] as const;

export function NotificationBell() {
  const { getAccessToken } = useSession();
  const navigate = useNavigate();
  const [list, dispatch] = useReducer(listReducer, EMPTY_LIST);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [opened, setOpened] = useState(false);
  const live = useRef(true);
  const rows = useRef(list.rows);
  rows.current = list.rows;
  // A comment pushed twice (a reconnect can replay it) is announced once.
  const announced = useRef(new Set<string>());

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const page = asInboxPage(await getInbox(await getAccessToken(), { limit: BELL_LIST_SIZE, offset: 0 }));
      if (!live.current) return;
      if (!page) throw new UnreadableAnswer('inbox page');
      dispatch({ type: 'loaded', offset: 0, page });
      setError(null);
    } catch (failure) {
      // The old list and count stay; the list says it is not current.
      if (live.current) setError(failure);
    } finally {
      if (live.current) setLoading(false);
    }
  }, [getAccessToken]);

  useEffect(() => {
    live.current = true;
    void load();
    const reload = () => void load();
    const created = (payload: Record<string, unknown>) => {
      const entry = asNotification(payload);
      if (!entry) return;
      dispatch({ type: 'created', entry, limit: BELL_LIST_SIZE });
      const id = String(entry.id);
      const known = announced.current.has(id) || rows.current.some((row) => String(row.id) === id);
      announced.current.add(id);
      if (entry.kind === 'comment' && !known) {
        bus().emit('notification', { type: 'info', title: String(entry.title ?? ''), message: String(entry.body ?? '') });
      }
    };
    for (const name of RELOAD_EVENTS) bus().on(name, reload);
    bus().on('notification_created', created);
    return () => {
      live.current = false;
      for (const name of RELOAD_EVENTS) bus().off(name, reload);
      bus().off('notification_created', created);
    };
  }, [load]);

  const remove = (entry: InboxNotification) => {
    dispatch({ type: 'removed', entry });
    void (async () => {
      try {
        await deleteNotification(await getAccessToken(), entry.id);
      } catch {
        // Silent: the entry stays gone here.
      }
    })();
  };

  const activate = (entry: InboxNotification) => {
    remove(entry);
    setOpened(false);
    // Only a path inside the app is followed; anything else just dismisses.
    const target = notificationTarget(entry);
    if (target !== null) void navigate(target);
  };

  const clearAll = () => {
    dispatch({ type: 'cleared' });
    void (async () => {
      try {
        await clearNotifications(await getAccessToken(), { all: true });
      } catch {
        // Silent, as for a dismissal.
      }
    })();
  };

  const toggle = () => {
    if (!opened) void load();
    setOpened(!opened);
  };

  const count = list.total;
  return (
    <Popover opened={opened} onChange={setOpened} width={380} position="bottom-end" shadow="md" withinPortal>
      <Popover.Target>
        <span className="notification-bell">
          <ActionIcon variant="subtle" color="white" size="lg" radius="xl" aria-label="Notifications" onClick={toggle} className="notification-bell__button">
            <BellGlyph filled={count > 0} />
          </ActionIcon>
          {count > 0 && (
            <span className="notification-bell__count" data-bell-count="">
              {count > 99 ? '99+' : count}
            </span>
          )}
        </span>
      </Popover.Target>
      <Popover.Dropdown p={0} className="notification-bell__dropdown">
        <Group justify="space-between" px="md" py="sm" className="notification-bell__head">
          <Text fw={700} component="h2" size="md" m={0}>
            Notifications
          </Text>
          {count > 0 && (
            <Button size="compact-xs" variant="subtle" onClick={clearAll}>
              Clear all
            </Button>
          )}
        </Group>
        <ScrollArea.Autosize mah={420} type="auto">
          {error !== null && !loading ? (
            <div className="notification-bell__failed">
              <LoadFailed title={couldNotLoad('your notifications')} error={error} stale={list.rows.length > 0} onRetry={load} />
            </div>
          ) : null}
          <div className="notification-bell__list" role="list">
            {error !== null && !loading && list.rows.length === 0 ? null : loading && list.rows.length === 0 ? (
              <Text size="sm" c="dimmed" p="md">
                Loading…
              </Text>
            ) : list.rows.length === 0 ? (
              <Text size="sm" c="dimmed" p="md">
                Nothing yet.
              </Text>
            ) : (
              list.rows.map((entry) => (
                <div className="notification-bell__entry" role="listitem" key={String(entry.id)} data-notification-id={String(entry.id)}>
                  <UnstyledButton className="notification-bell__open" onClick={() => activate(entry)}>
                    <Text size="sm" fw={600} className="notification-bell__title">
                      {entry.title ?? ''}
                    </Text>
                    {entry.body ? (
                      <Text size="xs" c="dimmed" lineClamp={2}>
                        {entry.body}
                      </Text>
                    ) : null}
                    {entry.created_at ? (
                      <Text size="xs" c="dimmed">
                        {fromNow(entry.created_at)}
                      </Text>
                    ) : null}
                  </UnstyledButton>
                  <CloseButton size="sm" aria-label="Dismiss" className="notification-bell__dismiss" onClick={() => remove(entry)} />
                </div>
              ))
            )}
          </div>
        </ScrollArea.Autosize>
        <div className="notification-bell__foot">
          <Button
            variant="subtle"
            size="xs"
            fullWidth
            onClick={() => {
              setOpened(false);
              void navigate('/notifications');
            }}
          >
            Open inbox
          </Button>
        </div>
      </Popover.Dropdown>
    </Popover>
  );
}
