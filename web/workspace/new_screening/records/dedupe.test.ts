import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../../shell/kit/api/client';
import { DedupeRunner, type DedupeStatus } from './dedupe';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function runner(answers: Array<DedupeStatus | Error>) {
  const asked: number[] = [];
  const discarded: string[] = [];
  let last = Date.now();
  const calls = {
    start: vi.fn(async () => ({ id: 'job-1' })),
    status: vi.fn(async () => {
      asked.push(Date.now() - last);
      last = Date.now();
      const next = answers.shift() ?? { status: 'running' };
      if (next instanceof Error) throw next;
      return next;
    }),
    discard: vi.fn((id: string) => {
      discarded.push(id);
    }),
  };
  return { run: new DedupeRunner(calls), calls, asked, discarded };
}

describe('duplicate removal', () => {
  it('waits 250, 500, 1,000, 2,000 and 2,000 ms between status requests', async () => {
    const { run, asked } = runner([
      { status: 'running' },
      { status: 'running' },
      { status: 'running' },
      { status: 'running' },
      { status: 'complete', rows: [{ title: 'a' }], num_duplicates_removed: 2 },
    ]);
    const outcome = run.run([{ title: 'a' }, { title: 'a' }, { title: 'a' }]);
    await vi.runAllTimersAsync();
    expect(await outcome).toEqual({ kind: 'complete', rows: [{ title: 'a' }], removed: 2 });
    expect(asked).toEqual([250, 500, 1000, 2000, 2000]);
    expect(run.running).toBe(false);
  });

  it.each([
    ['a failed job with its message', [{ status: 'failed', error_message: 'Too many rows.' }], 'Too many rows.'],
    ['a failed job without one', [{ status: 'failed' }], 'Failed to remove duplicates.'],
    ['an API error', [new ApiError(500, 'The service is busy.')], 'The service is busy.'],
    ['any other error', [new Error('boom')], 'Failed to remove duplicates.'],
  ] as const)('reports %s', async (_, answers, message) => {
    const { run } = runner([...answers] as Array<DedupeStatus | Error>);
    const outcome = run.run([{ title: 'a' }]);
    await vi.runAllTimersAsync();
    expect(await outcome).toEqual({ kind: 'failed', message });
  });

  it('keeps the rows when the answer has none and counts 0 removed', async () => {
    const { run } = runner([{ status: 'complete' }]);
    const outcome = run.run([{ title: 'a' }]);
    await vi.runAllTimersAsync();
    expect(await outcome).toEqual({ kind: 'complete', rows: [{ title: 'a' }], removed: 0 });
  });

  it('a cancelled job sends one DELETE and its late answer changes nothing', async () => {
    let release: (v: DedupeStatus) => void = () => {};
    const { run, calls, discarded } = runner([]);
    calls.status.mockImplementationOnce(() => new Promise<DedupeStatus>((resolve) => (release = resolve)));
    const outcome = run.run([{ title: 'a' }]);
    await vi.advanceTimersByTimeAsync(250);
    expect(calls.status).toHaveBeenCalledTimes(1);
    run.cancel();
    run.cancel();
    release({ status: 'complete', rows: [], num_duplicates_removed: 1 });
    expect(await outcome).toEqual({ kind: 'abandoned' });
    expect(discarded).toEqual(['job-1']);
    await vi.runAllTimersAsync();
    expect(calls.status).toHaveBeenCalledTimes(1);
  });

  it('a job started after a cancel while the start was in flight is discarded at once', async () => {
    const { run, calls, discarded } = runner([]);
    const outcome = run.run([{ title: 'a' }]);
    run.cancel();
    expect(await outcome).toEqual({ kind: 'abandoned' });
    expect(discarded).toEqual(['job-1']);
    await vi.runAllTimersAsync();
    expect(calls.status).not.toHaveBeenCalled();
  });
});
