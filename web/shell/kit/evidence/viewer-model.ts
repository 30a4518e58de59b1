// Pure parts of the PDF evidence viewer: zoom steps, the fitted scale and finding a quote in a
// page's text items when the service gave no box.
import type { Highlight, Rect } from './evidence';

export const MIN_SCALE = 0.7;
export const MAX_SCALE = 2.4;
export const ZOOM_STEP = 0.15;

// Rounded after each step so repeated steps land on exact values (1.6, not 1.5999999999999996).
export function zoomStep(scale: number, direction: 1 | -1): number {
  const next = Math.round((scale + direction * ZOOM_STEP) * 100) / 100;
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, next));
}

export function fitScale(pageWidthAtOne: number, paneInnerWidth: number | null): number {
  const w = Math.max(320, (paneInnerWidth ?? 800) - 40);
  return Math.max(MIN_SCALE, Math.min(MAX_SCALE, w / pageWidthAtOne));
}

export interface TextItemLike {
  str: string;
  transform: number[];
  width: number;
  height?: number;
}

export const squash = (s: string): string =>
  s
    .normalize('NFKD')
    .toLowerCase()
    .replace(/[^a-z0-9]/g, '');

export interface SearchHit {
  highlight: Highlight;
  coverage: number;
}

function itemBox(item: TextItemLike): Rect | null {
  if (!item.width) return null;
  const [, , c = 0, d = 0, x = 0, y = 0] = item.transform;
  const h = item.height || Math.hypot(c, d) || 10;
  return [x, y - 0.22 * h, x + item.width, y + 0.82 * h];
}

/** Boxes in PDF units (y grows upwards) merged into one box per line run. */
export function mergeLineBoxes(boxes: Rect[]): Rect[] {
  const sorted = [...boxes].sort((a, b) => b[3] - a[3] || a[0] - b[0]);
  const lines: Rect[][] = [];
  const overlap = (a: Rect, b: Rect): boolean => {
    const ov = Math.min(a[3], b[3]) - Math.max(a[1], b[1]);
    const smaller = Math.max(1, Math.min(a[3] - a[1], b[3] - b[1]));
    return ov >= smaller / 2;
  };
  for (const b of sorted) {
    const line = lines.find((l) => overlap(l[0]!, b));
    if (line) line.push(b);
    else lines.push([b]);
  }
  const out: Rect[] = [];
  for (const line of lines) {
    line.sort((a, b) => a[0] - b[0]);
    const [a0, a1, a2, a3] = line[0]!;
    let cur: Rect = [a0, a1, a2, a3];
    for (const b of line.slice(1)) {
      const height = Math.max(1, cur[3] - cur[1]);
      if (b[0] - cur[2] > 2 * height) {
        out.push(cur);
        cur = [b[0], b[1], b[2], b[3]];
      } else {
        cur = [cur[0], Math.min(cur[1], b[1]), Math.max(cur[2], b[2]), Math.max(cur[3], b[3])];
      }
    }
    out.push(cur);
  }
  return out;
}

export function findQuoteInItems(quote: string, items: readonly TextItemLike[], page: number): SearchHit | null {
  const q = squash(quote);
  if (q.length < 16) return null;
  let joined = '';
  const owner: number[] = [];
  items.forEach((it, i) => {
    const s = squash(it.str ?? '');
    joined += s;
    for (let k = 0; k < s.length; k += 1) owner.push(i);
  });
  let at = joined.indexOf(q);
  let len = q.length;
  if (at < 0) {
    // Longest occurring prefix by halving: occurrence of a prefix implies all shorter ones occur.
    let lo = 0;
    let hi = q.length - 1;
    let best = -1;
    let bestAt = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const pos = mid >= 1 ? joined.indexOf(q.slice(0, mid)) : -1;
      if (pos >= 0) {
        best = mid;
        bestAt = pos;
        lo = mid + 1;
      } else hi = mid - 1;
    }
    if (best < Math.max(24, 0.35 * q.length)) return null;
    at = bestAt;
    len = best;
  }
  const used = new Set<number>();
  for (let k = at; k < at + len; k += 1) used.add(owner[k]!);
  const boxes = [...used]
    .sort((a, b) => a - b)
    .map((i) => itemBox(items[i]!))
    .filter((b): b is Rect => b !== null);
  const coverage = len / q.length;
  return { highlight: { page, rects: mergeLineBoxes(boxes), weak: coverage < 0.6 }, coverage };
}

export function paperPickerLabel(p: { study_key?: string | null; title?: string | null; paper_id: string }): string {
  return p.study_key || p.title || p.paper_id;
}

/** "Smith, Jones, Lee et al. (2020) · Journal", else the title. */
export function referenceLine(ref: { authors?: string[] | null; year?: number | string | null; journal?: string | null } | null | undefined, title?: string | null): string {
  if (ref?.journal) {
    const authors = ref.authors ?? [];
    const names = authors.slice(0, 3).join(', ') + (authors.length > 3 ? ' et al.' : '');
    return `${names} (${ref.year ?? '?'}) · ${ref.journal}`;
  }
  return title ?? '';
}

export function doiHref(doi: string): string {
  return `https://doi.org/${encodeURIComponent(doi).replace(/%2F/gi, '/')}`;
}

export function chipText(label: string, value: string, opts: { foundInViewer?: boolean; weak?: boolean }): string {
  let s = label;
  if (value) s += ` = ${value.length > 40 ? `${value.slice(0, 39)}...` : value}`;
  // A partial match reads as approximate wherever it was found.
  if (opts.weak) s += '  (approximate)';
  else if (opts.foundInViewer) s += '  (found in viewer)';
  return s;
}
