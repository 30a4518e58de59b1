// The header's decoration: a fixed field of stars, the same on every visit.
import { memo } from 'react';

function seeded(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const STARS = (() => {
  const next = seeded(20_260_107);
  return Array.from({ length: 38 }, () => ({ x: next() * 400, y: next() * 90, r: 0.6 + next() * 1.4, delay: next() * 4 }));
})();

export const StarChart = memo(function StarChart() {
  return (
    <svg className="get-papers__stars" viewBox="0 0 400 90" aria-hidden="true" focusable="false">
      {STARS.map((star, i) => (
        <circle key={i} cx={star.x} cy={star.y} r={star.r} style={{ animationDelay: `${star.delay.toFixed(2)}s` }} />
      ))}
      <polyline
        points={STARS.slice(0, 6)
          .map((s) => `${s.x},${s.y}`)
          .join(' ')}
      />
    </svg>
  );
});
