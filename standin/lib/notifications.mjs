// Stand-in notifications: the inbox a new user starts with, and the control that delivers one.
import { HttpError } from './http.mjs';
import { SEEDED } from './routes/workspace.mjs';
import { projectLink } from './work/inbox.mjs';

const HOUR = 3_600_000;

/** Sample notifications about the seeded projects, newest first, dated back from `now`. */
export function sampleNotifications(now = Date.now()) {
  const at = (hoursAgo) => new Date(now - hoursAgo * HOUR).toISOString();
  return [
    {
      id: 'ntf_sample_1',
      kind: 'comment',
      title: 'Priya Natarajan commented on Sleep spindles and memory consolidation',
      body: 'Can we double-check the exclusion on record 214? It looks like an RCT to me.',
      link: projectLink(SEEDED.groupAbstract),
      job_id: SEEDED.groupAbstract,
      created_at: at(0.4),
    },
    {
      id: 'ntf_sample_2',
      kind: 'job_complete',
      title: 'Abstract screening finished: Remote monitoring after heart failure discharge',
      body: '2,310 records screened: 277 included, 2,033 excluded.',
      link: projectLink(SEEDED.openAbstract),
      job_id: SEEDED.openAbstract,
      created_at: at(3),
    },
    {
      id: 'ntf_sample_3',
      kind: 'job_failed',
      title: 'Abstract screening stopped: Mindfulness for chronic low back pain',
      body: 'The records file could not be read. Upload it again and run the screening.',
      link: projectLink(SEEDED.failed),
      job_id: SEEDED.failed,
      created_at: at(26),
    },
    {
      id: 'ntf_sample_4',
      kind: 'comment',
      title: 'Jonas Weber replied to your comment',
      body: 'Agreed, I moved it to the maybe pile.',
      link: projectLink(SEEDED.groupFullText, 'full-text'),
      job_id: SEEDED.groupFullText,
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

const FILL_KINDS = [
  ['comment', (n) => `A co-reviewer commented on record ${n}`, (n) => `Should record ${n} move to the maybe pile?`, '/workspace?tab=results'],
  ['job_complete', (n) => `Screening run ${n} finished`, (n) => `${n % 90} records need a closer look.`, '/workspace?tab=results'],
  ['job_failed', (n) => `Full-text run ${n} stopped`, () => 'Some PDFs could not be read. Replace them and run the stage again.', '/workspace?tab=full-text'],
  ['invitation', (n) => `Seat change ${n} in your organisation`, () => 'Your seat was updated by an administrator.', undefined],
];

/**
 * Test control: replaces the user's inbox with `count` generated notifications, newest first,
 * `spacingMinutes` apart (default 7 hours), too many to seed in one request body.
 */
export function fillNotifications(ctx, body) {
  const input = body !== null && typeof body === 'object' && !Array.isArray(body) ? body : {};
  const { count, spacingMinutes = 420, sub = ctx.defaultSub } = input;
  if (!Number.isInteger(count) || count < 0 || count > 100_000) throw new HttpError(400, { detail: 'count must be a whole number up to 100000' });
  if (typeof spacingMinutes !== 'number' || spacingMinutes < 0) throw new HttpError(400, { detail: 'spacingMinutes must be a number of minutes' });
  if (typeof sub !== 'string') throw new HttpError(400, { detail: 'sub must be a string' });
  const now = Date.now();
  const record = ctx.state.of(sub);
  record.notifications = Array.from({ length: count }, (_, i) => {
    const [kind, title, text, link] = FILL_KINDS[i % FILL_KINDS.length];
    const n = count - i;
    return {
      id: ctx.state.newId('ntf'),
      kind,
      title: title(n),
      body: text(n),
      ...(link ? { link } : {}),
      created_at: new Date(now - i * spacingMinutes * 60_000).toISOString(),
    };
  });
  return { total: record.notifications.length };
}
