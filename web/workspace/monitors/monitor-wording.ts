// How weekly monitors read in lists: titles, due state, next and last run. Pure functions; all
// dates in UTC so a week window reads the same for every user.

export interface TrialWatch {
  enabled?: boolean;
  sponsor?: string | null;
  condition?: string | null;
  intervention?: string | null;
  other_terms?: string | null;
}

export interface MonitorRecord {
  id: string;
  name?: string | null;
  kind?: string | null;
  drug?: string | null;
  sources?: string[] | null;
  query?: string | null;
  searches?: Array<{ id?: string; terms?: string | null }> | null;
  trial_watch?: TrialWatch | null;
  schedule?: string | null;
  status?: string | null;
  next_run_at?: string | null;
  due?: boolean | null;
  last_run_at?: string | null;
  last_window_end?: string | null;
  last_run_status?: string | null;
  last_run_cases?: number | null;
  last_run_to_review?: number | null;
}

const ZONED = /(?:Z|[+-]\d{2}:?\d{2})$/i;
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;

/** Milliseconds of a service time; a time without a zone, or a bare date, is UTC. NaN when unreadable. */
export function parseServerTime(text: string): number {
  const value = text.trim();
  if (DATE_ONLY.test(value)) return Date.parse(`${value}T00:00:00Z`);
  return Date.parse(ZONED.test(value) ? value : `${value}Z`);
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "Mar 5", with the year when it is not this UTC year; "Not yet" when empty. */
export function formatDay(text: string | null | undefined, now: number = Date.now()): string {
  if (!text) return 'Not yet';
  const time = parseServerTime(text);
  if (Number.isNaN(time)) return 'Not yet';
  const date = new Date(time);
  const day = `${MONTHS[date.getUTCMonth()]} ${date.getUTCDate()}`;
  return date.getUTCFullYear() === new Date(now).getUTCFullYear() ? day : `${day}, ${date.getUTCFullYear()}`;
}

export function countNoun(count: number, noun: string, plural: string = `${noun}s`): string {
  return `${count.toLocaleString()} ${count === 1 ? noun : plural}`;
}

const notLater = (text: string | null | undefined, now: number): boolean => {
  if (!text) return false;
  const time = parseServerTime(text);
  return !Number.isNaN(time) && time <= now;
};

export function isMonitorDue(monitor: MonitorRecord, now: number = Date.now()): boolean {
  if (monitor.status !== 'active' || monitor.schedule !== 'reminder') return false;
  if (typeof monitor.due === 'boolean') return monitor.due;
  return notLater(monitor.next_run_at, now);
}

export function nextRunText(monitor: MonitorRecord, now: number = Date.now()): string {
  if (monitor.status === 'paused') return 'Paused';
  if (!monitor.next_run_at) return 'Not scheduled';
  const passed = notLater(monitor.next_run_at, now);
  const day = formatDay(monitor.next_run_at, now);
  if (monitor.schedule === 'reminder') return passed ? 'Due' : `Reminder ${day}`;
  return passed ? 'Due now' : `Next run ${day}`;
}

export const NO_RUNS_YET = 'No runs yet';
export const RUNNING_NOW = 'Running now';

export function lastRunText(monitor: MonitorRecord, now: number = Date.now()): string {
  const time = monitor.last_run_at || monitor.last_window_end;
  if (!time) return NO_RUNS_YET;
  const day = formatDay(time, now);
  if (monitor.last_run_status === 'running') return RUNNING_NOW;
  if (monitor.last_run_status === 'failed') return `${day} · Did not finish`;
  if (monitor.last_run_cases === undefined || monitor.last_run_cases === null) return day;
  const review = monitor.last_run_to_review ?? 0;
  return `${day} · ${countNoun(monitor.last_run_cases, 'case')}${review > 0 ? `, ${review.toLocaleString()} to review` : ''}`;
}

export function monitorTitle(monitor: MonitorRecord): string {
  if (monitor.kind === 'drug') return monitor.drug?.trim() || 'Drug';
  const watch = monitor.trial_watch ?? {};
  const terms = [watch.sponsor, watch.condition, watch.intervention, watch.other_terms]
    .map((term) => term?.trim() ?? '')
    .filter((term) => term !== '');
  return terms.length > 0 ? terms.join(' · ') : 'Trials';
}
