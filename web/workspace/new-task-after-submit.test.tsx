// A task that was submitted is finished for New task: whichever kind it was and however the user
// left it, the next New task shows the chooser, never the old set-up with its start button live.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Link } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../tests/fake-service';
import { renderSignedIn } from '../tests/render-signed-in';
import { LAST_KIND_KEY, type KindId } from './new_task/picker-model';
import { NO_PLUGINS, WorkspacePluginsProvider, type MonitorsViewProps, type TaskViewProps, type WorkspacePlugins } from './plugins';

const NEW_JOB = '3f2a9c1e-0000-4000-8000-0000000000aa';
const NEW_MONITOR = '7c1d2e3f-0000-4000-8000-0000000000bb';

let Workspace: (typeof import('./Workspace'))['Workspace'];
beforeAll(async () => {
  ({ Workspace } = await import('./Workspace'));
}, 60_000);

// Stands in for a plugged-in set-up: a draft that stays ready to start until the pane is renewed.
function fakeTask(kind: 'pv' | 'extraction') {
  return function FakeTask({ onOpenProject, onDraftChange }: TaskViewProps) {
    return (
      <div data-testid={`fake-${kind}`}>
        <p>{`Review and start ${kind}`}</p>
        <button
          type="button"
          onClick={() => {
            onDraftChange(false);
            onOpenProject(NEW_JOB, kind);
          }}
        >
          {`Start ${kind}`}
        </button>
      </div>
    );
  };
}

function FakeMonitors({ monitor, onViewChange }: MonitorsViewProps) {
  return monitor === 'new' ? (
    <button type="button" onClick={() => onViewChange({ monitor: NEW_MONITOR, edit: null })}>
      Create monitor
    </button>
  ) : (
    <p>{`Monitor ${monitor ?? 'list'}`}</p>
  );
}

const plugins: WorkspacePlugins = {
  ...NO_PLUGINS,
  taskViews: { pv: fakeTask('pv'), extraction: fakeTask('extraction') },
  resultsViews: {
    pv: ({ jobId, tabRow }) => (
      <div>
        {tabRow}
        <p>{`Check ${jobId}`}</p>
      </div>
    ),
    extraction: ({ jobId, tabRow }) => (
      <div>
        {tabRow}
        <p>{`Extraction ${jobId}`}</p>
      </div>
    ),
  },
  monitorsView: FakeMonitors,
};

const account = { role: 'researcher', first_name: 'Ada', credits_remaining: 500, organization_phi_enabled: false };
const records = Array.from({ length: 12 }, (_, i) => ({ title: `Paper ${i}`, abstract: `Abstract ${i}` }));

function show() {
  const api = fakeService({
    'GET user/credits': account,
    'GET user/jobs': { jobs: [] },
    'POST parse_documents': { rows: records, num_rows_dropped: 0, dropped_rows: [] },
    'POST process_abstracts': { job_id: NEW_JOB },
  });
  const view = renderSignedIn(
    <WorkspacePluginsProvider plugins={plugins}>
      <Workspace />
      <Link to="/workspace">Side navigation: Projects</Link>
    </WorkspacePluginsProvider>,
    { path: '/workspace?tab=screening' },
  );
  return { api, ...view };
}

const pane = (key: string) => document.querySelector(`[data-pane="${key}"]`) as HTMLElement;
const shownPane = () => document.querySelector('[data-pane]:not(.workspace-pane--idle)') as HTMLElement;
const pressNewTask = () => fireEvent.click(within(shownPane()).getByRole('button', { name: 'New task' }));
const taskCard = (title: string) => within(pane('screening')).getByRole('heading', { name: title, level: 3 }).closest('button') as HTMLButtonElement;

async function chooseTask(title: string) {
  await waitFor(() => expect(taskCard(title)).not.toHaveClass('mode-card--disabled'));
  fireEvent.click(taskCard(title));
}

