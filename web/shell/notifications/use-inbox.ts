// The inbox page's rows: loaded a page at a time, pushed entries added once, removals and
// clearing shown at once and sent after; every service failure leaves the list as it is.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';

import { clearNotifications, deleteNotification, getInbox } from '../api/api-request';
import { bus } from '../events/event-dispatcher';
import { useSession } from '../session/SessionProvider';
import {
  asInboxPage,
  asNotification,
  INBOX_PAGE_SIZE,
  putFirst,
  sameId,
  withoutRow,
  type InboxNotification,
  type InboxPage,
} from './inbox-model';

export interface InboxState {
  rows: InboxNotification[];
  total: number;
  loadingFirst: boolean;
  loadingMore: boolean;
  loadMore: () => void;
  dismiss: (row: InboxNotification) => void;
  clearAll: () => void;
}

interface ListState {
  rows: InboxNotification[];
  total: number;
}

export type ListAction =
  | { type: 'loaded'; offset: number; page: InboxPage; limit?: number }
  | { type: 'created'; entry: InboxNotification; limit?: number }
  | { type: 'removed'; entry: InboxNotification }
  | { type: 'cleared' };

/** One reducer for the page and the bell, so the count moves with the rows it counts. */
export function listReducer(state: ListState, action: ListAction): ListState {
  switch (action.type) {
    case 'loaded': {
      if (action.offset === 0) return { rows: action.page.notifications, total: action.page.total };
      // Rows pushed meanwhile shift the pages; an entry already listed is not repeated.
      const fresh = action.page.notifications.filter((n) => !state.rows.some((row) => sameId(row, n)));
      return { rows: [...state.rows, ...fresh], total: action.page.total };
    }
    case 'created': {
      const rows = putFirst(state.rows, action.entry, action.limit);
      return rows === state.rows ? state : { rows, total: state.total + 1 };
    }
    case 'removed': {
      const rows = withoutRow(state.rows, action.entry);
      return { rows, total: Math.max(0, state.total - 1) };
    }
    case 'cleared':
      return { rows: [], total: 0 };
  }
}

export const EMPTY_LIST: ListState = { rows: [], total: 0 };

export function useInbox(pageSize = INBOX_PAGE_SIZE): InboxState {
  const { getAccessToken } = useSession();
  const [list, dispatch] = useReducer(listReducer, EMPTY_LIST);
  const [loadingFirst, setLoadingFirst] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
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
        if (page && live.current) dispatch({ type: 'loaded', offset, page });
      } catch {
        // The rows stay as they were.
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

  return { rows: list.rows, total: list.total, loadingFirst, loadingMore, loadMore, dismiss, clearAll };
}
