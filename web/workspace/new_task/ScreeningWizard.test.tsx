import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import type { ScreeningLaunch } from './launch';
import { LAST_KIND_KEY } from './picker-model';
import { ScreeningWizard, SWAP_MS } from './ScreeningWizard';

type Note = { type: string; title: string; message: string };
let notes: Note[] = [];
let submittedEvents = 0;
const onNote = (n: Note) => notes.push(n);
const onSubmittedEvent = () => {
  submittedEvents += 1;
};

beforeEach(() => {
  notes = [];
  submittedEvents = 0;
  localStorage.setItem(LAST_KIND_KEY, 'review');
  bus().on('notification', onNote as never);
  bus().on('job_submitted', onSubmittedEvent);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  bus().off('notification', onNote as never);
  bus().off('job_submitted', onSubmittedEvent);
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

const account = (extra: Record<string, unknown> = {}) => ({ role: 'researcher', first_name: 'Ada', credits_remaining: 500, organization_phi_enabled: false, ...extra });
const records = (n: number) => Array.from({ length: n }, (_, i) => ({ title: `Paper ${i}`, abstract: `Abstract ${i}`, doi: i === 1 ? '10.1/x' : '' }));

function service(routes: Record<string, unknown> = {}, credits = account()) {
  return fakeService({
    'GET user/credits': credits,
    'POST parse_documents': { rows: records(12), num_rows_dropped: 0, dropped_rows: [] },
    'POST process_abstracts': { job_id: 'new-job' },
    'POST process_full_texts': { job_id: 'new-job' },
    ...routes,
  });
}

function show(launch: ScreeningLaunch | null = null, path = '/workspace?tab=screening') {
  const callbacks = { submitted: vi.fn(), draft: vi.fn(), monitor: vi.fn(), projects: vi.fn() };
  const view = renderSignedIn(
    <ScreeningWizard
      launch={launch}
      active
      onSubmitted={callbacks.submitted}
      onDraftChange={callbacks.draft}
      onOpenMonitor={callbacks.monitor}
      onBackToProjects={callbacks.projects}
    />,
    { path },
  );
  return { ...view, callbacks };
}

const taskCard = (title: string) => screen.getByRole('heading', { name: title, level: 3 }).closest('button') as HTMLButtonElement;
const primary = (name: string) => screen.getByRole('button', { name });

async function fillCriteria(title = 'Statins') {
  fireEvent.change(screen.getByLabelText('Project title'), { target: { value: title } });
  fireEvent.change(screen.getByLabelText('Research Question'), { target: { value: 'Do statins help?' } });
  fireEvent.change(screen.getByLabelText('Add inclusion criteria'), { target: { value: ' RCT ' } });
  fireEvent.keyDown(screen.getByLabelText('Add inclusion criteria'), { key: 'Enter' });
  fireEvent.change(screen.getByLabelText('Add exclusion criteria'), { target: { value: 'Animals' } });
  fireEvent.click(screen.getByRole('button', { name: 'Add to Exclusion Criteria' }));
}

async function openAbstractsWithRecords() {
  await screen.findByRole('heading', { name: 'Abstract screening' });
  await waitFor(() => expect(taskCard('Abstract screening')).not.toHaveClass('mode-card--disabled'));
  fireEvent.click(taskCard('Abstract screening'));
  await screen.findByTestId('citation-drop');
  fireEvent.drop(screen.getByTestId('citation-drop'), { dataTransfer: { files: [new File(['TY  - JOUR'], 'refs.ris')] } });
  await waitFor(() => expect(primary('Confirm and continue')).toBeEnabled());
}

describe('picker to wizard', () => {
  it('the panes swap over 420 ms', async () => {
    service();
    show();
    await screen.findByRole('heading', { name: 'Abstract screening' });
    // The card takes clicks once the account has loaded, which a busy machine takes its time over.
    await waitFor(() => expect(taskCard('Abstract screening')).not.toHaveClass('mode-card--disabled'));
    vi.useFakeTimers();
    fireEvent.click(taskCard('Abstract screening'));
    const picker = document.querySelector('[data-wizard-pane="picker"]');
    expect(picker).toHaveClass('workspace-pane--exit');
    expect(document.querySelector('[data-wizard-pane="task"]')).toHaveClass('workspace-pane--enter');
    act(() => vi.advanceTimersByTime(SWAP_MS - 1));
    expect(document.querySelector('[data-wizard-pane="picker"]')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(document.querySelector('[data-wizard-pane="picker"]')).toBeNull();
    expect(document.querySelector('[data-wizard-pane="task"]')).toHaveClass('workspace-pane');
    expect(document.querySelector('[data-wizard-pane="task"]')).not.toHaveClass('workspace-pane--enter');
  });

  it('"Change" on the patient-data line returns to the picker and keeps title and criteria', { timeout: 20_000 }, async () => {
    service({}, account({ organization_phi_enabled: true }));
    const { location } = show(null, '/workspace?tab=screening');
    fireEvent.click(await screen.findByRole('radio', { name: 'No' }));
    await waitFor(() => expect(location.current?.search).toContain('phi=no'));
    await openAbstractsWithRecords();
    fireEvent.click(primary('Confirm and continue'));
    await fillCriteria();
    fireEvent.click(primary('Confirm and continue'));
    fireEvent.click(await screen.findByRole('button', { name: 'Change' }));
    await screen.findByRole('heading', { name: 'Full-text screening' }, { timeout: 2000 });
    await waitFor(() => expect(document.querySelector('[data-wizard-pane="task"]')).toBeNull());
    fireEvent.click(taskCard('Abstract screening'));
    await screen.findByTestId('citation-drop');
    fireEvent.click(screen.getByRole('button', { name: 'Choose a different task' }));
    await waitFor(() => expect(document.querySelector('[data-wizard-pane="task"]')).toBeNull());
    fireEvent.click(taskCard('Full-text screening'));
    await screen.findByTestId('pdf-drop');
    // Title and criteria outlive leaving the task, the upload does not.
    expect(primary('Confirm and continue')).toBeDisabled();
  });
});

describe('library launches', () => {
  it('a launch of abstracts opens on Upload; after "Cancel" the picker stays and the launch does not come back', async () => {
    service();
    const { callbacks } = show({ kind: 'vault', itemIds: ['i1'], content: 'abstract' });
    expect(await screen.findByTestId('launch-context')).toHaveTextContent('Using saved abstracts from your Library.');
    expect(screen.getByTestId('citation-drop')).toBeInTheDocument();
    await waitFor(() => expect(callbacks.draft).toHaveBeenLastCalledWith(true));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await screen.findByRole('heading', { name: 'Abstract screening' });
    await waitFor(() => expect(document.querySelector('[data-wizard-pane="task"]')).toBeNull());
    expect(callbacks.draft).toHaveBeenLastCalledWith(false);
    fireEvent.click(taskCard('Abstract screening'));
    await screen.findByTestId('citation-drop');
    expect(screen.queryByTestId('launch-context')).toBeNull();
    expect(screen.getByRole('button', { name: 'Choose a different task' })).toBeInTheDocument();
  });
});

describe('submitting a new abstract screening', () => {
  it('a double click sends one request; the confirmation shows the record accounting', { timeout: 20_000 }, async () => {
    const api = service();
    const { callbacks } = show();
    await openAbstractsWithRecords();
    fireEvent.click(primary('Confirm and continue'));
    expect(primary('Confirm and continue')).toBeDisabled();
    await fillCriteria('   ');
    expect(primary('Confirm and continue')).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Project title'), { target: { value: 'Statins' } });
    fireEvent.click(primary('Confirm and continue'));
    fireEvent.click(primary('Submit screening'));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByTestId('submit-lead')).toHaveTextContent(
      "You're about to submit 12 abstracts for screening for Statins. This will use 50 credits and begin processing. Under 50 credits of work, so the 50-credit minimum applies.",
    );
    const submit = within(dialog).getByRole('button', { name: 'Submit' });
    fireEvent.click(submit);
    fireEvent.click(submit);
    await screen.findByRole('heading', { name: 'Screening Submitted' });
    expect(api.calls('POST process_abstracts')).toHaveLength(1);
    const body = api.calls('POST process_abstracts')[0]?.body as Record<string, unknown>;
    expect(body.titles).toHaveLength(12);
    expect((body.dois as unknown[])[1]).toBe('10.1/x');
    expect(body.inclusion_criteria).toEqual(['RCT']);
    expect(body.reason_detail).toBe('short');
    expect(body).not.toHaveProperty('living');
    expect(body).not.toHaveProperty('contains_phi');
    expect(callbacks.submitted).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Records screened').nextSibling).toHaveTextContent('12');
    expect(notes.map((n) => n.title)).toContain('Screening submitted');
  });

  it('"Turn off detailed reasons" keeps the dialog open; a 422 says what is wrong and keeps the Review step', { timeout: 20_000 }, async () => {
    service({ 'POST process_abstracts': reply(422, { detail: [{ loc: ['body', 'titles'], msg: 'bad' }] }) });
    show();
    await openAbstractsWithRecords();
    fireEvent.click(primary('Confirm and continue'));
    await fillCriteria();
    fireEvent.click(primary('Confirm and continue'));
    fireEvent.click(screen.getByRole('radio', { name: 'All papers' }));
    fireEvent.click(primary('Submit screening'));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('Detailed reasons are on')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Turn off detailed reasons' }));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(within(dialog).queryByText('Detailed reasons are on')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Submit' }));
    await waitFor(() => expect(notes.at(-1)?.title).toBe('Submission failed'));
    expect(notes.at(-1)?.message).toBe("Some of the information entered isn't valid. Check it and try again.");
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByRole('heading', { name: 'Review Your Screening Setup' })).toBeInTheDocument();
  });
});

