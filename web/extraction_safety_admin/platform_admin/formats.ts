// Number forms of the platform console: compact token counts and provider costs in USD.

/** 1234 → "1.2K", 2500000 → "2.50M", 999 → "999" (grouped in the reader's locale). */
export function compactCount(n: number, locale?: string): string {
  if (n >= 1_000_000_000) return `${(n / 1_000_000_000).toFixed(2)}B`;
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(2)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}K`;
  return n.toLocaleString(locale);
}

/** Provider cost: whole dollars from 100, cents from 1, four decimals below; never grouped. */
export function usd(x: number): string {
  if (x >= 100) return `$${x.toFixed(0)}`;
  if (x >= 1) return `$${x.toFixed(2)}`;
  return `$${x.toFixed(4)}`;
}

export const grouped = (n: number | null | undefined, locale?: string) => (typeof n === 'number' && Number.isFinite(n) ? n : 0).toLocaleString(locale);

/** "s" unless exactly one. */
export const plural = (n: number) => (n === 1 ? '' : 's');
