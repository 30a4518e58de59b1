import { afterEach, describe, expect, it, vi } from 'vitest';

import { apiUrl } from '../../shell/kit/api/client';
import { INVALID_ID_MESSAGE } from '../../shell/kit/api/paths';
import { deleteJob, getRetractions, listJobs, setJobLogo, setLiving } from './job-calls';

const fetchMock = vi.fn(async () => new Response(null, { status: 204 }));

afterEach(() => {
  vi.unstubAllGlobals();
  fetchMock.mockClear();
});

describe('job calls', () => {
  it.each(['', '.', '..'])('refuse %j before sending anything', async (id) => {
    vi.stubGlobal('fetch', fetchMock);
    for (const call of [() => deleteJob('t', id), () => setJobLogo('t', id, { icon: 'atom', color: 'blue' }), () => getRetractions('t', id), () => setLiving('t', id, true)]) {
      await expect(call()).rejects.toThrow(INVALID_ID_MESSAGE);
    }
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('put every id into its path as one encoded segment', async () => {
    vi.stubGlobal('fetch', fetchMock);
    await deleteJob('t', 'a/../b?c#d');
    await setLiving('t', '%2e%2e', false);
    const urls = fetchMock.mock.calls.map((call) => String((call as unknown[])[0]));
    expect(urls).toEqual([apiUrl('jobs/a%2F..%2Fb%3Fc%23d'), apiUrl('jobs/%252e%252e/living')]);
  });

  it('mark shared records without access as viewed and accept a bare own list', async () => {
    const answers: Record<string, unknown> = {
      mine: [{ id: 'a', job_type: 'abstract_screening', status: 'complete' }],
      shared: {
        jobs: [
          { id: 'b', job_type: 'abstract_screening', status: 'complete' },
          { id: 'c', job_type: 'abstract_screening', status: 'complete', access: 'editor' },
        ],
      },
    };
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => new Response(JSON.stringify(answers[new URL(url).searchParams.get('scope')!]), { status: 200 })),
    );
    expect((await listJobs('t', 'mine')).map((j) => j.access)).toEqual([undefined]);
    expect((await listJobs('t', 'shared')).map((j) => j.access)).toEqual(['viewer', 'editor']);
    expect(vi.mocked(fetch).mock.calls[0]![0]).toBe(apiUrl('user/jobs?limit=200&offset=0&scope=mine'));
  });
});
