// Stand-in notifications: the inbox a new user starts with, and the control that delivers one.
import { HttpError } from './http.mjs';

const HOUR = 3_600_000;

/** Sample notifications, newest first, dated back from `now`. */
export function sampleNotifications(now = Date.now()) {
  const at = (hoursAgo) => new Date(now - hoursAgo * HOUR).toISOString();
  return [
    {
      id: 'ntf_sample_1',
      kind: 'comment',
      title: 'Priya Natarajan commented on Sleep spindles and memory',
      body: 'Can we double-check the exclusion on record 214? It looks like an RCT to me.',
      link: '/workspace?tab=results',
      created_at: at(0.4),
    },
    {
      id: 'ntf_sample_2',
      kind: 'job_complete',
      title: 'Abstract screening finished',
      body: '1,284 records screened: 142 included, 1,097 excluded, 45 need a closer look.',
      link: '/workspace?tab=results',
      created_at: at(3),
    },
    {
      id: 'ntf_sample_3',
      kind: 'job_failed',
      title: 'Full-text screening stopped',
      body: 'Three PDFs could not be read. Replace them and run the stage again.',
      link: '/workspace?tab=full-text',
      created_at: at(26),
    },
    {
      id: 'ntf_sample_4',
      kind: 'comment',
      title: 'Jonas Weber replied to your comment',
      body: 'Agreed, I moved it to the maybe pile.',
      link: '/workspace?tab=results',
      created_at: at(30),
    },
    {
      id: 'ntf_sample_5',
      kind: 'invitation',
      title: 'You were added to Harbor Lane Research',
      body: 'Your seat is active; projects you run now belong to the organisation.',
      created_at: at(24 * 6),
    },
  ];
}

/**
 * Test control: stores a notification first in the user's inbox, as the service does when
 * something happens, and pushes it over that user's live connections.
 */
export function deliverNotification(ctx, body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body) || typeof body.title !== 'string') {
    throw new HttpError(400, { detail: 'a notification needs at least a title' });
  }
  const { sub: given, ...fields } = body;
  if (given !== undefined && typeof given !== 'string') throw new HttpError(400, { detail: 'sub must be a string' });
  const sub = given ?? ctx.defaultSub;
  const record = ctx.state.of(sub);
  const notification = { kind: 'info', created_at: new Date().toISOString(), ...fields, id: fields.id ?? ctx.state.newId('ntf') };
  if (!record.notifications.some((n) => n.id === notification.id)) record.notifications.unshift(notification);
  const pushed = ctx.live.push({ type: 'notification_created', data: notification, sub });
  return { notification, pushed };
}
