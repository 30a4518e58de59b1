import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { useLoad } from './use-load';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('useLoad', () => {
  it('a failed reload keeps the data it had, and a later success clears the failure', async () => {
    const answers = [Promise.resolve(['a']), Promise.reject(new Error('down')), Promise.resolve([] as string[])];
    answers[1]!.catch(() => {});
    const { result } = renderHook(() => useLoad(() => answers.shift()!));
    expect(result.current.state.status).toBe('loading');

    await act(() => result.current.reload());
    expect(result.current.state).toEqual({ status: 'loaded', data: ['a'], error: null });
    await act(() => result.current.reload());
    expect(result.current.state).toMatchObject({ status: 'failed', data: ['a'] });
    await act(() => result.current.reload());
    expect(result.current.state).toEqual({ status: 'loaded', data: [], error: null });
  });

  it('an older answer arriving last is dropped', async () => {
    const first = deferred<string>();
    const second = deferred<string>();
    const queue = [first.promise, second.promise];
    const { result } = renderHook(() => useLoad(() => queue.shift()!));
    let a!: Promise<void>;
    let b!: Promise<void>;
    act(() => {
      a = result.current.reload();
      b = result.current.reload();
    });
    second.resolve('new');
    await act(() => b);
    first.reject(new Error('old'));
    await act(() => a);
    expect(result.current.state).toEqual({ status: 'loaded', data: 'new', error: null });
  });
});
