import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { bus } from './event-dispatcher';
import { fromNow } from './relative-time';
import { useLiveReload } from './useLiveReload';
import { usePageMeta } from './usePageMeta';

afterEach(() => {
  vi.useRealTimers();
});

describe('live reload', () => {
  it('five events 100 ms apart call the latest callback once, 500 ms after the last', () => {
    vi.useFakeTimers();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = renderHook(({ cb }) => useLiveReload(['credits_changed', 'org_changed'], cb, 500), {
      initialProps: { cb: first },
    });

    for (let i = 0; i < 5; i += 1) {
      bus().emit(i % 2 ? 'org_changed' : 'credits_changed', i % 2 ? { reason: 'status' } : undefined);
      act(() => vi.advanceTimersByTime(100));
    }
    rerender({ cb: second });
    act(() => vi.advanceTimersByTime(399));
    expect(second).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));

    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);

    unmount();
    bus().emit('credits_changed');
    act(() => vi.advanceTimersByTime(1000));
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe('page meta', () => {
  it('sets the title, creates the description when missing, and leaves it alone without one', () => {
    document.head.querySelector('meta[name="description"]')?.remove();

    const { rerender } = renderHook(({ d }: { d?: string }) => usePageMeta('Email verified | Folvendrix', d), {
      initialProps: { d: 'Finish setting up your Folvendrix account.' } as { d?: string },
    });
    rerender({ d: undefined });

    expect(document.title).toBe('Email verified | Folvendrix');
    expect(document.head.querySelector<HTMLMetaElement>('meta[name="description"]')?.content).toBe('Finish setting up your Folvendrix account.');
  });
});

it('relative times are English phrases', () => {
  expect(fromNow('2026-01-01T10:00:00Z', '2026-01-01T10:03:00Z')).toBe('3 minutes ago');
});
