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
