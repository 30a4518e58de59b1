// Where a dot chart's dots and labels go, in CSS pixels, for both styles. Pure, so that a
// layout is computed once per change of width, dots or count width, never per frame.
export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface Layout {
  height: number;
  dots: Point[];
  labels: Box[];
  labelW: number;
  countW: number;
}

export interface ChartGroup {
  key: string;
  label: string;
  count: number;
  color: string;
  hint?: string;
  note?: string;
}

/** Halves round upward. */
export const round = (x: number): number => Math.floor(x + 0.5);

export function dotsOf(count: number, unit: number): number {
  if (count <= 0) return 0;
  return Math.max(1, round(count / unit));
}

export function percentText(count: number, total: number): string {
  return total === 0 ? '0%' : `${round((count / total) * 100)}%`;
}

export function countLine(group: Pick<ChartGroup, 'count' | 'note'>, total: number): string {
  return `${group.count.toLocaleString('en-US')} · ${percentText(group.count, total)}${group.note ? ` · ${group.note}` : ''}`;
}

export function countWidth(groups: readonly Pick<ChartGroup, 'count' | 'note'>[], total: number): number {
  const longest = groups.reduce((max, g) => Math.max(max, countLine(g, total).length), 0);
  return Math.max(96, Math.ceil(longest * 8.2) + 16);
}

export function pitchFor(width: number, largest: number): number {
  return Math.max(5, Math.min(14, width / 36, width / (2.2 * Math.sqrt((0.866 * largest) / Math.PI) + 2)));
}

export const radiusFor = (pitch: number): number => 0.36 * pitch;

/** The first `n` points of a hexagonal grid, nearest the origin first (ties by angle). */
export function hexSpiral(n: number): Point[] {
  if (n <= 0) return [];
  const R = Math.ceil(Math.sqrt(n)) + 2;
  const points: { x: number; y: number; d: number; a: number }[] = [];
  for (let r = -R; r <= R; r += 1) {
    for (let c = -R; c <= R; c += 1) {
      const x = Math.abs(r) % 2 === 1 ? c + 0.5 : c;
      const y = r * 0.866;
      points.push({ x, y, d: Math.hypot(x, y), a: Math.atan2(y, x) });
    }
  }
  points.sort((p, q) => p.d - q.d || p.a - q.a);
  return points.slice(0, n).map(({ x, y }) => ({ x, y }));
}

const GAP = 24;
const LABEL_H = 62;
const ROW_GAP = 28;

export function clustersLayout(width: number, dots: readonly number[], pitch: number): Layout {
  const largest = dots.reduce((m, n) => Math.max(m, n), 0);
  const spiral = hexSpiral(largest);
  const slots = dots.map((n) => {
    const r = pitch * (Math.sqrt((0.866 * n) / Math.PI) + 0.6);
    return { n, r, w: Math.max(2 * r, 150) };
  });
  const rows: number[][] = [];
  let rowWidth = 0;
  slots.forEach((slot, index) => {
    const row = rows[rows.length - 1];
    if (!row || (row.length > 0 && rowWidth + GAP + slot.w > width)) {
      rows.push([index]);
      rowWidth = slot.w;
    } else {
      row.push(index);
      rowWidth += GAP + slot.w;
    }
  });
  const positions: Point[][] = dots.map(() => []);
  const labels: Box[] = dots.map(() => ({ x: 0, y: 0, w: 0, h: 0 }));
  let top = 0;
  let bottom = 0;
  for (const row of rows) {
    const H = Math.max(...row.map((i) => 2 * slots[i]!.r));
    const used = row.reduce((sum, i) => sum + slots[i]!.w, 0) + GAP * (row.length - 1);
    let x = (width - used) / 2;
    for (const i of row) {
      const slot = slots[i]!;
      const cx = x + slot.w / 2;
      const cy = top + H - slot.r;
      for (let t = 0; t < slot.n; t += 1) positions[i]!.push({ x: cx + spiral[t]!.x * pitch, y: cy + spiral[t]!.y * pitch });
      labels[i] = { x, y: top + H + 6, w: slot.w, h: LABEL_H };
      x += slot.w + GAP;
    }
    bottom = top + H + 6 + LABEL_H;
    top = bottom + ROW_GAP;
  }
  return { height: bottom, dots: positions.flat(), labels, labelW: 150, countW: 0 };
}

export const NARROW_BELOW = 560;

export function barsLayout(width: number, dots: readonly number[], pitch: number, countW: number): Layout {
  const narrow = width < NARROW_BELOW;
  const L = narrow ? 0 : Math.min(230, round(0.28 * width));
  const K = narrow ? 0 : Math.min(countW, round(0.4 * width));
  const x0 = narrow ? 0 : L + 16;
  const perLine = Math.max(1, Math.min(40, Math.floor((width - x0 - K - (narrow ? 0 : 16)) / pitch)));
  const labelLine = narrow ? 24 : 0;
  const positions: Point[] = [];
  const labels: Box[] = [];
  let top = 0;
  let end = 0;
  for (const n of dots) {
    const B = Math.max(1, Math.ceil(n / perLine)) * pitch;
    const rowH = Math.max(labelLine + B, 28);
    const blockTop = top + labelLine + (narrow ? 0 : (rowH - B) / 2);
    for (let t = 0; t < n; t += 1) {
      positions.push({ x: x0 + (t % perLine) * pitch + pitch / 2, y: blockTop + Math.floor(t / perLine) * pitch + pitch / 2 });
    }
    labels.push({ x: 0, y: top, w: width, h: narrow ? labelLine : rowH });
    end = top + rowH;
    top = end + 12;
  }
  return { height: end, dots: positions, labels, labelW: narrow ? round(0.7 * width) : L, countW: K };
}

/** Mulberry32: numbers in [0, 1) from a 32-bit seed. */
export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const progress = (t: number, delay: number, duration: number): number => Math.min(1, Math.max(0, (t - delay) / duration));
export const easeOutCubic = (x: number): number => 1 - (1 - x) ** 3;
export const easeInOutCubic = (x: number): number => (x < 0.5 ? 4 * x ** 3 : 1 - (-2 * x + 2) ** 3 / 2);
