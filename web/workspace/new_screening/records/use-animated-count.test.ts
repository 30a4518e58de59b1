import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useAnimatedCount } from './use-animated-count';

afterEach(() => {
  vi.useRealTimers();
});

describe('the animated record count', () => {
  it.each([
    // Ease-out: well past half way at half the time (one frame later than the change starts).
    [false, 350, [75, 99]],
    [false, 720, [100, 100]],
    [true, 20, [100, 100]],
  ])('reduced motion %s: after %d ms it shows %j', async (reduced, ms, [low, high]) => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'setTimeout', 'Date'] });
    const { result, rerender } = renderHook(({ n }) => useAnimatedCount(n, reduced), { initialProps: { n: 0 } });
    rerender({ n: 100 });
    await act(async () => {
      vi.advanceTimersByTime(ms);
    });
    expect(result.current).toBeGreaterThanOrEqual(low!);
    expect(result.current).toBeLessThanOrEqual(high!);
  });
});
