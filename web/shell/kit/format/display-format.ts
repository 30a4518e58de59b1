// Sizes and dates as pages show them in lists and summaries.

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

/** "500 B", "1.5 KB", "2.0 MB"; nothing (or less) reads "0 KB". */
export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n <= 0) return '0 KB';
  let value = n;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(unit === 0 ? 0 : 1)} ${BYTE_UNITS[unit]}`;
}

/** "Mar 5, 2026" in English; "—" for a missing or unreadable date. The locale defaults to the user's. */
export function formatShortDate(value: string | number | Date | null | undefined, locale?: string): string {
  if (value === null || value === undefined || value === '') return '—';
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return '—';
  return date.toLocaleDateString(locale, { month: 'short', day: 'numeric', year: 'numeric' });
}

/** Bytes as megabytes with one decimal, a trailing ".0" dropped: 1,572,864 is "1.5 MB". */
export function formatMegabytes(bytes: number): string {
  return `${(bytes / 1_048_576).toFixed(1).replace(/\.0$/, '')} MB`;
}
