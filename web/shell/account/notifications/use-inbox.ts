// The inbox page's rows: loaded a page at a time, pushed entries added once, removals and
// clearing shown at once and sent after; every service failure leaves the list as it is, and a
// failed load is kept (with the page it asked for) until a load succeeds.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';

import { clearNotifications, deleteNotification, getInbox } from './notification-calls';
import { UnreadableAnswer } from '../../kit/components/LoadFailed';
import { bus } from '../../kit/events/event-dispatcher';
import { useSession } from '../../kit/session/SessionProvider';
import { asInboxPage, asNotification, EMPTY_LIST, INBOX_PAGE_SIZE, listReducer, type InboxNotification } from './inbox-model';

export interface InboxState {
  rows: InboxNotification[];
  total: number;
  loadingFirst: boolean;
  loadingMore: boolean;
  /** Whether any page has loaded; until then the rows and the total mean nothing. */
  loaded: boolean;
  /** The last load's failure, until one succeeds. */
  error: unknown;
  /** Asks again for the page that failed. */
  retry: () => Promise<void>;
  loadMore: () => void;
  dismiss: (row: InboxNotification) => void;
  clearAll: () => void;
}

export function useInbox(pageSize = INBOX_PAGE_SIZE): InboxState {
  const { getAccessToken } = useSession();
  const [list, dispatch] = useReducer(listReducer, EMPTY_LIST);
  const [loadingFirst, setLoadingFirst] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [failure, setFailure] = useState<{ error: unknown; offset: number } | null>(null);
  const live = useRef(true);
  const rowCount = useRef(0);
  rowCount.current = list.rows.length;

  const load = useCallback(
    async (offset: number) => {
      if (offset === 0) setLoadingFirst(true);
      else setLoadingMore(true);
      try {
        const token = await getAccessToken();
        const page = asInboxPage(await getInbox(token, { limit: pageSize, offset }));
        if (!live.current) return;
        if (!page) throw new UnreadableAnswer('inbox page');
        dispatch({ type: 'loaded', offset, page });
        setLoaded(true);
        setFailure(null);
      } catch (error) {
        // The rows stay as they were.
        if (live.current) setFailure({ error, offset });
      } finally {
        if (live.current) {
          setLoadingFirst(false);
          setLoadingMore(false);
        }
      }
    },
    [getAccessToken, pageSize],
  );

  useEffect(() => {
    live.current = true;
    void load(0);
    const reload = () => void load(0);
    const created = (payload: Record<string, unknown>) => {
      const entry = asNotification(payload);
      if (entry) dispatch({ type: 'created', entry });
    };
    bus().on('notifications_changed', reload);
    bus().on('notification_created', created);
    return () => {
      live.current = false;
      bus().off('notifications_changed', reload);
      bus().off('notification_created', created);
    };
  }, [load]);

  const dismiss = useCallback(
    (row: InboxNotification) => {
      dispatch({ type: 'removed', entry: row });
      void (async () => {
        try {
          await deleteNotification(await getAccessToken(), row.id);
        } catch {
          // Already gone here; a later reload shows what the service still has.
        }
      })();
    },
    [getAccessToken],
  );

  const clearAll = useCallback(() => {
    dispatch({ type: 'cleared' });
    void (async () => {
      try {
        await clearNotifications(await getAccessToken(), { all: true });
      } catch {
        // As for a dismissal.
      }
    })();
  }, [getAccessToken]);

  const loadMore = useCallback(() => void load(rowCount.current), [load]);
  const failedOffset = failure?.offset ?? 0;
  const retry = useCallback(() => load(failedOffset), [load, failedOffset]);

  return { rows: list.rows, total: list.total, loadingFirst, loadingMore, loaded, error: failure?.error ?? null, retry, loadMore, dismiss, clearAll };
}
