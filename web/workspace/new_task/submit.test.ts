import { afterEach, describe, expect, it, vi } from 'vitest';

import { vaultLinkReviews } from '../../shell/kit/desktop/vault';
import { ApiError, VALIDATION_MESSAGE } from '../../shell/kit/api/client';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { LINK_FAILED, STALE_RUN, submitScreening, SUBMIT_FALLBACK, TOKEN_FAILED, type SubmitDeps, type SubmitRequest } from './submit';

vi.mock('../../shell/kit/desktop/bridge', async (original) => ({ ...(await original<object>()), invoke: vi.fn() }));
import { invoke } from '../../shell/kit/desktop/bridge';

const request = (extra: Partial<SubmitRequest> = {}): SubmitRequest => ({ kind: 'abstract', body: { titles: ['a'] }, title: 'Statins', linkIds: [], ...extra });

function setup(send: SubmitDeps['send'], extra: Partial<SubmitDeps> = {}) {
  const notes: Array<[string, string, string]> = [];
  const events: string[] = [];
  const credits = () => events.push('credits_changed');
  const submitted = () => events.push('job_submitted');
  bus().on('credits_changed', credits);
  bus().on('job_submitted', submitted);
  const deps: SubmitDeps = { getToken: async () => 'tok', send, notify: (t, title, m) => notes.push([t, title, m]), ...extra };
  return {
    deps,
    notes,
    events,
    off: () => {
      bus().off('credits_changed', credits);
      bus().off('job_submitted', submitted);
    },
  };
}

vi.spyOn(console, 'error').mockImplementation(() => undefined);
afterEach(() => vi.mocked(invoke).mockReset());

describe('submission outcomes', () => {
  it.each([
    ['a 422 list detail', new ApiError(422, VALIDATION_MESSAGE), ['error', 'Submission failed', VALIDATION_MESSAGE], []],
    ['a failure with no message of its own', new TypeError('fetch failed'), ['error', 'Submission failed', SUBMIT_FALLBACK], []],
    ['a stale rerun', new ApiError(409, 'newer run', 'stale'), ['error', STALE_RUN.title, STALE_RUN.message], ['job_submitted']],
    ['a 409 without the stale code', new ApiError(409, 'Busy'), ['error', 'Submission failed', 'Busy'], []],
  ])('%s', async (_, error, note, events) => {
    const t = setup(async () => {
      throw error;
    });
    const outcome = await submitScreening(request({ kind: 'rerun', jobId: 'j' }), t.deps);
    t.off();
    expect(outcome.ok).toBe(false);
    expect(t.notes.at(-1)).toEqual(note);
    expect(t.events).toEqual(events);
  });

  it('a token failure says so and sends nothing', async () => {
    const send = vi.fn();
    const t = setup(send, {
      getToken: async () => {
        throw new Error('login_required');
      },
    });
    expect(await submitScreening(request(), t.deps)).toEqual({ ok: false, stale: false });
    t.off();
    expect(send).not.toHaveBeenCalled();
    expect(t.notes).toEqual([['error', TOKEN_FAILED.title, TOKEN_FAILED.message]]);
  });

  it('success announces the job and the credits', async () => {
    const t = setup(async () => ({ job_id: 'new-1' }));
    expect(await submitScreening(request(), t.deps)).toEqual({ ok: true, jobId: 'new-1' });
    t.off();
    expect(t.notes.map((n) => n[1])).toEqual(['Submitting your screening request…', 'Screening submitted']);
    expect(t.events).toEqual(['credits_changed', 'job_submitted']);
  });
});

describe('library links', () => {
  it('are sent in slices of 1,000 with the account, the new job and the title', async () => {
    vi.mocked(invoke).mockResolvedValue(undefined as never);
    const ids = Array.from({ length: 2001 }, (_, i) => `item-${i}`);
    const t = setup(async () => ({ job_id: 'job-9' }), { linkReviews: vaultLinkReviews, account: 'example.auth|u1' });
    await submitScreening(request({ linkIds: ids }), t.deps);
    t.off();
    const slices = vi.mocked(invoke).mock.calls.map(([command, args]) => [command, (args as unknown as { links: unknown[] }).links.length]);
    expect(slices).toEqual([
      ['vault_link_review', 1000],
      ['vault_link_review', 1000],
      ['vault_link_review', 1],
    ]);
    expect((vi.mocked(invoke).mock.calls[0]?.[1] as unknown as { links: unknown[] }).links[0]).toEqual({
      item_id: 'item-0',
      account: 'example.auth|u1',
      job_id: 'job-9',
      title: 'Statins',
    });
  });

  it('a refused link still ends in success with the "Review created" notice', async () => {
    vi.mocked(invoke).mockRejectedValue(new Error('Review link batch is too large'));
    const t = setup(async () => ({ job_id: 'job-9' }), { linkReviews: vaultLinkReviews, account: 'a|b' });
    const outcome = await submitScreening(request({ linkIds: ['x'], title: 'x'.repeat(5000) }), t.deps);
    t.off();
    expect(outcome.ok).toBe(true);
    expect(t.notes.map((n) => n[1])).toEqual(['Submitting your screening request…', LINK_FAILED.title, 'Screening submitted']);
    expect(t.events).toEqual(['credits_changed', 'job_submitted']);
  });

  it.each([
    ['outside the desktop', {}],
    ['for a rerun', { linkReviews: vaultLinkReviews, account: 'a|b' }],
  ])('are not sent %s', async (name, extra) => {
    const t = setup(async () => ({ job_id: 'j' }), extra);
    await submitScreening(request({ linkIds: ['x'], ...(name === 'for a rerun' ? { kind: 'rerun', jobId: 'j' } : {}) }), t.deps);
    t.off();
    expect(invoke).not.toHaveBeenCalled();
  });
});
