import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { SessionProvider } from '../../../shell/kit/session/SessionProvider';
import { fakeAuthClient } from '../../../tests/fake-auth-client';
import { fakeService } from '../../../tests/fake-service';
import { MemoryRouter } from 'react-router';
import { useProjectStages } from './use-project-stages';

afterEach(() => vi.unstubAllGlobals());

describe('the stage list of the project on screen', () => {
  it('never shows a project left while its list was loading', async () => {
    let releaseFirst: (value: unknown) => void = () => undefined;
    fakeService({
      'GET jobs/a/stages': () => new Promise((resolve) => (releaseFirst = resolve)),
      'GET jobs/b/stages': { abstracts: { id: 'b', status: 'running' } },
    });
    const client = fakeAuthClient();
    const wrapper = ({ children }: { children: ReactNode }) => (
      <MemoryRouter>
        <SessionProvider client={client}>{children}</SessionProvider>
      </MemoryRouter>
    );
    const { result, rerender } = renderHook(({ id }) => useProjectStages(id, true, 'complete'), { wrapper, initialProps: { id: 'a' } });
    await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
    rerender({ id: 'b' });
    await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(result.current?.abstracts?.id).toBe('b');
    await act(async () => {
      releaseFirst({ abstracts: { id: 'a', status: 'complete' } });
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
    expect(result.current?.abstracts?.id).toBe('b');
  });

  it('asks nothing while disabled', async () => {
    const service = fakeService({});
    const client = fakeAuthClient();
    const wrapper = ({ children }: { children: ReactNode }) => (
      <MemoryRouter>
        <SessionProvider client={client}>{children}</SessionProvider>
      </MemoryRouter>
    );
    const { result } = renderHook(() => useProjectStages('a', false, 'complete'), { wrapper });
    await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(result.current).toBeNull();
    expect(service.sent).toHaveLength(0);
  });
});
