import dayjs from 'dayjs';
import relativeTime from 'dayjs/plugin/relativeTime';

dayjs.extend(relativeTime);

/** "3 minutes ago", "in 2 days": the age of a notification or a list entry. */
export function fromNow(when: string | number | Date, now?: string | number | Date): string {
  return now === undefined ? dayjs(when).fromNow() : dayjs(when).from(dayjs(now));
}
