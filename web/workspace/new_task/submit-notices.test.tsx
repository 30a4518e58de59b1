// What the user is left looking at after a submission: the outcome in place of the progress
// notice, never "Submitting…" standing beside "Submission failed".
import { MantineProvider } from '@mantine/core';
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../shell/kit/api/client';
import { Toasts } from '../../shell/kit/components/Toasts/Toasts';
import { STALE_RUN, submitScreening } from './submit';

const shownTitles = () => [...document.querySelectorAll('[data-visible="true"]')].map((t) => t.querySelector('span + span')?.textContent);

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  render(
    <MantineProvider>
      <Toasts />
    </MantineProvider>,
  );
});
afterEach(() => vi.restoreAllMocks());

describe('the submitting notice', () => {
  it.each<[string, () => Promise<unknown>, string[]]>([
    ['a refused submission', () => Promise.reject(new ApiError(422, 'Titles are missing.')), ['Submission failed']],
    ['a stale rerun', () => Promise.reject(new ApiError(409, 'newer run', 'stale')), [STALE_RUN.title]],
    ['a lost connection', () => Promise.reject(new TypeError('fetch failed')), ['Submission failed']],
    ['a success', () => Promise.resolve({ job_id: 'j1' }), ['Screening submitted']],
  ])('is replaced by the outcome of %s', async (_, send, titles) => {
    let answer: (value: unknown) => void = () => undefined;
    const held = new Promise((resolve) => (answer = resolve));
    const done = submitScreening({ kind: 'rerun', jobId: 'j1', body: {}, title: 'T', linkIds: [] }, { getToken: async () => 'tok', send: () => held.then(send) });
    await act(async () => undefined);
    expect(shownTitles()).toEqual(['Submitting your screening request…']);
    await act(async () => {
      answer(undefined);
      await done;
    });
    expect(shownTitles()).toEqual(titles);
  });
});
