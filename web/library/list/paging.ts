// The list's pages: 100 references at a time, numbered from 1.

export const PAGE_SIZE = 100;

export function pageCount(total: number, size: number = PAGE_SIZE): number {
  return Math.max(1, Math.ceil(total / size));
}

/** A page that the list has shrunk past shows as its last page. */
export function clampPage(page: number, total: number, size: number = PAGE_SIZE): number {
  return Math.min(Math.max(1, Math.floor(page)), pageCount(total, size));
}

export function pageSlice<T>(items: readonly T[], page: number, size: number = PAGE_SIZE): T[] {
  const start = (clampPage(page, items.length, size) - 1) * size;
  return items.slice(start, start + size);
}

/** "1–100 of 250", with the numbers written the way the user's locale writes them. */
export function rangeLabel(page: number, total: number, size: number = PAGE_SIZE, locale?: string): string {
  const at = clampPage(page, total, size);
  const first = total === 0 ? 0 : (at - 1) * size + 1;
  const last = Math.min(at * size, total);
  const number = (n: number) => n.toLocaleString(locale);
  return `${number(first)}–${number(last)} of ${number(total)}`;
}
