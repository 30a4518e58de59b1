// What deleting an organisation will do, as the service previews it, and the three
// confirmations the wizard asks for.
import { plural } from './formats';

export interface DeletionPreview {
  is_active: boolean;
  name: string;
  members: Array<{ email: string; name?: string | null; org_role?: string | null }>;
  jobs: number;
  running_jobs: number;
  pending_invitations: number;
  contract_documents: number;
  subscriptions: number;
  onboardings: number;
}

export function consequenceLines(p: DeletionPreview): Array<{ key: string; text: string }> {
  const lines: Array<{ key: string; text: string }> = [];
  const add = (key: string, n: number, text: (s: string) => string) => {
    if (n > 0) lines.push({ key, text: `${n} ${text(plural(n))}` });
  };
  add('members', p.members.length, (s) => `member${s} move to the Free plan and keep their accounts.`);
  add('jobs', p.jobs, (s) => `project${s} by members are exported for the customer, then removed from their accounts.`);
  add('running_jobs', p.running_jobs, (s) => `running job${s} are stopped.`);
  add('pending_invitations', p.pending_invitations, (s) => `pending invitation${s} are removed.`);
  add('contract_documents', p.contract_documents, (s) => `signed document${s} are permanently deleted. Download them first if you need them.`);
  add('subscriptions', p.subscriptions, (s) => `Stripe subscription${s} are canceled now, with no refund.`);
  add('onboardings', p.onboardings, (s) => `onboarding record${s} removed.`);
  return lines;
}

/** What the last confirmation asks to be typed. */
export const orgDeleteConfirmPhrase = 'permanently delete';

export const nameConfirmed = (typed: string, name: string) => typed.trim() === name.trim();
export const phraseConfirmed = (typed: string) => typed.trim().toLowerCase() === orgDeleteConfirmPhrase;
export const reasonValid = (reason: string) => reason.trim().length >= 10 && reason.length <= 500;

export function deletedToast(answer: { name: string; members_moved: number; export_id?: string | null }): string {
  return `${answer.name} was deleted. ${answer.members_moved} members moved to Free.${answer.export_id ? ' Export saved in Work exports.' : ''}`;
}
