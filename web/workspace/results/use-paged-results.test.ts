import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { usePagedResults, type PageRange, type PagedResultsOptions } from './use-paged-results';

interface Answer {
  jobId: string;
  offset: number;
}

/** Every request the hook makes, each answered or failed by the test when it chooses. */
function pendingRequests() {
  const calls: { jobId: string; range: PageRange; resolve: (a: Answer) => void; reject: (e: unknown) => void }[] = [];
  const fetchPage = vi.fn((_token: string, jobId: string, range: PageRange) => new Promise<Answer>((resolve, reject) => calls.push({ jobId, range, resolve, reject })));
  return { calls, fetchPage };
}

const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

function setUp(overrides: Partial<PagedResultsOptions<Answer, string>> = {}) {
  const requests = pendingRequests();
  const getAccessToken = async () => 'token';
  const options = (jobId: string): PagedResultsOptions<Answer, string> => ({
    jobId,
    getAccessToken,
    pageSize: 25,
    fetchPage: requests.fetchPage,
    accept: (answer) => `${answer.jobId}@${answer.offset}`,
    failText: (e) => `failed: ${String(e)}`,
    ...overrides,
  });
  const hook = renderHook(({ jobId }) => usePagedResults(options(jobId)), { initialProps: { jobId: 'j1' } });
  const answer = async (index: number) => {
    const call = requests.calls[index]!;
    await act(async () => call.resolve({ jobId: call.jobId, offset: call.range.offset }));
  };
  const fail = async (index: number, error: unknown) => {
    await act(async () => requests.calls[index]!.reject(error));
  };
  return { ...hook, ...requests, answer, fail };
}

describe('one paged load of results', () => {
  it('asks for the page chosen and shows it once answered', async () => {
    const { result, calls, answer } = setUp();
    await settle();
    expect(result.current).toMatchObject({ record: null, loading: true, error: null, page: 1 });
    expect(calls[0]!.range).toEqual({ limit: 25, offset: 0 });
    await answer(0);
    expect(result.current).toMatchObject({ record: 'j1@0', loading: false });

    act(() => result.current.setPage(3));
    await settle();
    expect(calls[1]!.range).toEqual({ limit: 25, offset: 50 });
    expect(result.current).toMatchObject({ record: 'j1@0', loading: true, page: 3 });
    await answer(1);
    expect(result.current).toMatchObject({ record: 'j1@50', loading: false, page: 3 });
  });

  it.each([
    ['an answer', (t: ReturnType<typeof setUp>) => t.answer(1)],
    ['a failure', (t: ReturnType<typeof setUp>) => t.fail(1, 'late')],
  ])('ignores %s for an older request that arrives last', async (_name, settleOlder) => {
    const t = setUp();
    await settle();
    await t.answer(0);
    act(() => t.result.current.setPage(2));
    await settle();
    act(() => t.result.current.setPage(3));
    await settle();
    await t.answer(2);
    expect(t.result.current).toMatchObject({ record: 'j1@50', loading: false, error: null });
    await settleOlder(t);
    await settle();
    expect(t.result.current).toMatchObject({ record: 'j1@50', loading: false, error: null, page: 3 });
  });

  it('keeps loading while an older request ends before the newest', async () => {
    const t = setUp();
    await settle();
    act(() => t.result.current.reload());
    await settle();
    await t.answer(0);
    expect(t.result.current).toMatchObject({ record: null, loading: true });
  });

  it('reads a failed first load as failed, not as an empty page, and loads again on reload', async () => {
    const t = setUp();
    await settle();
    const refused = new Error('refused');
    await t.fail(0, refused);
    expect(t.result.current).toMatchObject({ record: null, loading: false, error: 'failed: Error: refused' });

    act(() => t.result.current.reload());
    await settle();
    expect(t.result.current).toMatchObject({ loading: true, error: null });
    expect(t.calls[1]!.range.offset).toBe(0);
    await t.answer(1);
    expect(t.result.current).toMatchObject({ record: 'j1@0', loading: false, error: null });
  });

  it('keeps the page shown when a later load fails', async () => {
    const t = setUp();
    await settle();
    await t.answer(0);
    act(() => t.result.current.setPage(2));
    await settle();
    await t.fail(1, 'down');
    expect(t.result.current).toMatchObject({ record: 'j1@0', loading: false, error: 'failed: down', page: 2 });
  });

  it('keeps what is shown when an answer is turned away', async () => {
    const t = setUp({ accept: (answer) => (answer.offset === 0 ? 'first' : null) });
    await settle();
    await t.answer(0);
    act(() => t.result.current.setPage(2));
    await settle();
    await t.answer(1);
    expect(t.result.current).toMatchObject({ record: 'first', loading: false, error: null });
  });

  it('reads an answer the view cannot take as a failure', async () => {
    const t = setUp({
      accept: () => {
        throw new TypeError('no job');
      },
    });
    await settle();
    await t.answer(0);
    expect(t.result.current).toMatchObject({ record: null, loading: false, error: 'failed: TypeError: no job' });
  });

  it('loads again for another job, not for new callbacks', async () => {
    const t = setUp();
    await settle();
    await t.answer(0);
    t.rerender({ jobId: 'j1' });
    await settle();
    expect(t.fetchPage).toHaveBeenCalledTimes(1);

    t.rerender({ jobId: 'j2' });
    await settle();
    expect(t.calls[1]!.jobId).toBe('j2');
    await t.answer(1);
    expect(t.result.current.record).toBe('j2@0');
  });
});
