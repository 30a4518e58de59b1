// Initials of a person or organisation as avatars and logos show them.

export function nameInitials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const [first = '', second] = words;
  const initials = second !== undefined ? firstChar(first) + firstChar(second) : Array.from(first).slice(0, 2).join('');
  return initials.toUpperCase();
}

export function userInitials(first: string | null | undefined, last: string | null | undefined, email: string | null | undefined): string {
  const a = (first ?? '').trim();
  const b = (last ?? '').trim();
  let initials: string;
  if (a && b) initials = firstChar(a) + firstChar(b);
  else if (a || b)
    initials = Array.from(a || b)
      .slice(0, 2)
      .join('');
  else {
    const local = (email ?? '').split('@')[0] ?? '';
    initials = Array.from(local.replace(/[^\p{L}\p{N}]/gu, ''))
      .slice(0, 2)
      .join('');
  }
  return initials ? initials.toUpperCase() : '?';
}

function firstChar(word: string): string {
  return Array.from(word)[0] ?? '';
}
