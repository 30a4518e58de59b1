// Formatting and labelling helpers shared by the account, billing and console pages.

export { formatBytes, formatShortDate } from '../../kit/format/display-format';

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

/** One of six avatar colours, stable for the same (trimmed, lower-cased) text. */
export function avatarColor(text: string | null | undefined): string {
  let h = 0;
  const value = (text ?? '').trim().toLowerCase();
  for (const char of value) h = (h * 31 + char.charCodeAt(0)) >>> 0;
  return `var(--avatar-${(h % 6) + 1})`;
}

export const contactSalesPath = '/contact?topic=sales';
