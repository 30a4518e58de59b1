import { fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import type { Job } from '../../projects/jobs';
import { RunLog } from './RunLog';
import type { RunComment } from './run-log-model';

const job = (access: string, fields: Partial<Job> = {}): Job => ({
  id: 'job-1',
  job_type: 'abstract_screening',
  status: 'complete',
  run_version: 3,
  pinned_run_version: null,
  access,
  ...fields,
});

const history = [1, 2].map((v) => ({ run_version: v, total: 10, included_count: v, excluded_count: 10 - v, inclusion_criteria: ['Adults'], exclusion_criteria: [] }));
const comment = (id: string, fields: Partial<RunComment> = {}): RunComment => ({
  id,
  body: `body ${id}`,
  author_name: 'Ana Ruiz',
  created_at: '2026-12-01T10:00:00Z',
  run_version: 3,
  about_run_version: null,
  mine: false,
  ...fields,
});

let service: ReturnType<typeof fakeService>;
const toasts: unknown[] = [];
const onToast = (n: unknown) => toasts.push(n);
beforeAll(() => {
  Element.prototype.scrollIntoView ??= vi.fn();
});
beforeEach(() => {
  toasts.length = 0;
  bus().on('notification', onToast);
  service = fakeService({
    'POST comments/job-1/read': {},
    'POST comments/job-1': reply(201, {}),
    'POST jobs/job-1/pin': {},
  });
});
afterEach(() => {
  bus().off('notification', onToast);
  vi.unstubAllGlobals();
});

async function show(role: string, comments: RunComment[], props: Partial<Parameters<typeof RunLog>[0]> = {}, canComment = role !== 'viewer') {
  service.answer('GET comments/job-1', { comments, total: comments.length, limit: 500, can_comment: canComment, last_read_at: null });
  const view = renderSignedIn(
    <RunLog
      job={job(role)}
      reviewTitle="My review"
      current={{ included_count: 3, excluded_count: 7, total: 10 }}
      history={history}
      inclusion={['Adults']}
      exclusion={[]}
      defaultExpanded
      {...props}
    />,
    { provider: false },
  );
  await flush();
  return view;
}

describe('run log', () => {
  it('opens the sections holding new comments and marks one written during an earlier run', async () => {
    await show('owner', [comment('a', { run_version: 2 }), comment('b', { run_version: 3 })]);
    expect(within(document.querySelector('[data-section="review"]')!).getByText('2 new')).toBeInTheDocument();
    expect(within(document.querySelector('[data-comment="a"]')!).getByText('written during run 2')).toBeInTheDocument();
    expect(within(document.querySelector('[data-comment="b"]')!).queryByText(/written during/)).toBeNull();
  });

  it('posts nothing on Ctrl+Enter with a blank draft', async () => {
    await show('commenter', []);
    const box = screen.getByRole('textbox', { name: 'Comment' });
    fireEvent.change(box, { target: { value: '   ' } });
    fireEvent.keyDown(box, { key: 'Enter', ctrlKey: true });
    await flush();
    expect(service.calls('POST comments/job-1')).toHaveLength(0);
    expect(screen.getByRole('button', { name: 'Post' })).toBeDisabled();
  });

  it.each([
    ['viewer', 'You can read the log. Ask the owner for commenter access to reply.', false],
    ['commenter', null, false],
    ['owner', null, true],
  ])('gives a %s the composer or its hint, and pin buttons to the owner only', async (role, hint, pins) => {
    await show(role, []);
    if (hint) expect(screen.getByText(hint)).toBeInTheDocument();
    else expect(document.querySelector('[data-composer]')).not.toBeNull();
    expect(screen.queryAllByRole('button', { name: 'Pin this run' }).length > 0).toBe(pins);
  });

  it('posts a quote about run 3, opens its section and clears the quote', async () => {
    const cleared = vi.fn();
    const { user } = await show('commenter', [], { stagedQuote: { label: 'Paper A', text: 'include: fits' }, onClearQuote: cleared });
    expect(screen.getAllByLabelText('What this comment is about')[0]).toHaveValue('Run 3 (current)');
    await user.type(screen.getByRole('textbox', { name: 'Comment' }), 'Agree');
    service.answer('GET comments/job-1', {
      comments: [comment('n', { body: 'Agree', about_run_version: 3, quote_label: 'Paper A', quote_text: 'include: fits', mine: true })],
      total: 1,
      limit: 500,
      can_comment: true,
      last_read_at: null,
    });
    await user.click(screen.getByRole('button', { name: 'Post' }));
    await flush();
    expect(service.calls('POST comments/job-1')[0]!.body).toEqual({ body: 'Agree', about_run_version: 3, quote_label: 'Paper A', quote_text: 'include: fits' });
    expect(cleared).toHaveBeenCalled();
    expect(within(document.querySelector('[data-section="run-3"]')!).getByText('Agree')).toBeInTheDocument();
  });

  it('pins a finished run for the owner and says so', async () => {
    const pinned = vi.fn();
    const { user } = await show('owner', [], { onPinned: pinned });
    await user.click(screen.getByRole('button', { name: 'Pin this run' }));
    await flush();
    expect(service.calls('POST jobs/job-1/pin')[0]!.body).toEqual({ run_version: 3 });
    expect(toasts).toContainEqual({ type: 'success', title: 'Run log', message: 'Run 3 is now the run this project goes with.' });
    expect(pinned).toHaveBeenCalled();
  });

  it('fails a download when a page of the discussion fails, with the run log toast', async () => {
    const { user } = await show('owner', [comment('a')]);
    service.answer('GET comments/job-1', reply(500, { detail: 'The discussion is unavailable.' }));
    const anchor = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    await user.click(screen.getByRole('button', { name: 'Download' }));
    await user.click(await screen.findByText('Markdown (.md) — readable transcript'));
    await flush();
    expect(toasts).toContainEqual({ type: 'error', title: 'Run log', message: 'The discussion is unavailable.' });
    expect(anchor).not.toHaveBeenCalled();
  });

  it.each([
    [false, /^my-review-run-log\.md$/],
    [true, /^folvendrix-export-\d{4}-\d{2}-\d{2}\.md$/],
  ])('names the transcript after the review, or neutrally for patient data (%s)', async (phi, name) => {
    service.answer('POST jobs/job-1/export-events', {});
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:x');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    service.answer('GET comments/job-1', { comments: [comment('a')], total: 1, limit: 500, can_comment: true, last_read_at: null });
    const { user } = renderSignedIn(
      <RunLog
        job={job('owner', { contains_phi: phi })}
        reviewTitle="My Review"
        current={{ included_count: 3, excluded_count: 7, total: 10 }}
        history={history}
        inclusion={[]}
        exclusion={[]}
        defaultExpanded
      />,
      { provider: false },
    );
    await flush();
    await user.click(screen.getByRole('button', { name: 'Download' }));
    await user.click(await screen.findByText('Markdown (.md) — readable transcript'));
    if (phi) await user.click(within(await screen.findByRole('dialog', { name: 'Download file' })).getByRole('button', { name: 'Download' }));
    await flush();
    expect(names).toHaveLength(1);
    expect(names[0]).toMatch(name);
    expect(service.calls('POST jobs/job-1/export-events')[0]!.body).toEqual({ format: 'md', kind: 'run_log' });
  });

  it('shows the latest 500 of 730 comments and counts them all', async () => {
    const all = Array.from({ length: 730 }, (_, i) => comment(`c${i}`, { mine: true }));
    service.answer('GET comments/job-1', ({ query }: { query: URLSearchParams }) => {
      const offset = Number(query.get('offset') ?? 0);
      return { comments: all.slice(offset, offset + 500), total: 730, limit: 500, can_comment: true, last_read_at: null };
    });
    renderSignedIn(
      <RunLog job={job('owner')} reviewTitle="R" current={{ included_count: 3, excluded_count: 7, total: 10 }} history={[]} inclusion={[]} exclusion={[]} defaultExpanded />,
      { provider: false },
    );
    await flush();
    expect(service.calls('GET comments/job-1').map((r) => r.query.get('offset'))).toEqual(['0', '230']);
    expect(screen.getByText(/1 run · 730 comments/)).toBeInTheDocument();
    expect(screen.getByText('500 comments')).toBeInTheDocument();
  });

  it('a failed load is not an empty log: no count, no "No comments here yet", and "Try again" loads it', async () => {
    service.answer('GET comments/job-1', reply(500, { detail: 'Internal server error' }));
    const { user } = renderSignedIn(
      <RunLog job={job('owner')} reviewTitle="R" current={{ included_count: 3, excluded_count: 7, total: 10 }} history={history} inclusion={[]} exclusion={[]} defaultExpanded />,
      { provider: false },
    );
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent("Couldn't load the discussion.");
    expect(notice).not.toHaveTextContent('Internal server error');
    expect(document.querySelector('[data-run-log-subtitle]')).toHaveTextContent(/^3 runs$/);
    expect(screen.queryByText('No comments here yet.')).toBeNull();
    expect(screen.queryByText('No comments')).toBeNull();

    service.answer('GET comments/job-1', { comments: [comment('a', { about_run_version: 3 })], total: 1, limit: 500, can_comment: true, last_read_at: null });
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('body a')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('[data-run-log-subtitle]')).toHaveTextContent('3 runs · 1 comment');
  });

  it('a paste past 4,000 characters is cut there, and the field says so before posting', async () => {
    const { user } = await show('owner', []);
    const field = screen.getByRole('textbox', { name: 'Comment' });
    await user.click(field);
    await user.paste('x'.repeat(100_000));
    expect((field as HTMLTextAreaElement).value).toHaveLength(4000);
    expect(screen.getByRole('status')).toHaveTextContent('Comments hold up to 4,000 characters, so the text was cut there.');
    await user.keyboard('{Backspace}');
    expect(screen.queryByText(/so the text was cut there/)).toBeNull();
  });
});
