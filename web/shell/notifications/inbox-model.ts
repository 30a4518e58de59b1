// The notification list as both the inbox page and the bell keep it: pushed entries go first
// once, removals are local first, rows group by calendar day.
import dayjs from 'dayjs';

import { inAppTarget } from '../session/in-app-target';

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

export function dayLabel(createdAt: string | undefined, now: dayjs.Dayjs = dayjs()): string {
  const when = dayjs(createdAt);
  if (!when.isValid()) return 'Earlier';
  if (when.isSame(now, 'day')) return 'Today';
  if (when.isSame(now.subtract(1, 'day'), 'day')) return 'Yesterday';
  return when.format('MMM D, YYYY');
}

export interface DayGroup {
  label: string;
  rows: InboxNotification[];
}

/** Consecutive rows of one day label form a group; a day split by another makes two. */
export function groupByDay(rows: InboxNotification[], now: dayjs.Dayjs = dayjs()): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const row of rows) {
    const label = dayLabel(row.created_at, now);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.rows.push(row);
    else groups.push({ label, rows: [row] });
  }
  return groups;
}
