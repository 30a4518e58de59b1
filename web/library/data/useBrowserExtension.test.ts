import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../tests/fake-desktop';
import { useBrowserExtension } from './useBrowserExtension';

afterEach(uninstallFakeDesktop);

describe('browser extension status', () => {
  it('in a browser never asks and stays "loading"', async () => {
    const fetch = vi.spyOn(globalThis, 'fetch');
    const { result } = renderHook(() => useBrowserExtension(20));

    await new Promise((resolve) => setTimeout(resolve, 60));

    expect(result.current.phase).toBe('loading');
    expect(fetch).not.toHaveBeenCalled();
    fetch.mockRestore();
  });

  it('polls, keeps the last good answer when a poll fails, and stops when unmounted', async () => {
    let answer: () => unknown = () => ({ status: 'Port 23130 is in use.', browsers: [] });
    const desktop = installFakeDesktop({ connector_status: () => answer() });
    const { result, unmount } = renderHook(() => useBrowserExtension(20));

    await waitFor(() => expect(result.current.phase).toBe('unavailable'));
    expect(result.current.message).toBe('Port 23130 is in use.');

    answer = () => ({ status: 'Ready', browsers: [{ id: 'b1', name: 'Chrome', created: 1 }], last_seen: 0 });
    await waitFor(() => expect(result.current.phase).toBe('connected'));
    expect(result.current.browsers).toEqual([{ id: 'b1', name: 'Chrome', created: 1 }]);
    expect(result.current.message).toBe('');

    answer = () => {
      throw 'poisoned lock: another task failed inside';
    };
    const before = desktop.calls.length;
    await waitFor(() => expect(desktop.calls.length).toBeGreaterThan(before + 1));
    expect(result.current.phase).toBe('connected');

    unmount();
    const after = desktop.calls.length;
    await act(() => new Promise((resolve) => setTimeout(resolve, 80)));
    expect(desktop.calls.length).toBe(after);
  });

  it('a poll that brings nothing new leaves the state as it was, one that does renders it', async () => {
    let answer: unknown = { status: 'Ready', browsers: [{ id: 'b1', name: 'Chrome', created: 1 }], last_seen: 0 };
    const desktop = installFakeDesktop({ connector_status: () => answer });
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useBrowserExtension(20);
    });
    await waitFor(() => expect(result.current.phase).toBe('connected'));
    const first = result.current;
    const rendered = renders;

    const before = desktop.calls.length;
    await waitFor(() => expect(desktop.calls.length).toBeGreaterThan(before + 2));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(result.current).toBe(first);
    expect(renders).toBe(rendered);

    answer = { status: 'Ready', browsers: [], last_seen: 0 };
    await waitFor(() => expect(result.current.phase).toBe('not_installed'));
    expect(result.current.browsers).toEqual([]);
  });
});
