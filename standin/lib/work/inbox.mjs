// A finished piece of work tells its owner: the notice goes into their inbox first, then out
// over their live connections, as the service does.
import { randomUUID } from 'node:crypto';

/** The in-app address that opens a project on its own results page. */
export function projectLink(jobId, kind = null) {
  return `/workspace?tab=results&job=${encodeURIComponent(jobId)}${kind ? `&kind=${kind}` : ''}`;
}

/** Stores the notice in the user's inbox and pushes it; returns the stored notice. */
export function tell(record, live, sub, { kind, title, body, link, job_id = null }) {
  const notification = { id: `ntf_${randomUUID()}`, kind, title, body, link, job_id, created_at: new Date().toISOString() };
  record.notifications.unshift(notification);
  live?.push({ type: 'notification_created', data: notification, sub });
  return notification;
}
