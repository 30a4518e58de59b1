// Opening a project's results reads its completion and failure notices, once per job.
import { useEffect, useRef } from 'react';

import { clearNotifications } from '../../../shell/account';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { useSession } from '../../../shell/kit/session/SessionProvider';

export const CLEARED_KINDS = ['job_complete', 'job_failed'] as const;

/**
 * Sends the clearing once per job id and tells the bell afterwards. `sent` holds the ids of the
 * view's life (a ref of the calling view), so no page-wide list is kept.
 */
export async function markJobNotificationsRead(jobId: string, loaded: boolean, getToken: () => Promise<string>, sent: Set<string>): Promise<void> {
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

/** The same for a results view: clears once per job id during the view's life, after it loaded. */
export function useJobNotificationsRead(jobId: string, loaded: boolean): void {
  const { getAccessToken } = useSession();
  const sent = useRef(new Set<string>());
  useEffect(() => {
    if (loaded) void markJobNotificationsRead(jobId, true, getAccessToken, sent.current);
  }, [jobId, loaded, getAccessToken]);
}
