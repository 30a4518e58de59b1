import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, useLocation, useNavigate, useNavigationType, type Location, type NavigateFunction } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { apiUrl } from '../shell/kit/api/client';
import { AppShell } from '../shell/app/startup/AppShell';
import { bus } from '../shell/kit/events/event-dispatcher';
import { fakeAuthClient } from '../tests/fake-auth-client';
import { dropDraft } from './new_task/draft-store';
import type { Job } from './projects/jobs';
import { makeJob } from './test-jobs';

const ID = '3f2a9c1e-0000-4000-8000-000000000001';
const ID2 = '3f2a9c1e-0000-4000-8000-000000000002';

interface Call {
  method: string;
  url: string;
}

type Answer = () => Response | Promise<Response>;

/** A stand-in for the service at the API base: answers by "METHOD path" (query dropped, scope kept). */
function stubService(answers: Record<string, Answer>) {
  const calls: Call[] = [];
  const base = apiUrl('');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = String(input);
      const method = init?.method ?? 'GET';
      calls.push({ method, url });
      if (!url.startsWith(base)) return new Response('{}', { status: 404 });
      const parsed = new URL(url);
      const path = url.slice(base.length).split('?')[0]!;
      const scope = parsed.searchParams.get('scope');
      const answer = answers[`${method} ${path}${scope ? `:${scope}` : ''}`] ?? answers[`${method} ${path}`];
      return answer ? answer() : new Response(JSON.stringify({ detail: 'Not Found' }), { status: 404 });
    }),
  );
  return calls;
}

const json =
  (body: unknown, status = 200) =>
  () =>
    new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

/** `path` is the page opened, or the history with the last entry open. */
function renderWorkspace(path: string | string[]) {
  const location: { current: Location | null; types: string[] } = { current: null, types: [] };
  const history: { go: NavigateFunction | null } = { go: null };
  function Probe() {
    location.current = useLocation();
    location.types.push(useNavigationType());
    history.go = useNavigate();
    return null;
  }
  const user = userEvent.setup();
  const entries = typeof path === 'string' ? [path] : path;
  render(
    <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1}>
      <AppShell client={fakeAuthClient({ user: { sub: 'u', email: 'tess@example.edu', name: 'Tess Tester' } })} env="test" />
      <Probe />
    </MemoryRouter>,
  );
  return { location, user, history };
}

const tabs = () =>
  within(screen.getAllByRole('tablist', { name: 'Workspace' })[0]!)
    .queryAllByRole('tab')
    .map((t) => t.textContent);
const shownPane = () => [...document.querySelectorAll('[data-pane]')].filter((p) => !p.className.includes('idle')).map((p) => p.getAttribute('data-pane'));
const pane = (key: string) => document.querySelector(`[data-pane="${key}"]`)!;

const ownJobs = (n: number): Job[] =>
  Array.from({ length: n }, (_, i) =>
    makeJob({
      id: `3f2a9c1e-0000-4000-8000-0000000001${String(i).padStart(2, '0')}`,
      job_type: 'abstract_screening',
      access: 'owner',
      updated_at: new Date(Date.UTC(2026, 0, 1, 0, 50 - i)).toISOString(),
      abstract_screening_job: { review_title: `Project ${i + 1}`, processed_papers: 10, total_papers: 10 },
    }),
  );

