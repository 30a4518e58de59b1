// Draws a dot chart's dots on one canvas and moves them: the intro (grey scatter, colours, then
// the flight to their places), glides when the layout changes, and nothing between animations.
import { easeInOutCubic, easeOutCubic, mulberry32, progress, type Point } from './geometry';

export const MOVE_STAGGER_MS = 250;
export const MOVE_MS = 800;
export const INTRO_MOVE_DELAY_MS = 1000;
export const INTRO_MS = 2050;
export const REVEAL_DELAY_MS = 150;
export const REVEAL_SPREAD_MS = 800;
export const REVEAL_MS = 400;
const MUTED = '--color-text-muted';

export interface FrameClock {
  now: () => number;
  request: (callback: (time: number) => void) => number;
  cancel: (handle: number) => void;
}

export const browserClock: FrameClock = {
  now: () => performance.now(),
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

interface Seed {
  reveal: number;
  move: number;
}

export interface LayoutInput {
  colors: readonly string[];
  positions: readonly Point[];
  radius: number;
  width: number;
  height: number;
  styleChanged: boolean;
}

export class DotChartAnimator {
  from: Point[] = [];
  to: Point[] = [];
  moveAt = Number.POSITIVE_INFINITY;
  introAt: number | null = null;
  seeds: Seed[] = [];
  colorOf: string[] = [];
  colors = new Map<string, string>();
  radius = 4;
  width = 0;
  height = 0;
  frame: number | null = null;
  settled = false;
  private started = false;

  constructor(
    readonly canvas: HTMLCanvasElement,
    readonly still: boolean,
    readonly onSettled: () => void,
    readonly clock: FrameClock = browserClock,
  ) {}

  setLayout({ colors, positions, radius, width, height, styleChanged }: LayoutInput): void {
    const now = this.clock.now();
    const changedColors = colors.length !== this.colorOf.length || colors.some((c, i) => c !== this.colorOf[i]);
    this.radius = radius;
    this.width = width;
    this.height = height;
    if (changedColors) {
      const rand = mulberry32(7919 * positions.length + colors.length);
      this.seeds = [];
      this.from = [];
      for (let i = 0; i < positions.length; i += 1) {
        this.seeds.push({ reveal: rand(), move: rand() });
        this.from.push({ x: rand() * width, y: rand() * Math.max(height, 1) });
      }
      this.colorOf = [...colors];
      this.to = positions.map((p) => ({ ...p }));
      this.readColors(false);
      if (this.settled || (this.started && this.still)) this.from = this.to.map((p) => ({ ...p }));
    } else if (this.introAt === null && !(this.started && this.still)) {
      this.to = positions.map((p) => ({ ...p }));
    } else if (!this.still && (styleChanged || this.busy(now))) {
      this.from = this.positionsAt(now);
      this.to = positions.map((p) => ({ ...p }));
      this.moveAt = now;
    } else {
      this.to = positions.map((p) => ({ ...p }));
      this.from = this.to.map((p) => ({ ...p }));
      this.moveAt = Number.POSITIVE_INFINITY;
    }
    this.paint();
    this.kick();
  }

  /** Once, when enough of the chart is in view. */
  start(): void {
    if (this.started) return;
    this.started = true;
    const now = this.clock.now();
    if (this.still) {
      this.from = this.to.map((p) => ({ ...p }));
      this.moveAt = Number.POSITIVE_INFINITY;
      this.introAt = now - INTRO_MS;
      this.paint();
      this.settle();
      return;
    }
    this.introAt = now;
    this.moveAt = now + INTRO_MOVE_DELAY_MS;
    this.paint();
    this.kick();
  }

  /** A move is running (none before the first), or the intro is. */
  busy(t: number): boolean {
    const moving = Number.isFinite(this.moveAt) && t < this.moveAt + MOVE_STAGGER_MS + MOVE_MS;
    return moving || (this.introAt !== null && t < this.introAt + INTRO_MS);
  }

  positionsAt(t: number): Point[] {
    return this.to.map((to, i) => {
      const from = this.from[i] ?? to;
      const k = easeInOutCubic(progress(t - this.moveAt, (this.seeds[i]?.move ?? 0) * MOVE_STAGGER_MS, MOVE_MS));
      return { x: from.x + (to.x - from.x) * k, y: from.y + (to.y - from.y) * k };
    });
  }

  revealAt(t: number, i: number): number {
    if (this.introAt === null) return 0;
    return easeOutCubic(progress(t - this.introAt, REVEAL_DELAY_MS + (this.seeds[i]?.reveal ?? 0) * REVEAL_SPREAD_MS, REVEAL_MS));
  }

  paint(t: number = this.clock.now()): void {
    const ctx = this.canvas.getContext('2d');
    if (!ctx || this.width <= 0 || this.height <= 0) return;
    const ratio = Math.min(2, (typeof window !== 'undefined' && window.devicePixelRatio) || 1);
    const w = Math.round(this.width * ratio);
    const h = Math.round(this.height * ratio);
    if (this.canvas.width !== w) this.canvas.width = w;
    if (this.canvas.height !== h) this.canvas.height = h;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, this.width, this.height);
    const grey = this.colors.get(MUTED) || 'gray';
    const at = this.positionsAt(t);
    for (let i = 0; i < at.length; i += 1) {
      const p = at[i]!;
      const r = this.revealAt(t, i);
      if (r < 1) {
        ctx.globalAlpha = 0.35 * (1 - r);
        ctx.fillStyle = grey;
        ctx.beginPath();
        ctx.arc(p.x, p.y, this.radius, 0, Math.PI * 2);
        ctx.fill();
      }
      if (r > 0) {
        ctx.globalAlpha = r;
        ctx.fillStyle = this.colors.get(this.colorOf[i]!) || grey;
        ctx.beginPath();
        ctx.arc(p.x, p.y, this.radius, 0, Math.PI * 2);
        ctx.fill();
      }
    }
    ctx.globalAlpha = 1;
  }

  kick(): void {
    if (this.frame !== null) return;
    if (!this.busy(this.clock.now())) {
      this.maybeSettle(this.clock.now());
      return;
    }
    this.frame = this.clock.request(() => {
      this.frame = null;
      const now = this.clock.now();
      this.paint(now);
      if (this.busy(now)) this.kick();
      else this.maybeSettle(now);
    });
  }

  private maybeSettle(now: number): void {
    if (this.introAt !== null && now >= this.introAt + INTRO_MS) this.settle();
  }

  private settle(): void {
    if (this.settled) return;
    this.settled = true;
    this.onSettled();
  }

  /** Resolves the colours in use from the canvas's style (again after a scheme change). */
  readColors(repaint = true): void {
    const style = typeof getComputedStyle === 'function' ? getComputedStyle(this.canvas) : null;
    const next = new Map<string, string>();
    for (const name of new Set([...this.colorOf, MUTED])) next.set(name, style?.getPropertyValue(name).trim() ?? '');
    this.colors = next;
    if (repaint) this.paint();
  }

  stop(): void {
    if (this.frame !== null) this.clock.cancel(this.frame);
    this.frame = null;
  }
}
