// The activity log's filters as the service's query, the local day bounds and the pager's text.
export const ACTIVITY_PAGE = 50;

export const ACTION_GROUPS = [
  { value: 'all', label: 'All activity' },
  { value: 'access', label: 'Opened or exported' },
  { value: 'sign-in', label: 'Sign-ins' },
  { value: 'sharing', label: 'Sharing' },
  { value: 'admin', label: 'Admin changes' },
  { value: 'support', label: 'Folvendrix support' },
] as const;

export interface ActivityFilterState {
  member: string | null;
  group: string;
  start: Date | null;
  end: Date | null;
}

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 0, 0, 0, 0);
const endOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 23, 59, 59, 999);

/** The filters as query values, absent ones left out. */
export function activityQuery(filters: ActivityFilterState): Record<string, string> {
  const query: Record<string, string> = {};
  if (filters.member) query.member = filters.member;
  if (filters.group !== 'all') query.action_group = filters.group;
  if (filters.start) query.since = startOfDay(filters.start).toISOString();
  if (filters.end) query.until = endOfDay(filters.end).toISOString();
  return query;
}

export function activityPages(total: number): number {
  return Math.max(1, Math.ceil(total / ACTIVITY_PAGE));
}

/** "51–51 of 51"; null when everything fits on one page. */
export function activityRangeText(page: number, total: number, shown: number, locale?: string): string | null {
  if (total <= ACTIVITY_PAGE) return null;
  const first = (page - 1) * ACTIVITY_PAGE + 1;
  const last = (page - 1) * ACTIVITY_PAGE + shown;
  return `${first}–${last} of ${total.toLocaleString(locale)}`;
}

export function earliestDate(today: Date): Date {
  return new Date(today.getFullYear() - 6, today.getMonth(), today.getDate());
}

/** Numbers requests so only the latest one's answer is applied. */
export function latestOnly() {
  let current = 0;
  return {
    next(): number {
      current += 1;
      return current;
    },
    isLatest: (ticket: number) => ticket === current,
  };
}
