// Frame times of the dot chart's intro (printed, never asserted), measured in Node on the page's
// own modules: the decision chart's 500 dots and the reasons chart's 400, in both styles, each
// frame of the 2,050 ms intro painted on a recording 2D context at 16 ms steps; and the time of
// one layout of each.
//
//     node bench/web_dot_chart_bench.mjs [rounds]        # default 5 (after one warm-up)
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const webRoot = join(import.meta.dirname, '..', 'web');
const ROUNDS = Number(process.argv[2] ?? 5);
const { createServer } = await import(pathToFileURL(join(webRoot, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

/** A 2D context that only counts what it is asked to draw. */
function recordingCanvas() {
  let ops = 0;
  const ctx = {
    fillStyle: '',
    globalAlpha: 1,
    setTransform() {},
    clearRect() {},
    beginPath() {},
    arc() {
      ops += 1;
    },
    fill() {},
  };
  return { canvas: { width: 0, height: 0, getContext: () => ctx }, ops: () => ops };
}

const server = await createServer({ root: webRoot, configFile: false, logLevel: 'error', server: { middlewareMode: true }, appType: 'custom' });
try {
  const geometry = await server.ssrLoadModule('/workspace/results/dot_chart/geometry.ts');
  const { DotChartAnimator, INTRO_MS } = await server.ssrLoadModule('/workspace/results/dot_chart/animator.ts');
  globalThis.window = { devicePixelRatio: 2 };
  globalThis.getComputedStyle = () => ({ getPropertyValue: () => '#123456' });

  // The two charts of a 10,000-paper project: 1,234 / 8,766 at 20 a dot, and 20 reasons at 25.
  const decision = [62, 438];
  const reasons = Array.from({ length: 20 }, (_, i) => Math.max(1, Math.round(350 / (i + 2))));
  const scale = 400 / reasons.reduce((a, b) => a + b, 0);
  const reasonDots = reasons.map((n) => Math.max(1, Math.round(n * scale)));

  for (const [name, dots] of [
    ['500 dots', decision],
    [`${reasonDots.reduce((a, b) => a + b, 0)} dots`, reasonDots],
  ]) {
    for (const mode of ['clusters', 'bars']) {
      const width = 1100;
      const pitch = geometry.pitchFor(width, Math.max(...dots));
      const layoutOnce = () => (mode === 'clusters' ? geometry.clustersLayout(width, dots, pitch) : geometry.barsLayout(width, dots, pitch, 140));
      const layoutSamples = [];
      for (let i = 0; i < 50; i += 1) {
        const start = performance.now();
        layoutOnce();
        layoutSamples.push(performance.now() - start);
      }
      const layout = layoutOnce();
      const colors = dots.flatMap((n, g) => Array(n).fill(`--chart-cat-${g + 1}`));
      const frames = [];
      for (let round = 0; round <= ROUNDS; round += 1) {
        let now = 0;
        const clock = { now: () => now, request: () => 1, cancel: () => undefined };
        const { canvas } = recordingCanvas();
        const anim = new DotChartAnimator(canvas, false, () => undefined, clock);
        anim.setLayout({ colors, positions: layout.dots, radius: geometry.radiusFor(pitch), width, height: layout.height, styleChanged: false });
        anim.start();
        for (now = 16; now <= INTRO_MS + 16; now += 16) {
          const start = performance.now();
          anim.paint(now);
          if (round > 0) frames.push(performance.now() - start);
        }
      }
      console.log(
        `${name}, ${mode}: frame median ${percentile(frames, 50).toFixed(3)} ms, p95 ${percentile(frames, 95).toFixed(3)} ms, max ${Math.max(...frames).toFixed(3)} ms over ${frames.length} frames; layout median ${percentile(layoutSamples, 50).toFixed(3)} ms`,
      );
    }
  }
} finally {
  await server.close();
}