beforeAll(async () => {
  await import('./Workspace');
}, 60_000);

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the URL decides the pane', () => {
  beforeEach(() => {
    stubService({ 'GET user/jobs': json({ jobs: [] }), 'GET pv/monitors': json([]) });
  });

  it.each<[string, string, string[]]>([
    ['/workspace?tab=results', 'dashboard', ['Projects', 'Discovery', 'Search Assist', 'Monitors']],
    [`/workspace?tab=results&job=${ID}&kind=foo`, 'results', ['Projects', 'Discovery', 'Search Assist', 'Monitors', 'Results']],
    [`/workspace?tab=results&job=${ID}&kind=export`, 'results', ['Projects', 'Discovery', 'Search Assist', 'Monitors', 'Export']],
    [`/workspace?tab=discovery&job=${ID}&kind=pv`, 'discovery', ['Projects', 'Discovery', 'Search Assist', 'Monitors', 'Safety check']],
    ['/workspace?tab=monitors', 'monitors', ['Projects', 'Discovery', 'Search Assist', 'Monitors']],
  ])('%s shows %s with tabs %j', async (path, shown, names) => {
    renderWorkspace(path);
    await screen.findByRole('heading', { level: 1, name: 'Workspace' });
    expect(shownPane()).toEqual([shown]);
    expect(tabs()).toEqual(names);
    expect(document.title).toBe('Workspace | Folvendrix');
  });

  it('starts the new task with the well-formed library ids; content other than "abstract" means PDFs', async () => {
    renderWorkspace(`/workspace?tab=screening&vault=${ID},zz,${ID2}&content=ABSTRACT`);
    await screen.findByRole('heading', { level: 1, name: 'Workspace' });
    const launch = pane('screening').querySelector('[data-launch]')!;
    expect(launch.getAttribute('data-launch-items')).toBe(`${ID},${ID2}`);
    expect(launch.getAttribute('data-launch-content')).toBe('pdf');
    // No tab is marked while New task is shown.
    expect(within(pane('screening') as HTMLElement).queryAllByRole('tab', { selected: true })).toEqual([]);
    expect(within(pane('screening') as HTMLElement).getAllByRole('tab')).toHaveLength(4);
  });

  it('Projects drops tab and vault but keeps the open project, replacing the history entry', async () => {
    const { location, user } = renderWorkspace(`/workspace?tab=screening&vault=${ID}&job=${ID2}&kind=full-text`);
    await screen.findByRole('heading', { level: 1, name: 'Workspace' });
    await user.click(within(pane('screening') as HTMLElement).getByRole('tab', { name: 'Projects' }));
    await waitFor(() => expect(location.current?.search).toBe(`?job=${ID2}&kind=full-text`));
    expect(location.types.every((type) => type !== 'PUSH')).toBe(true);
    expect(tabs()).toContain('Results');
  });
});

describe('crafted project ids', () => {
  it.each(['..', `x/../../jobs/${ID}`, `${ID}#`, `${ID}/x`, '%2e%2e', `${ID}f`])('%j shows the dashboard and reaches no request', async (job) => {
    const calls = stubService({ 'GET user/jobs': json({ jobs: [] }), 'GET pv/monitors': json([]) });
    renderWorkspace(`/workspace?tab=results&job=${encodeURIComponent(job)}`);
    await screen.findByText('No projects yet.');
    expect(shownPane()).toEqual(['dashboard']);
    expect(tabs()).not.toContain('Results');
    for (const call of calls) {
      expect(call.url).not.toContain(encodeURIComponent(job));
      expect(decodeURIComponent(call.url)).not.toContain(job === '%2e%2e' ? '..' : job);
    }
  });
});

describe('pane swipes', () => {
  beforeEach(() => {
    stubService({ 'GET user/jobs': json({ jobs: [] }), 'GET pv/monitors': json([]) });
  });

  it('a second change within 420 ms starts from the first target and ends on the last', async () => {
    renderWorkspace('/workspace');
    await screen.findByText('No projects yet.');
    vi.useFakeTimers();
    fireEvent.click(within(pane('dashboard') as HTMLElement).getByRole('tab', { name: 'Monitors' }));
    expect(pane('dashboard').className).toBe('workspace-pane workspace-pane--exit');
    expect(pane('monitors').className).toBe('workspace-pane workspace-pane--enter');
    act(() => vi.advanceTimersByTime(200));
    fireEvent.click(within(pane('monitors') as HTMLElement).getByRole('tab', { name: 'Discovery' }));
    expect(pane('monitors').className).toBe('workspace-pane workspace-pane--return-exit');
    expect(pane('discovery').className).toBe('workspace-pane workspace-pane--return-enter');
    expect(pane('dashboard').className).toBe('workspace-pane workspace-pane--idle');
    act(() => vi.advanceTimersByTime(419));
    expect(shownPane()).toEqual(['discovery', 'monitors']);
    act(() => vi.advanceTimersByTime(1));
    expect(shownPane()).toEqual(['discovery']);
    expect(pane('discovery').className).toBe('workspace-pane');
  });

  it('with reduced motion the pane changes at once, without exit or enter classes', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: query.includes('prefers-reduced-motion'),
      media: query,
      addEventListener: () => {},
      removeEventListener: () => {},
      addListener: () => {},
      removeListener: () => {},
    }));
    renderWorkspace('/workspace');
    await screen.findByText('No projects yet.');
    fireEvent.click(within(pane('dashboard') as HTMLElement).getByRole('tab', { name: 'Search Assist' }));
    expect(shownPane()).toEqual(['search-assist']);
    expect(document.querySelector('[class*="--exit"], [class*="--enter"]')).toBeNull();
  });
});

