// Opening a project's results reads its completion and failure notices, once per job.
import { clearNotifications } from '../../../shell/api/api-request';
import { bus } from '../../../shell/events/event-dispatcher';

export const CLEARED_KINDS = ['job_complete', 'job_failed'] as const;

/**
 * Sends the clearing once per job id and tells the bell afterwards. `sent` holds the ids of the
 * view's life (a ref of the calling view), so no page-wide list is kept.
 */
export async function markJobNotificationsRead(
  jobId: string,
  loaded: boolean,
  getToken: () => Promise<string>,
  sent: Set<string>,
): Promise<void> {
  if (!loaded || sent.has(jobId)) return;
  sent.add(jobId);
  try {
    const token = await getToken();
    await clearNotifications(token, { job_id: jobId, kinds: [...CLEARED_KINDS] });
    bus().emit('notifications_changed', undefined);
  } catch {
    // the notices stay unread; nothing for the user to do
  }
}
