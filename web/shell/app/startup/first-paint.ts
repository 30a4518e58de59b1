// The moment the page has drawn its first content, for work the first screen does not need.

/** Resolves once the browser reports the first contentful paint, or after `limitMs` without one. */
export function firstPaint(limitMs = 3000): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, limitMs);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    try {
      new PerformanceObserver((entries, observer) => {
        if (!entries.getEntriesByName('first-contentful-paint').length) return;
        observer.disconnect();
        done();
      }).observe({ type: 'paint', buffered: true });
    } catch {
      // no paint timing here: the limit decides
    }
  });
}
