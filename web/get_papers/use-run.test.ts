import { act, renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { INITIAL_RECORD, type RunRecord } from './data/progress';

const native = vi.hoisted(() => ({
  retrievalStatus: vi.fn(),
  retrievalStart: vi.fn(),
  retrievalPause: vi.fn(),
  retrievalContinue: vi.fn(),
  retrievalStop: vi.fn(),
}));
const desktop = vi.hoisted(() => ({ on: true }));
const vault = vi.hoisted(() => ({ vaultList: vi.fn() }));

vi.mock('./data/native', () => native);
vi.mock('../shell/kit/desktop/bridge', () => ({ isDesktop: () => desktop.on }));
vi.mock('../shell/kit/desktop/vault', () => vault);

import { useRun } from './use-run';

const record = (over: Partial<RunRecord>): RunRecord => ({ ...INITIAL_RECORD, ...over });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  vi.clearAllMocks();
  desktop.on = true;
  sessionStorage.clear();
});

describe('following the run', () => {
  it('outside the desktop asks nothing and keeps the initial record', async () => {
    desktop.on = false;
    const { result } = renderHook(() => useRun(20));
    await new Promise((r) => setTimeout(r, 60));
    expect(native.retrievalStatus).not.toHaveBeenCalled();
    expect(result.current.record).toEqual(INITIAL_RECORD);
  });

  it('drops a poll answer that was under way when an action finished', async () => {
    const poll = deferred<RunRecord>();
    native.retrievalStatus.mockReturnValueOnce(poll.promise).mockReturnValue(new Promise(() => {}));
    native.retrievalPause.mockResolvedValue(record({ status: 'paused', total: 3 }));
    const { result } = renderHook(() => useRun(60_000));
    expect(native.retrievalStatus).toHaveBeenCalledTimes(1);

    await act(() => result.current.act('pause'));
    expect(result.current.record.status).toBe('paused');
    await act(async () => poll.resolve(record({ status: 'running', total: 3 })));
    expect(result.current.record.status).toBe('paused');
  });

  it.each([
    ['Getting papers is already running. Stop it first.', 'Getting papers is already running. Stop it first.'],
    ['x'.repeat(240), 'That did not work. Try again.'],
  ])('a failed action shows %j as %j and keeps the record', async (failure, shown) => {
    native.retrievalStatus.mockResolvedValue(record({ status: 'running', total: 2 }));
    native.retrievalStop.mockRejectedValue(failure);
    const { result } = renderHook(() => useRun(60_000));
    await waitFor(() => expect(result.current.record.status).toBe('running'));
    await act(() => result.current.act('stop'));
    expect(result.current.error).toBe(shown);
    expect(result.current.record.status).toBe('running');
    expect(result.current.busy).toBeNull();
  });

  it('a start reads the library first and remembers its ids, even when that read fails', async () => {
    native.retrievalStatus.mockReturnValue(new Promise(() => {}));
    native.retrievalStart.mockResolvedValue(record({ status: 'running', total: 1 }));
    vault.vaultList.mockResolvedValueOnce({ items: [{ id: 'a' }, { id: 'b' }] }).mockRejectedValueOnce('locked');
    const { result } = renderHook(() => useRun(60_000));
    const settings = { delay_seconds: 20, daily_cap: 100, library_link: '', day: '2026-12-27' };
    await act(() => result.current.start([{ id: 'k', title: 't', doi: '10.1/x', pmid: '', pmcid: '' }], settings));
    expect(vault.vaultList.mock.invocationCallOrder[0]).toBeLessThan(native.retrievalStart.mock.invocationCallOrder[0]!);
    expect(JSON.parse(sessionStorage.getItem('folvendrix.retrieval.known')!)).toEqual(['a', 'b']);
    expect(native.retrievalStart).toHaveBeenCalledWith([{ id: 'k', title: 't', doi: '10.1/x', pmid: '', pmcid: '' }], settings);
    expect(result.current.record.status).toBe('running');
    await act(() => result.current.start([], settings));
    expect(JSON.parse(sessionStorage.getItem('folvendrix.retrieval.known')!)).toEqual([]);
    expect(result.current.starting).toBe(false);
  });
});
