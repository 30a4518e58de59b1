// The notification list as both the inbox page and the bell keep it: pushed entries go first
// once, removals are local first, rows group by calendar day.
import dayjs from 'dayjs';

import { inAppTarget } from '../../kit/session/in-app-target';

export interface InboxNotification {
  id: string | number;
  kind?: string;
  title?: string;
  body?: string | null;
  link?: string | null;
  created_at?: string;
}

export interface InboxPage {
  notifications: InboxNotification[];
  total: number;
}

export const INBOX_PAGE_SIZE = 30;
export const BELL_LIST_SIZE = 8;

/** A pushed or listed notification, or null when it has no usable id. */
export function asNotification(value: unknown): InboxNotification | null {
  if (value === null || typeof value !== 'object') return null;
  const id = (value as { id?: unknown }).id;
  if ((typeof id !== 'string' || id === '') && typeof id !== 'number') return null;
  return value as InboxNotification;
}

/** A reply of the list endpoint, keeping only entries with an id; a malformed reply is null. */
export function asInboxPage(value: unknown): InboxPage | null {
  if (value === null || typeof value !== 'object') return null;
  const { notifications, total } = value as { notifications?: unknown; total?: unknown };
  if (!Array.isArray(notifications)) return null;
  const rows = notifications.map(asNotification).filter((n): n is InboxNotification => n !== null);
  return { notifications: rows, total: typeof total === 'number' && total >= 0 ? total : rows.length };
}

export const sameId = (a: InboxNotification, b: InboxNotification) => String(a.id) === String(b.id);

/** The list with `entry` first, or the list itself when that id is already in it. */
export function putFirst(rows: InboxNotification[], entry: InboxNotification, limit = Infinity): InboxNotification[] {
  if (rows.some((row) => sameId(row, entry))) return rows;
  return [entry, ...rows].slice(0, limit);
}

export function withoutRow(rows: InboxNotification[], entry: InboxNotification): InboxNotification[] {
  return rows.filter((row) => !sameId(row, entry));
}

/** The path to open for a notification, only when it stays inside the app. */
export function notificationTarget(entry: Pick<InboxNotification, 'link'>): string | null {
  return entry.link ? inAppTarget(entry.link) : null;
}

/** Local calendar day as one number (yyyymmdd), or null for an unreadable time. */
function dayKey(when: Date): number | null {
  const t = when.getTime();
  if (Number.isNaN(t)) return null;
  return when.getFullYear() * 10_000 + (when.getMonth() + 1) * 100 + when.getDate();
}

/** Day labels relative to `now`; a long list formats each older day once. */
function labeller(now: dayjs.Dayjs) {
  const today = dayKey(now.toDate());
  const yesterday = dayKey(now.subtract(1, 'day').toDate());
  const older = new Map<number, string>();
  return (createdAt: string | undefined): string => {
    const when = new Date(createdAt ?? Number.NaN);
    const key = dayKey(when);
    if (key === null) return 'Earlier';
    if (key === today) return 'Today';
    if (key === yesterday) return 'Yesterday';
    let text = older.get(key);
    if (text === undefined) {
      text = dayjs(when).format('MMM D, YYYY');
      older.set(key, text);
    }
    return text;
  };
}

export function dayLabel(createdAt: string | undefined, now: dayjs.Dayjs = dayjs()): string {
  return labeller(now)(createdAt);
}

export interface DayGroup {
  label: string;
  rows: InboxNotification[];
}

/** Consecutive rows of one day label form a group; a day split by another makes two. */
export function groupByDay(rows: InboxNotification[], now: dayjs.Dayjs = dayjs()): DayGroup[] {
  const groups: DayGroup[] = [];
  const label = labeller(now);
  for (const row of rows) {
    const text = label(row.created_at);
    const last = groups[groups.length - 1];
    if (last && last.label === text) last.rows.push(row);
    else groups.push({ label: text, rows: [row] });
  }
  return groups;
}

export interface ListState {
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
      const listed = new Set(state.rows.map((row) => String(row.id)));
      const fresh = action.page.notifications.filter((n) => !listed.has(String(n.id)));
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