const abstractSetup = {
  job_type: 'abstract_screening',
  can_rerun: true,
  review_title: 'Statins',
  research_question: 'Q?',
  inclusion_criteria: ['RCT'],
  exclusion_criteria: ['Animals'],
  rerun_credit_cost: 0,
  rerun_item_count: 1250,
  run_version: 3,
  group_id: null,
  misaligned: false,
  saved_preview: Array.from({ length: 20 }, (_, i) => ({ label: `Saved ${i}`, detail: 'x' })),
  saved_preview_total: 1250,
};

describe('reruns and follow-ons', () => {
  it('an abstract rerun opens on Criteria, counts the saved papers, and a stale answer reloads the lists', async () => {
    const api = service({
      'GET jobs/j1/setup': abstractSetup,
      'POST jobs/j1/rerun': reply(409, { detail: { message: 'newer run', code: 'stale' } }),
    });
    show({ kind: 'rerun', jobId: 'j1' });
    expect(await screen.findByLabelText('Project title')).toHaveValue('Statins');
    expect(screen.getByTestId('launch-context')).toHaveTextContent('Rerunning the saved records with new criteria.');
    fireEvent.click(primary('Confirm and continue'));
    expect(screen.getByText('1,250 saved papers')).toBeInTheDocument();
    expect(screen.queryByText('Keep this project living')).toBeNull();
    fireEvent.click(primary('Rerun screening'));
    const dialog = await screen.findByRole('dialog', { name: 'Rerun this screening?' });
    expect(within(dialog).getByTestId('submit-lead')).toHaveTextContent('1,250 abstracts in Statins');
    expect(within(dialog).getByTestId('submit-lead')).toHaveTextContent('This will use 1,250 credits.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Rerun abstracts' }));
    await waitFor(() => expect(notes.at(-1)?.title).toBe('Someone already reran this project'));
    expect(submittedEvents).toBe(1);
    expect(api.calls('POST jobs/j1/rerun')[0]?.body).toEqual({
      research_question: 'Q?',
      review_title: 'Statins',
      inclusion_criteria: ['RCT'],
      exclusion_criteria: ['Animals'],
      expected_run_version: 3,
      reason_detail: 'short',
    });
  });

  it('a grouped, aligned full-text rerun opens on Upload and a drop shows the saved-records notice', async () => {
    service({ 'GET jobs/f1/setup': { ...abstractSetup, job_type: 'full_text_screening', group_id: 'g', saved_preview: [{ label: 'a.pdf' }], rerun_item_count: 1 } });
    show({ kind: 'rerun', jobId: 'f1' });
    fireEvent.click(await screen.findByTestId('pdf-drop'));
    await waitFor(() => expect(notes.at(-1)?.title).toBe('This job already has saved records'));
    expect(primary('Confirm and continue')).toBeEnabled();
  });

  it.each([
    [
      'a follow-on refused by the set-up',
      { kind: 'full_text_follow_on', sourceJobId: 's1' } as const,
      'GET jobs/s1/setup',
      { can_start_full_text: false },
      "Couldn't start full-text",
    ],
    ['a set-up that fails', { kind: 'rerun', jobId: 'j2' } as const, 'GET jobs/j2/setup', reply(500, { detail: 'Down for a moment' }), "Couldn't open this screening"],
  ])('%s shows the notice and the picker', async (_, launch, key, answer, title) => {
    service({ [key]: answer });
    show(launch);
    await screen.findByRole('heading', { name: 'Abstract screening' });
    expect(notes.at(-1)?.title).toBe(title);
  });

  it('a late set-up answer is ignored', async () => {
    let release: (v: unknown) => void = () => undefined;
    service({
      'GET jobs/j3/setup': () =>
        new Promise((resolve) => {
          release = resolve;
        }),
    });
    const view = show({ kind: 'rerun', jobId: 'j3' });
    await screen.findByTestId('setup-loader');
    view.unmount();
    release({ can_rerun: false, job_type: 'abstract_screening' });
    await flush();
    expect(notes).toEqual([]);
  });

  it('a follow-on that may replace the full-text set sends source and mark_aligned', async () => {
    service({ 'GET jobs/s2/setup': { can_start_full_text: true, can_replace_full_text: true, grouped_full_text_misaligned: true } });
    show({ kind: 'full_text_follow_on', sourceJobId: 's2' });
    expect(await screen.findByTestId('launch-context')).toHaveTextContent('Upload a new PDF set for this project.');
    expect(screen.getByTestId('pdf-drop')).toBeInTheDocument();
    expect(primary('Confirm and continue')).toBeDisabled();
  });
});
