// What the sharing forms decide without drawing anything: the role order, the answer texts and
// which changes must ask before patient data reaches somebody new.
import { shareRoles, type AccessRole } from '../../projects/jobs';

export type ShareRole = 'viewer' | 'commenter' | 'editor';

export interface ShareEntry {
  email: string;
  name: string | null;
  role: ShareRole;
  opened: boolean;
}

export interface ShareRecord {
  can_share: boolean;
  max_shares: number;
  sharing_mode: string;
  shares: ShareEntry[];
}

export interface PutShareAnswer {
  created: boolean;
  emailed: boolean;
  share: { role: string };
}

export const SHARE_ROLE_LABELS: Record<ShareRole, string> = { viewer: 'Viewer', commenter: 'Commenter', editor: 'Editor' };

const rank = (role: string): number => shareRoles.indexOf(role as AccessRole);

/** Raising a known role must ask about patient data again; lowering or keeping never does. */
export function roleChangeNeedsConsent(current: string | null | undefined, next: string): boolean {
  if (!current) return false;
  const from = rank(current);
  return from >= 0 && rank(next) > from;
}

export function addedMessage(email: string, answer: PutShareAnswer): string {
  if (answer.created && answer.emailed) return `Shared with ${email}. We emailed them a link.`;
  if (answer.created) return `Shared with ${email}. We've already emailed them a few times today, so copy the link below and send it yourself.`;
  const role = answer.share?.role;
  return `${email} is now ${role === 'editor' ? 'an editor' : `a ${role}`}.`;
}

export function sharedCountText(count: number): string {
  if (count <= 0) return 'Not shared with anyone yet.';
  return `Shared with ${count} ${count === 1 ? 'person' : 'people'}.`;
}

export function isFull(record: ShareRecord | null): boolean {
  return record !== null && record.shares.length >= record.max_shares;
}

/** The answer as the form reads it; anything malformed counts as an empty list nobody may add to. */
export function readShareRecord(value: unknown): ShareRecord {
  const v = (value ?? {}) as Partial<ShareRecord>;
  const shares = Array.isArray(v.shares) ? v.shares : [];
  return {
    can_share: v.can_share === true,
    max_shares: typeof v.max_shares === 'number' ? v.max_shares : 0,
    sharing_mode: typeof v.sharing_mode === 'string' ? v.sharing_mode : 'anyone',
    shares: shares
      .filter((s): s is ShareEntry => typeof s === 'object' && s !== null && typeof (s as ShareEntry).email === 'string')
      .map((s) => ({
        email: s.email,
        name: typeof s.name === 'string' && s.name !== '' ? s.name : null,
        role: (['viewer', 'commenter', 'editor'].includes(s.role) ? s.role : 'viewer') as ShareRole,
        opened: s.opened === true,
      })),
  };
}
