// A canvas stand-in for the chart's tests: records the circles painted and their colours.
export interface Circle {
  x: number;
  y: number;
  fill: string;
  alpha: number;
}

export interface FakeCanvas {
  canvas: HTMLCanvasElement;
  /** Circles of the last paint. */
  circles: () => Circle[];
  paints: () => number;
}

export function fakeCanvas(): FakeCanvas {
  const canvas = document.createElement('canvas');
  let current: Circle[] = [];
  let last: Circle[] = [];
  let count = 0;
  let pending: { x: number; y: number } | null = null;
  const ctx = {
    fillStyle: '',
    globalAlpha: 1,
    setTransform: () => undefined,
    clearRect: () => {
      if (current.length > 0 || count > 0) last = current;
      current = [];
      count += 1;
    },
    beginPath: () => undefined,
    arc: (x: number, y: number) => {
      pending = { x, y };
    },
    fill: () => {
      if (pending) current.push({ ...pending, fill: String(ctx.fillStyle), alpha: ctx.globalAlpha });
    },
  };
  Object.defineProperty(canvas, 'getContext', { value: () => ctx });
  return {
    canvas,
    circles: () => (current.length > 0 ? current : last),
    paints: () => count,
  };
}

/** A frame clock the test moves by hand. */
export function manualClock(start = 1000) {
  let now = start;
  let next = 1;
  const frames = new Map<number, (time: number) => void>();
  return {
    now: () => now,
    request: (callback: (time: number) => void) => {
      const id = next++;
      frames.set(id, callback);
      return id;
    },
    cancel: (id: number) => void frames.delete(id),
    pending: () => frames.size,
    /** Moves time on, running the frames due on the way, one frame each 16 ms. */
    advance(ms: number) {
      const end = now + ms;
      while (now < end) {
        now = Math.min(end, now + 16);
        const due = [...frames.entries()];
        frames.clear();
        for (const [, callback] of due) callback(now);
      }
    },
  };
}
