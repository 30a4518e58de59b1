// "/notifications": the user's inbox, grouped by day, paged, each row opened or dismissed.
import { Anchor, Button, CloseButton, Group, Loader, Stack, Text, Title } from '@mantine/core';
import { memo, useCallback, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';

import { couldNotLoad, LoadFailed } from '../../../kit/components/LoadFailed';
import { fromNow } from '../../../kit/events/relative-time';
import { usePageMeta } from '../../../kit/events/usePageMeta';
import { groupByDay, notificationTarget, type InboxNotification } from '../inbox-model';
import { KindIcon } from '../KindIcon';
import { useInbox } from '../use-inbox';
import './notifications-inbox.css';

/** Characters of title and body past which a row is shown cut, with "Show all". */
const LONG_NOTICE = 600;

interface InboxRowProps {
  row: InboxNotification;
  onOpen: (row: InboxNotification) => void;
  onDismiss: (row: InboxNotification) => void;
}

// Rows keep their identity across pages and pushes, so a long list renders only what is new.
const InboxRow = memo(function InboxRow({ row, onOpen, onDismiss }: InboxRowProps) {
  const canOpen = notificationTarget(row) !== null;
  // A very long notice is cut to a few lines, its whole text one click away, so one card
  // cannot stretch the page.
  const long = (row.title?.length ?? 0) + (row.body?.length ?? 0) > LONG_NOTICE;
  const [whole, setWhole] = useState(false);
  const cut = long && !whole;
  return (
    <div className="notifications-inbox__row" data-notification-id={String(row.id)}>
      <KindIcon kind={row.kind} />
      <div className="notifications-inbox__text">
        <Text fw={700} size="sm" className="notifications-inbox__title" lineClamp={cut ? 2 : undefined}>
          {row.title ?? ''}
        </Text>
        {row.body ? (
          <Text size="sm" c="dimmed" className="notifications-inbox__body" lineClamp={cut ? 4 : undefined}>
            {row.body}
          </Text>
        ) : null}
        {long ? (
          <Anchor component="button" type="button" size="xs" onClick={() => setWhole((shown) => !shown)} aria-expanded={whole}>
            {whole ? 'Show less' : 'Show all'}
          </Anchor>
        ) : null}
        {row.created_at ? (
          <Text size="xs" c="dimmed">
            {fromNow(row.created_at)}
          </Text>
        ) : null}
      </div>
      <Group gap={6} wrap="nowrap" className="notifications-inbox__actions">
        {canOpen && (
          <Button size="xs" variant="outline" onClick={() => onOpen(row)}>
            Open
          </Button>
        )}
        <CloseButton aria-label="Dismiss" onClick={() => onDismiss(row)} />
      </Group>
    </div>
  );
});

export function NotificationsInbox() {
  usePageMeta('Notifications | Folvendrix');
  const navigate = useNavigate();
  const { rows, total, loadingFirst, loadingMore, loaded, error, retry, loadMore, dismiss, clearAll } = useInbox();

  const open = useCallback(
    (row: InboxNotification) => {
      // The row goes either way; only a path inside the app is followed.
      dismiss(row);
      const target = notificationTarget(row);
      if (target !== null) void navigate(target);
    },
    [dismiss, navigate],
  );
  const groups = useMemo(() => groupByDay(rows), [rows]);

  let body;
  const failed = error !== null && !loadingFirst && !loadingMore;
  const notice = failed ? <LoadFailed title={couldNotLoad('your notifications')} error={error} stale={rows.length > 0} onRetry={retry} /> : null;
  if (failed && !loaded) {
    body = notice;
  } else if (loadingFirst && rows.length === 0) {
    body = (
      <Group justify="center" py="xl">
        <Loader aria-label="Loading notifications" />
      </Group>
    );
  } else if (rows.length === 0) {
    body = (
      <div className="notifications-inbox__empty">
        <Text>You’re all caught up.</Text>
        <Text size="sm">Notifications are kept for 60 days.</Text>
      </div>
    );
  } else {
    body = (
      <Stack gap="lg">
        {notice}
        {groups.map((group, index) => (
          <section key={`${index}-${group.label}`} className="notifications-inbox__group" aria-label={group.label}>
            <Text size="xs" c="dimmed" fw={600} className="notifications-inbox__day">
              {group.label}
            </Text>
            <Stack gap={8}>
              {group.rows.map((row) => (
                <InboxRow key={String(row.id)} row={row} onOpen={open} onDismiss={dismiss} />
              ))}
            </Stack>
          </section>
        ))}
      </Stack>
    );
  }

  return (
    <div className="app-content workspace-panel notifications-inbox">
      <Group justify="space-between" align="center" mb="lg" wrap="wrap">
        <Group gap="sm" align="baseline">
          <Title order={1} className="notifications-inbox__heading">
            Notifications
          </Title>
          {loaded ? <Text c="dimmed">{`${total.toLocaleString()} new`}</Text> : null}
        </Group>
        {loaded && total > 0 && (
          <Button size="xs" variant="outline" onClick={clearAll}>
            Clear all
          </Button>
        )}
      </Group>
      {body}
      {rows.length > 0 && rows.length < total && (
        <Group justify="center" mt="lg" className="notifications-inbox__more">
          <Button variant="outline" loading={loadingMore} onClick={loadMore}>
            Load more
          </Button>
        </Group>
      )}
    </div>
  );
}

export default NotificationsInbox;
