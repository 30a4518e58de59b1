// Formatting and labelling helpers shared by the account, billing and console pages.

export function nameInitials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const [first = '', second] = words;
  const initials = second !== undefined ? firstChar(first) + firstChar(second) : Array.from(first).slice(0, 2).join('');
  return initials.toUpperCase();
}

function firstChar(word: string): string {
  return Array.from(word)[0] ?? '';
}

export { formatBytes, formatShortDate } from '../display-format';

export const planLabels: Readonly<Record<string, string>> = Object.freeze({
  free: 'Free',
  student: 'Plus',
  premium: 'Premium',
  researcher: 'Professional',
  unlimited: 'Unlimited',
  admin: 'Staff',
});

export function planLabel(role: string | null | undefined): string {
  return (role && Object.hasOwn(planLabels, role) ? planLabels[role] : undefined) ?? 'Free';
}

export function isUnlimitedRole(role: string | null | undefined): boolean {
  return role === 'unlimited';
}

/** "$25" for whole amounts, "$12.50" otherwise, grouped in the user's locale. */
export function formatDollars(n: number, locale?: string): string {
  const whole = Number.isInteger(n);
  return `$${n.toLocaleString(locale, { minimumFractionDigits: whole ? 0 : 2, maximumFractionDigits: whole ? 0 : 2 })}`;
}

export function formatCents(n: number, locale?: string): string {
  return formatDollars(n / 100, locale);
}

export function userInitials(first: string | null | undefined, last: string | null | undefined, email: string | null | undefined): string {
  const a = (first ?? '').trim();
  const b = (last ?? '').trim();
  let initials: string;
  if (a && b) initials = firstChar(a) + firstChar(b);
  else if (a || b) initials = Array.from(a || b).slice(0, 2).join('');
  else {
    const local = (email ?? '').split('@')[0] ?? '';
    initials = Array.from(local.replace(/[^\p{L}\p{N}]/gu, '')).slice(0, 2).join('');
  }
  return initials ? initials.toUpperCase() : '?';
}

/** One of six avatar colours, stable for the same (trimmed, lower-cased) text. */
export function avatarColor(text: string | null | undefined): string {
  let h = 0;
  const value = (text ?? '').trim().toLowerCase();
  for (const char of value) h = (h * 31 + char.charCodeAt(0)) >>> 0;
  return `var(--avatar-${(h % 6) + 1})`;
}

export const contactSalesPath = '/contact?topic=sales';