describe('the dashboard', () => {
  it('greets, pages by 8 and returns to page 1 on a filter change', async () => {
    stubService({ 'GET user/jobs:mine': json({ jobs: ownJobs(20) }), 'GET user/jobs:shared': json({ jobs: [] }), 'GET pv/monitors': json([]) });
    const { user } = renderWorkspace('/workspace');
    expect(await screen.findByRole('heading', { level: 2, name: /^Good (morning|afternoon|evening), Tess$/ })).toBeInTheDocument();
    expect(await screen.findByText('Showing 8 of 20 projects')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '3' }));
    expect(screen.getByText('Showing 4 of 20 projects')).toBeInTheDocument();
    await user.type(screen.getByRole('textbox', { name: 'Search by project or search name' }), 'Project 1');
    // "Project 1" and "Project 10" to "Project 19".
    expect(screen.getByText('Showing 8 of 11 projects')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '1', current: 'page' })).toBeInTheDocument();
    // No shared projects: no scope control.
    expect(screen.queryByRole('radiogroup', { name: 'Which projects to show' })).toBeNull();
  });

  it('a reload that shrinks three pages to two while page 3 is shown shows page 2', async () => {
    let jobs = ownJobs(20);
    stubService({ 'GET user/jobs:mine': () => json({ jobs })(), 'GET user/jobs:shared': json({ jobs: [] }), 'GET pv/monitors': json([]) });
    const { user } = renderWorkspace('/workspace');
    await screen.findByText('Showing 8 of 20 projects');
    await user.click(screen.getByRole('button', { name: '3' }));
    jobs = jobs.slice(0, 12);
    act(() => bus().emit('jobs_changed'));
    expect(await screen.findByText('Showing 4 of 12 projects')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '2', current: 'page' })).toBeInTheDocument();
  });

  it('a shared record without access behaves as viewed', async () => {
    const shared = makeJob({
      id: ID,
      job_type: 'abstract_screening',
      owner_name: 'Ana Ruiz',
      abstract_screening_job: { review_title: 'Early mobilisation', processed_papers: 4, total_papers: 4 },
    });
    stubService({ 'GET user/jobs:mine': json({ jobs: ownJobs(1) }), 'GET user/jobs:shared': json({ jobs: [shared] }), 'GET pv/monitors': json([]) });
    const { user } = renderWorkspace('/workspace');
    await screen.findByText('Showing 1 of 1 projects');
    // The chips count jobs, the pager projects: each says which.
    expect(screen.getByRole('radio', { name: 'My projects 1 job' })).toBeInTheDocument();
    await user.click(screen.getByRole('radio', { name: 'Shared with me 1 job' }));
    expect(await screen.findByRole('img', { name: 'From Ana Ruiz · Viewer' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Change the logo for Early mobilisation' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'More actions for Early mobilisation' }));
    const items = screen.getAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual([
      'Start full textOnly the owner can start a full-text screening from this project.',
      'RerunOnly the owner and editors can rerun this project.',
    ]);
    for (const item of items) expect(item).toBeDisabled();
  });
});

describe('a failing project list', () => {
  it('is not shown as an empty workspace: the failure, then "Try again" for the projects alone', async () => {
    let mine = json({ detail: 'Internal server error' }, 500);
    const calls = stubService({ 'GET user/jobs:mine': () => mine(), 'GET user/jobs:shared': json({ jobs: [] }), 'GET pv/monitors': json([]) });
    const { user } = renderWorkspace('/workspace');
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent("We couldn't load your projects");
    expect(notice).not.toHaveTextContent('Internal server error');
    expect(screen.queryByText('No projects yet.')).toBeNull();
    mine = json({ jobs: ownJobs(2) });
    const before = calls.length;
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Showing 2 of 2 projects')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    // The live connection asks for its ticket whenever it (re)connects, which a busy machine can
    // put after the click; it is not a data view's load.
    const asked = calls.slice(before).map((c) => new URL(c.url).pathname.split('/v1/')[1]);
    expect(new Set(asked.filter((path) => path !== 'ws_ticket'))).toEqual(new Set(['user/jobs']));
  });

  it('a failed reload keeps the projects shown with the notice', async () => {
    let mine: Answer = json({ jobs: ownJobs(3) });
    stubService({ 'GET user/jobs:mine': () => mine(), 'GET user/jobs:shared': json({ jobs: [] }), 'GET pv/monitors': json([]) });
    renderWorkspace('/workspace');
    await screen.findByText('Showing 3 of 3 projects');
    mine = () => Promise.reject(new TypeError('Failed to fetch'));
    act(() => bus().emit('jobs_changed'));
    expect(await screen.findByRole('alert')).toHaveTextContent('What you see below was loaded earlier.');
    expect(screen.getByText('Showing 3 of 3 projects')).toBeInTheDocument();
  });
});

describe('answers that arrive out of order', () => {
  function deferred() {
    let resolve: (r: Response) => void = () => {};
    const promise = new Promise<Response>((r) => (resolve = r));
    return { promise, resolve };
  }

  it('the later reload stands when an earlier answer comes last', async () => {
    const slow = deferred();
    let first = true;
    stubService({
      'GET user/jobs:mine': () => {
        if (first) {
          first = false;
          return slow.promise;
        }
        return json({ jobs: ownJobs(2) })();
      },
      'GET user/jobs:shared': json({ jobs: [] }),
      'GET pv/monitors': json([]),
    });
    renderWorkspace('/workspace');
    await screen.findByRole('heading', { level: 1, name: 'Workspace' });
    act(() => bus().emit('jobs_changed'));
    expect(await screen.findByText('Showing 2 of 2 projects')).toBeInTheDocument();
    await act(async () => slow.resolve(json({ jobs: ownJobs(5) })()));
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(screen.getByText('Showing 2 of 2 projects')).toBeInTheDocument();
  });

  it('a reload begun before a delete never brings the project back', async () => {
    const jobs = ownJobs(3);
    const target = jobs[0]!;
    const slow = deferred();
    let lists = 0;
    const calls = stubService({
      'GET user/jobs:mine': () => {
        lists += 1;
        if (lists === 2) return slow.promise;
        return json({ jobs: lists === 1 ? jobs : jobs.slice(1) })();
      },
      'GET user/jobs:shared': json({ jobs: [] }),
      'GET pv/monitors': json([]),
      [`DELETE jobs/${target.id}`]: () => new Response(null, { status: 204 }),
    });
    const toasts: unknown[] = [];
    const onToast = (toast: unknown) => toasts.push(toast);
    bus().on('notification', onToast);
    const { user } = renderWorkspace('/workspace');
    await screen.findByText('Showing 3 of 3 projects');
    act(() => bus().emit('jobs_changed'));
    await user.click(screen.getByRole('button', { name: 'More actions for Project 1' }));
    await user.click(screen.getByRole('menuitem', { name: 'Delete project' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete project' });
    expect(dialog).toHaveTextContent('This permanently deletes "Project 1" and all of its results.');
    await user.click(within(dialog).getByRole('button', { name: 'Delete project' }));
    await screen.findByText('Showing 2 of 2 projects');
    await act(async () => slow.resolve(json({ jobs })()));
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(screen.getByText('Showing 2 of 2 projects')).toBeInTheDocument();
    expect(screen.queryByText('Project 1')).toBeNull();
    expect(calls.filter((c) => c.method === 'DELETE').map((c) => c.url)).toEqual([apiUrl(`jobs/${target.id}`)]);
    expect(toasts).toContainEqual({ type: 'success', title: 'Project deleted', message: 'The project and its results are gone.' });
    bus().off('notification', onToast);
  });
});

describe('changes from a row', () => {
  it('a refused logo change restores the tile and says so', async () => {
    const jobs = ownJobs(1);
    jobs[0]!.logo_icon = 'atom';
    jobs[0]!.logo_color = 'teal';
    stubService({
      'GET user/jobs:mine': json({ jobs }),
      'GET user/jobs:shared': json({ jobs: [] }),
      'GET pv/monitors': json([]),
      [`PUT jobs/${jobs[0]!.id}/logo`]: json({ detail: 'Storage is down.' }, 500),
    });
    const toasts: unknown[] = [];
    const onToast = (toast: unknown) => toasts.push(toast);
    bus().on('notification', onToast);
    const { user } = renderWorkspace('/workspace');
    const button = await screen.findByRole('button', { name: 'Change the logo for Project 1' });
    await user.click(button);
    await user.click(screen.getByRole('button', { name: 'Microscope' }));
    await waitFor(() => expect(toasts).toContainEqual({ type: 'error', title: "Couldn't change the logo", message: 'Storage is down.' }));
    expect(button.querySelector('.project-badge')).toHaveAttribute('data-icon', 'atom');
    bus().off('notification', onToast);
  });

  it('progress for a listed job updates in place; an unknown job causes one reload', async () => {
    const running = makeJob({
      id: ID,
      job_type: 'abstract_screening',
      status: 'running',
      access: 'owner',
      abstract_screening_job: { review_title: 'Statins', processed_papers: 12, total_papers: 100 },
    });
    const calls = stubService({ 'GET user/jobs:mine': json({ jobs: [running] }), 'GET user/jobs:shared': json({ jobs: [] }), 'GET pv/monitors': json([]) });
    renderWorkspace('/workspace');
    await screen.findByText('Running 12%');
    const lists = () => calls.filter((c) => c.url.includes('user/jobs') && c.url.includes('scope=mine')).length;
    expect(lists()).toBe(1);
    act(() => bus().emit('job_progress', { job_id: ID, processed: 40, total: 100 }));
    expect(screen.getByText('Running 40%')).toBeInTheDocument();
    expect(lists()).toBe(1);
    act(() => bus().emit('job_progress', { job_id: ID2, processed: 1, total: 2 }));
    await waitFor(() => expect(lists()).toBe(2));
    act(() => bus().emit('job_progress', { processed: 1 }));
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(lists()).toBe(2);
  });

  it('a list answer made before a progress frame does not undo it; a finished job stays finished', async () => {
    const job = (status: string, processed: number) =>
      makeJob({
        id: ID,
        job_type: 'abstract_screening',
        status,
        access: 'owner',
        abstract_screening_job: { review_title: 'Statins', processed_papers: processed, total_papers: 100 },
      });
    let answer = job('pending', 0);
    let hold: Promise<void> = Promise.resolve();
    stubService({
      'GET user/jobs:mine': async () => {
        const made = answer;
        await hold;
        return json({ jobs: [made] })();
      },
      'GET user/jobs:shared': json({ jobs: [] }),
      'GET pv/monitors': json([]),
    });
    renderWorkspace('/workspace');
    await screen.findByText('100 papers', { exact: false });
    let release = () => {};
    hold = new Promise((resolve) => (release = resolve));
    act(() => bus().emit('jobs_changed'));
    act(() => bus().emit('job_progress', { job_id: ID, processed: 40, total: 100 }));
    expect(screen.getByText('Running 40%')).toBeInTheDocument();
    await act(async () => release());
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(screen.getByText('Running 40%')).toBeInTheDocument();
    expect(screen.getByText('40 of 100 papers', { exact: false })).toBeInTheDocument();

    answer = job('complete', 100);
    hold = new Promise((resolve) => (release = resolve));
    act(() => bus().emit('jobs_changed'));
    act(() => bus().emit('job_progress', { job_id: ID, processed: 90, total: 100 }));
    await act(async () => release());
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(screen.queryByText('Running 90%')).not.toBeInTheDocument();
    expect(screen.queryByText('90 of 100 papers', { exact: false })).not.toBeInTheDocument();
  });
});

describe('pane headers', () => {
  it('Discovery and Search Assist link to their guides; Monitors has no help link', async () => {
    stubService({ 'GET user/jobs': json({ jobs: [] }), 'GET pv/monitors': json([]) });
    renderWorkspace('/workspace');
    await screen.findByText('No projects yet.');
    const help = (key: string) => pane(key).querySelector('a[aria-label="Help (opens in a new tab)"]');
    expect(help('discovery')).toHaveAttribute('href', '/help/discovery');
    expect(help('search-assist')).toHaveAttribute('href', '/help/search-assist');
    expect(help('monitors')).toBeNull();
  });
});

describe('weekly monitors on the dashboard', () => {
  const monitor = (i: number) => ({
    id: `7c1d2e3f-0000-4000-8000-00000000010${i}`,
    name: `Monitor ${i}`,
    kind: 'drug',
    drug: `Drug ${i}`,
    schedule: 'automatic',
    status: i === 2 ? 'paused' : 'active',
    next_run_at: '2099-01-01T00:00:00Z',
    last_run_at: null,
    last_run_status: null,
  });

  it.each([
    [3, false],
    [4, true],
  ])('%i monitors: collapsed with a Show button is %s', async (count, collapsed) => {
    stubService({ 'GET user/jobs': json({ jobs: ownJobs(1) }), 'GET pv/monitors': json(Array.from({ length: count }, (_, i) => monitor(i + 1))) });
    const { location, user } = renderWorkspace('/workspace');
    const section = await screen.findByRole('region', { name: 'Weekly monitors' });
    const show = within(section).queryByRole('button', { name: 'Show' });
    expect(show !== null).toBe(collapsed);
    if (show) await user.click(show);
    const paused = within(section).getByText('Monitor 2').closest('.dashboard-project')!;
    expect(paused).toHaveTextContent('Drug 2 · No runs yet');
    expect(paused).toHaveTextContent('Paused');
    await user.click(within(section).getByRole('button', { name: 'Open monitor Monitor 1' }));
    await waitFor(() => expect(location.current?.search).toBe(`?tab=monitors&monitor=${monitor(1).id}`));
  });

  it('a failed monitor request leaves the projects, says so, and "Try again" asks for the monitors alone', async () => {
    let monitors = json({ detail: 'down' }, 503);
    const calls = stubService({ 'GET user/jobs': json({ jobs: ownJobs(1) }), 'GET pv/monitors': () => monitors() });
    const { user } = renderWorkspace('/workspace');
    await screen.findByText('Showing 1 of 1 projects');
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent("We couldn't load your weekly monitors");
    expect(notice).not.toHaveTextContent('down');
    monitors = json([monitor(1)]);
    const before = calls.length;
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('region', { name: 'Weekly monitors' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(calls.slice(before).map((c) => new URL(c.url).pathname.split('/v1/')[1])).toEqual(['pv/monitors']);
  });
});

describe('the Monitors pane', () => {
  it('shows the plugged-in monitors and opens one by replacing the history entry', async () => {
    const id = '7c1d2e3f-0000-4000-8000-000000000101';
    stubService({
      'GET user/jobs': json({ jobs: [] }),
      'GET pv/monitors': json([{ id, name: 'Weekly one', kind: 'drug', drug: 'X', status: 'active', schedule: 'automatic' }]),
      [`GET pv/monitors/${id}`]: json({ monitor: { id, name: 'Weekly one', kind: 'drug', drug: 'X', status: 'active', schedule: 'automatic' }, runs: [] }),
    });
    const { location, user } = renderWorkspace('/workspace?tab=monitors');
    const list = await screen.findByRole('region', { name: 'Your monitors' });
    expect(pane('monitors')).toContainElement(list);
    await user.click(await within(list).findByRole('button', { name: 'Open Weekly one' }));
    await waitFor(() => expect(location.current?.search).toBe(`?tab=monitors&monitor=${id}`));
    expect(location.types.at(-1)).toBe('REPLACE');
    expect(pane('monitors')).toContainElement(await screen.findByRole('heading', { name: 'Weekly one' }));
  });
});

describe('the living flag', () => {
  it('is set at once and set back with a notice when the service refuses', async () => {
    const jobs = ownJobs(1);
    stubService({
      'GET user/jobs:mine': json({ jobs }),
      'GET user/jobs:shared': json({ jobs: [] }),
      'GET pv/monitors': json([]),
      [`PATCH jobs/${jobs[0]!.id}/living`]: json({ detail: 'Only the owner and editors can change this.' }, 403),
    });
    const toasts: unknown[] = [];
    const onToast = (toast: unknown) => toasts.push(toast);
    bus().on('notification', onToast);
    const { user } = renderWorkspace('/workspace');
    await user.click(await screen.findByRole('button', { name: 'More actions for Project 1' }));
    await user.click(screen.getByRole('menuitem', { name: 'Living project: off' }));
    await waitFor(() => expect(toasts).toContainEqual({ type: 'error', title: "Couldn't change this", message: 'Only the owner and editors can change this.' }));
    await user.click(screen.getByRole('button', { name: 'More actions for Project 1' }));
    expect(screen.getByRole('menuitem', { name: 'Living project: off' })).toBeInTheDocument();
    bus().off('notification', onToast);
  });
});

describe('the New task pane', () => {
  it('"Weekly monitor" opens the Monitors tab on a new monitor', async () => {
    localStorage.setItem('folvendrix.newTask.lastKind', 'safety');
    stubService({ 'GET user/credits': json({ role: 'researcher', first_name: 'Tess' }), 'GET user/jobs': json({ jobs: [] }), 'GET pv/monitors': json([]) });
    const { location } = renderWorkspace('/workspace?tab=screening');
    const monitor = await screen.findByRole('heading', { name: 'Weekly monitor', level: 3 });
    fireEvent.click(monitor.closest('button')!);
    await waitFor(() => expect(new URLSearchParams(location.current?.search).get('monitor')).toBe('new'));
    expect(new URLSearchParams(location.current?.search).get('tab')).toBe('monitors');
    localStorage.clear();
  });
});

describe("the browser's Back and Forward in a screening's set-up", () => {
  const rows = Array.from({ length: 12 }, (_, i) => ({ title: `Paper ${i}`, abstract: `Abstract ${i}`, doi: '' }));
  beforeEach(() => {
    localStorage.setItem('folvendrix.newTask.lastKind', 'review');
    stubService({
      'GET user/credits': json({ role: 'researcher', first_name: 'Tess', credits_remaining: 500 }),
      'GET user/jobs': json({ jobs: [] }),
      'GET pv/monitors': json([]),
      'POST parse_documents': json({ rows, num_rows_dropped: 0, dropped_rows: [] }),
      'POST process_abstracts': json({ job_id: ID }),
    });
  });
  afterEach(() => {
    dropDraft('u');
    localStorage.clear();
  });

  const card = (title: string) => screen.getByRole('heading', { name: title, level: 3 }).closest('button') as HTMLButtonElement;

  async function startScreening() {
    const view = renderWorkspace(['/elsewhere', '/workspace?tab=screening']);
    await screen.findByRole('heading', { name: 'Abstract screening', level: 3 });
    await waitFor(() => expect(card('Abstract screening')).not.toHaveClass('mode-card--disabled'));
    fireEvent.click(card('Abstract screening'));
    fireEvent.drop(await screen.findByTestId('citation-drop'), { dataTransfer: { files: [new File(['TY  - JOUR'], 'refs.ris')] } });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Confirm and continue' })).toBeEnabled());
    fireEvent.click(screen.getByRole('button', { name: 'Confirm and continue' }));
    fireEvent.change(await screen.findByLabelText('Project title'), { target: { value: 'Statins' } });
    fireEvent.change(screen.getByLabelText('Research Question'), { target: { value: 'Do statins help?' } });
    return view;
  }

  async function backAndForward(history: { go: NavigateFunction | null }) {
    act(() => void history.go!(-1));
    await screen.findByRole('heading', { name: '404', level: 1 });
    expect(document.querySelector('[data-page="Workspace"]')).toBeNull();
    act(() => void history.go!(1));
    await screen.findByRole('heading', { level: 1, name: 'Workspace' });
  }

  it('Forward finds the file, the title and the question where they were; the Upload step still holds the records', { timeout: 30_000 }, async () => {
    const { history } = await startScreening();
    await backAndForward(history);
    expect(await screen.findByLabelText('Project title')).toHaveValue('Statins');
    expect(screen.getByLabelText('Research Question')).toHaveValue('Do statins help?');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Confirm and continue' })).toBeEnabled());
    expect(pane('screening').textContent).toContain('refs.ris');
  });

  it.each<[string, () => Promise<void>]>([
    [
      '"Choose a different task"',
      async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Choose a different task' }));
      },
    ],
    [
      '"Start new" from another tab',
      async () => {
        fireEvent.click(within(pane('screening') as HTMLElement).getByRole('tab', { name: 'Projects' }));
        await waitFor(() => expect(shownPane()).toEqual(['dashboard']));
        fireEvent.click(within(pane('dashboard') as HTMLElement).getByRole('button', { name: 'New task' }));
        fireEvent.click(await screen.findByRole('button', { name: 'Start new' }));
      },
    ],
  ])('a set-up let go of by %s is not brought back', { timeout: 30_000 }, async (_, letGo) => {
    const { history } = await startScreening();
    await letGo();
    await waitFor(() => expect(document.querySelector('[data-wizard-pane="task"]')).toBeNull());
    await backAndForward(history);
    expect(await screen.findByRole('heading', { name: 'Abstract screening', level: 3 })).toBeInTheDocument();
    expect(document.querySelector('[data-wizard-pane="task"]')).toBeNull();
  });
});
