// The People tab's rules: bulk-invite lines, search, the credit sort, pages and wording.
import { countNoun } from '../../shell/kit/format/counts';
import type { OrgMember } from './records';

export const MEMBERS_PER_PAGE = 20;
export const PACK_CREDITS = 1000;
export const MAX_PACKS = 1000;

const ROLE_WORDS: Readonly<Record<string, string>> = {
  student: 'student',
  plus: 'student',
  premium: 'premium',
  researcher: 'researcher',
  professional: 'researcher',
  unlimited: 'unlimited',
  'org-admin': 'org-admin',
  org_admin: 'org-admin',
  'org admin': 'org-admin',
  orgadmin: 'org-admin',
};

export function roleWord(text: string): string | null {
  return ROLE_WORDS[text.trim().toLowerCase()] ?? null;
}

export interface BulkEntry {
  email: string;
  org_role: string;
}

/** One entry per address; a line of an address and a role word gives that address the role. */
export function parseBulkInvite(text: string, defaultRole: string): BulkEntry[] {
  const entries: BulkEntry[] = [];
  for (const line of text.split(/\r?\n|\r/)) {
    if (line.trim() === '') continue;
    const parts = line
      .split(/[,;]+/)
      .map((p) => p.trim())
      .filter((p) => p !== '');
    const role = parts.length === 2 ? roleWord(parts[1]!) : null;
    if (role) entries.push({ email: parts[0]!, org_role: role });
    else for (const part of parts) entries.push({ email: part, org_role: defaultRole });
  }
  return entries;
}

export function searchMembers<T extends Pick<OrgMember, 'email' | 'name'>>(members: readonly T[], text: string): T[] {
  const needle = text.trim().toLowerCase();
  if (needle === '') return [...members];
  return members.filter((m) => m.email.toLowerCase().includes(needle) || (m.name ?? '').toLowerCase().includes(needle));
}

export type CreditSort = 'none' | 'asc' | 'desc';

export const nextSort = (sort: CreditSort): CreditSort => (sort === 'none' ? 'asc' : sort === 'asc' ? 'desc' : 'none');

const creditKey = (m: Pick<OrgMember, 'org_role' | 'total_credits'>) => (m.org_role === 'unlimited' ? Infinity : (m.total_credits ?? 0));

/** Unlimited sorts above every number; equal keys keep their order. */
export function sortByCredits<T extends Pick<OrgMember, 'org_role' | 'total_credits'>>(members: readonly T[], sort: CreditSort): T[] {
  if (sort === 'none') return [...members];
  const sign = sort === 'asc' ? 1 : -1;
  return members
    .map((m, i) => [m, i] as const)
    .sort(([a, i], [b, j]) => {
      const ka = creditKey(a);
      const kb = creditKey(b);
      return ka === kb ? i - j : ka < kb ? -sign : sign;
    })
    .map(([m]) => m);
}

export function pageCount(total: number, perPage: number): number {
  return Math.max(1, Math.ceil(total / perPage));
}

/** A page past the last shows the last. */
export function pageSlice<T>(items: readonly T[], page: number, perPage = MEMBERS_PER_PAGE): { page: number; items: T[] } {
  const shown = Math.min(Math.max(1, page), pageCount(items.length, perPage));
  return { page: shown, items: items.slice((shown - 1) * perPage, shown * perPage) };
}

export function emptyText(search: string): string {
  const text = search.trim();
  return text === '' ? 'No members yet. Add some.' : `No members match "${text}".`;
}

export function peopleHint(members: number, invitations: number): string {
  const base = `${members} member${members === 1 ? '' : 's'}`;
  return invitations > 0 ? `${base}, ${invitations} invitation${invitations === 1 ? '' : 's'} outstanding` : base;
}

export function deletedPdfsText(deleted: number, keptInUse: number): string {
  return `Deleted ${deleted} PDFs.${keptInUse > 0 ? ` ${keptInUse} in use by a running job were kept.` : ''}`;
}

export function bulkResultText(added: number, updated: number, errors: number): string {
  return `Invited ${added}, updated ${updated}${errors > 0 ? `, ${errors} skipped` : ''}.`;
}

/** The removal confirmation's first paragraph. */
export function removalText(email: string, projects: number, organisation: string | null): string {
  const org = organisation?.trim() ? organisation.trim() : 'your organization';
  const projectsPart =
    projects > 0
      ? `Their ${countNoun(projects, 'project')} from their time in ${org} are exported for you, then removed from their account. Projects from before they joined stay with them. `
      : '';
  return `Remove ${email}? ${projectsPart}This can't be undone.`;
}

/**
 * Credit packs from the field: a whole number from 1 to 1,000 (empty counts as 1), else null
 * so nothing is sent.
 */
export function readPacks(value: string | number): number | null {
  const text = String(value).trim();
  if (text === '') return 1;
  if (!/^\d+$/.test(text)) return null;
  const packs = Number(text);
  return packs >= 1 && packs <= MAX_PACKS ? packs : null;
}

export function resendAllText(emails: readonly string[]): string {
  return emails.length === 1 ? `Invite emailed to ${emails[0]}.` : `${emails.length} invitations emailed.`;
}
