// Texts of the console's header and Overview tab.
import { countNoun } from '../../shell/kit/format/counts';
import type { ConsoleSeats, OrgInvitation, OrgMember } from './records';

const SENTENCES: Readonly<Record<string, string>> = {
  Active: "Everything's running",
  Ended: 'This plan has ended',
  Trial: "You're on a trial",
  'Payment issue': "There's a payment issue",
  'Awaiting billing': "Billing isn't set up yet",
  'Payment clearing': 'The first payment is clearing',
};

export function statusSentence(statusLabel: string | null): string | null {
  return statusLabel === null ? null : (SENTENCES[statusLabel] ?? null);
}

export function invitationPhrase(count: number): string {
  return `${count} invitation${count === 1 ? ' is' : 's are'} waiting on people`;
}

/** The header's subtitle, or null when there is nothing to say. */
export function consoleSubtitle(statusLabel: string | null, pendingInvitations: number, seats: Pick<ConsoleSeats, 'total_used' | 'total_seats'> | null): string | null {
  const sentence = statusSentence(statusLabel);
  if (pendingInvitations > 0) {
    const phrase = invitationPhrase(pendingInvitations);
    return sentence ? `${sentence}, and ${phrase}.` : `${phrase.charAt(0).toUpperCase()}${phrase.slice(1)}.`;
  }
  if (!seats) return null;
  return `${sentence ? `${sentence}. ` : ''}${seats.total_used ?? 0} of ${seats.total_seats ?? 0} seats in use.`;
}

export type MeterTone = 'ok' | 'warn' | 'bad' | 'none';

/** A usage bar: filled share (at most 100) and its colour. */
export function usageMeter(used: number, total: number): { percent: number; tone: MeterTone } {
  if (!(total > 0)) return { percent: 0, tone: 'none' };
  const percent = Math.min(100, (used / total) * 100);
  if (used > total) return { percent, tone: 'bad' };
  if (used / total >= 0.9) return { percent, tone: 'warn' };
  return { percent, tone: 'ok' };
}

export const STALE_AFTER_MS = 7 * 86_400_000;

/** Invitations sent more than a week ago. */
export function staleInvitations(invitations: readonly OrgInvitation[], now: number = Date.now()): OrgInvitation[] {
  return invitations.filter((inv) => now - Date.parse(inv.created_at) > STALE_AFTER_MS);
}

export function staleTitle(count: number): string {
  return `${count} invitation${count === 1 ? " hasn't" : "s haven't"} been accepted`;
}

export function pendingText(count: number): string {
  return `${count} invitation${count === 1 ? '' : 's'} pending`;
}

export function showingText(shown: number, total: number): string {
  return `Showing ${shown.toLocaleString()} of ${countNoun(total, 'person', 'people')}.`;
}

export function seatsCell(seats: ConsoleSeats | null): { value: string; free: string } {
  if (!seats) return { value: '—', free: '0 available' };
  const used = seats.total_used ?? 0;
  const total = seats.total_seats ?? 0;
  return { value: `${used} of ${total} in use`, free: `${Math.max(0, total - used)} available` };
}

/** The member's name, or the email when there is none. */
export const memberTitle = (m: Pick<OrgMember, 'name' | 'email'>) => (m.name?.trim() ? m.name.trim() : m.email);
