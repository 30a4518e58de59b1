// What the web benchmarks share: the middle of a set of timings, rounds timed in Node, and an
// action timed inside the page up to the frame that shows its result.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** Runs `fn` once to warm up, then `rounds` times, and prints the median, min and max. */
export async function timedRounds(label, rounds, fn) {
  await fn();
  const samples = [];
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    await fn();
    samples.push(performance.now() - start);
  }
  console.log(`${label}: median ${median(samples).toFixed(1)} ms over ${rounds} (min ${Math.min(...samples).toFixed(1)}, max ${Math.max(...samples).toFixed(1)})`);
}

/** Runs `act` in the page and resolves with the ms until the frame after `done()` holds. */
export function timedInPage(page, act, done) {
  return page.evaluate(
    ([actSource, doneSource]) =>
      new Promise((resolve) => {
        const act = new Function(actSource);
        const done = new Function(`return (${doneSource})`);
        const start = performance.now();
        act();
        const poll = () => (done() ? requestAnimationFrame(() => resolve(performance.now() - start)) : requestAnimationFrame(poll));
        requestAnimationFrame(poll);
      }),
    [act, done],
  );
}