async function submitAbstracts() {
  await chooseTask('Abstract screening');
  fireEvent.drop(await screen.findByTestId('citation-drop'), { dataTransfer: { files: [new File(['TY  - JOUR'], 'refs.ris')] } });
  const next = () => screen.getByRole('button', { name: 'Confirm and continue' });
  await waitFor(() => expect(next()).toBeEnabled());
  fireEvent.click(next());
  fireEvent.change(screen.getByLabelText('Project title'), { target: { value: 'Statins' } });
  fireEvent.change(screen.getByLabelText('Research Question'), { target: { value: 'Do statins help?' } });
  fireEvent.change(screen.getByLabelText('Add inclusion criteria'), { target: { value: 'RCT' } });
  fireEvent.keyDown(screen.getByLabelText('Add inclusion criteria'), { key: 'Enter' });
  fireEvent.change(screen.getByLabelText('Add exclusion criteria'), { target: { value: 'Animals' } });
  fireEvent.keyDown(screen.getByLabelText('Add exclusion criteria'), { key: 'Enter' });
  fireEvent.click(next());
  fireEvent.click(screen.getByRole('button', { name: 'Submit screening' }));
  fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Submit' }));
  await within(pane('screening')).findByRole('heading', { name: 'Screening Submitted' });
}

async function startPlugged(kind: 'pv' | 'extraction', title: string) {
  await chooseTask(title);
  fireEvent.click(await screen.findByRole('button', { name: `Start ${kind}` }));
  await screen.findByText(`${kind === 'pv' ? 'Check' : 'Extraction'} ${NEW_JOB}`);
}

async function createMonitor() {
  await chooseTask('Weekly monitor');
  fireEvent.click(await within(pane('monitors')).findByRole('button', { name: 'Create monitor' }));
  await within(pane('monitors')).findByText(`Monitor ${NEW_MONITOR}`);
}

/** The chooser and nothing of the task before it. */
async function expectChooser() {
  await waitFor(() => expect(shownPane().getAttribute('data-pane')).toBe('screening'));
  await waitFor(() => expect(pane('screening').querySelector('[data-wizard-pane="task"]')).toBeNull());
  expect(pane('screening').querySelector('[data-wizard-pane="picker"]')).not.toBeNull();
  expect(within(pane('screening')).queryByText('Screening Submitted')).toBeNull();
  expect(within(pane('screening')).queryByText(/^Review and start/)).toBeNull();
}

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('New task after a submitted task', () => {
  it.each<[string, KindId, () => Promise<void>]>([
    ['an abstract screening, pressed on its confirmation', 'review', submitAbstracts],
    ['a drug-safety check', 'safety', () => startPlugged('pv', 'Check papers')],
    ['a data extraction', 'review', () => startPlugged('extraction', 'Data extraction')],
    ['a weekly monitor', 'safety', createMonitor],
  ])('%s shows the chooser', { timeout: 30_000 }, async (_, kind, submit) => {
    localStorage.setItem(LAST_KIND_KEY, kind);
    const { api } = show();
    await submit();
    const sentBefore = api.sent.filter((r) => r.method === 'POST').length;
    pressNewTask();
    await expectChooser();
    expect(api.sent.filter((r) => r.method === 'POST')).toHaveLength(sentBefore);
  });

  it('a screening left by the side navigation starts afresh too', { timeout: 30_000 }, async () => {
    localStorage.setItem(LAST_KIND_KEY, 'review');
    const { api } = show();
    await submitAbstracts();
    fireEvent.click(screen.getByRole('link', { name: 'Side navigation: Projects' }));
    await waitFor(() => expect(shownPane().getAttribute('data-pane')).toBe('dashboard'));
    pressNewTask();
    await expectChooser();
    expect(api.sent.filter((r) => r.endpoint === 'process_abstracts')).toHaveLength(1);
  });

  it('a draft that was not submitted is kept: New task asks first and "Keep it" shows it', { timeout: 30_000 }, async () => {
    localStorage.setItem(LAST_KIND_KEY, 'safety');
    show();
    await chooseTask('Check papers');
    await screen.findByText('Review and start pv');
    fireEvent.click(screen.getByRole('link', { name: 'Side navigation: Projects' }));
    await waitFor(() => expect(shownPane().getAttribute('data-pane')).toBe('dashboard'));
    // The fake reports no draft of its own, so the flow's chosen task is the draft.
    pressNewTask();
    fireEvent.click(await screen.findByRole('button', { name: 'Keep it' }));
    await waitFor(() => expect(shownPane().getAttribute('data-pane')).toBe('screening'));
    expect(within(pane('screening')).getByText('Review and start pv')).toBeInTheDocument();
  });
});
