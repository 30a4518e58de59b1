import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../tests/fake-service';
import { renderSignedIn } from '../../../tests/render-signed-in';
import type { PvCheck } from '../pv-model';
import { PvQueues } from './PvQueues';

afterEach(() => vi.unstubAllGlobals());
// The select's option list scrolls its choice into view, which the test page lacks.
beforeAll(() => {
  Element.prototype.scrollIntoView ??= vi.fn();
});

const JOB = 'job1';
const check = { job_id: JOB, status: 'complete', drug: 'Semaglutide', access: 'owner', n_articles: 4, n_patients: 2, articles: [] } as unknown as PvCheck;
const row = (id: string, queue: string) => ({
  id,
  patient_key: id,
  label: `Patient ${id}`,
  queue,
  review: { status: 'todo' },
  events: [{ term: 'Rash', serious: 'yes' }],
  deadlines: [{ route: 'EU_15_day', due_date: '2026-03-05', certain: true }],
});

function setup(counts: Record<string, unknown>, path = '/workspace') {
  const api = fakeService({
    [`GET pv/jobs/${JOB}/queues`]: counts,
    [`GET pv/jobs/${JOB}/summary`]: { route: 'valid_case', total: 0, countries: [] },
    [`GET pv/jobs/${JOB}/patients`]: (request: { query: URLSearchParams }) => [row('p1', request.query.get('queue') ?? ''), row('p2', request.query.get('queue') ?? '')],
  });
  const view = renderSignedIn(<PvQueues check={check} title="Semaglutide check" pdfRestriction={null} onReload={() => undefined} />, { provider: false, path });
  return { api, ...view };
}

const listCalls = (api: ReturnType<typeof fakeService>) => api.calls(`GET pv/jobs/${JOB}/patients`);

describe('the case queues', () => {
  it.each<[string, Record<string, unknown>, string, string]>([
    ['nothing needs review', { needs_review: 0, to_report: 2, not_reportable: 1 }, '/workspace', 'to_report'],
    ['the URL names a queue', { needs_review: 0, to_report: 2, not_reportable: 1 }, '/workspace?queue=not_reportable', 'not_reportable'],
    ['cases need review', { needs_review: 3, to_report: 2, not_reportable: 1 }, '/workspace', 'needs_review'],
  ])('opens the right queue when %s', async (_name, counts, path, queue) => {
    const { api } = setup(counts, path);
    await screen.findByText('Patient p1');
    expect(listCalls(api).map((r) => r.query.get('queue'))).toEqual([queue]);
  });

  it('reads "Not applicable" in every Deadline cell of the not-a-case queue', async () => {
    setup({ needs_review: 1 }, '/workspace?queue=not_reportable');
    await screen.findByText('Patient p1');
    const cells = screen
      .getAllByRole('row')
      .slice(1)
      .map((r) => within(r).getAllByRole('cell')[2]!.textContent);
    expect(cells).toEqual(['Not applicable', 'Not applicable']);
  });

  it('sends one search after the pause, and removing the Search chip empties the field', async () => {
    const { api } = setup({ needs_review: 2 });
    await screen.findByText('Patient p1');
    const field = screen.getByRole('textbox', { name: 'Search cases' });
    for (const text of ['p', 'pa', 'pan']) fireEvent.change(field, { target: { value: text } });
    await waitFor(() => expect(listCalls(api).filter((r) => r.query.get('q'))).toHaveLength(1));
    expect(
      listCalls(api)
        .filter((r) => r.query.get('q'))
        .map((r) => r.query.get('q')),
    ).toEqual(['pan']);
    fireEvent.click(screen.getByRole('button', { name: 'Clear Search: pan' }));
    expect(field).toHaveValue('');
    await waitFor(() => expect(listCalls(api).at(-1)!.query.get('q')).toBeNull());
  });

  it('opens a case from the table with a pushed history entry', async () => {
    const { location } = setup({ needs_review: 2 });
    fireEvent.click(await screen.findByText('Patient p2'));
    await waitFor(() => expect(new URLSearchParams(location.current!.search).get('patient')).toBe('p2'));
    expect(location.current!.key).not.toBe('default');
  });
});

const many = (n: number, queue: string) => Array.from({ length: n }, (_, i) => ({ ...row(`r${i + 1}`, queue), of_interest: i === 0 ? 'review' : null }));
const labels = {
  total_patients: 30,
  groups: [
    {
      group: 'special_situations',
      title: 'Special situations',
      labels: [{ label_id: 'pregnancy_exposure', jurisdiction: null, title: 'Exposure in pregnancy', yes: 3, review: 0 }],
    },
  ],
};
const withRules = {
  ...check,
  settings: { interest: { standard: 'Children' }, custom_checks: [{ id: 'r1', name: 'Paediatric use', kind: 'question', level: 'patient', text: 'A child?', action: 'review' }] },
} as unknown as PvCheck;

function setupWith(theCheck: PvCheck, counts: Record<string, unknown>, extra: Record<string, unknown> = {}, path = '/workspace') {
  const api = fakeService({
    [`GET pv/jobs/${JOB}/queues`]: counts,
    [`GET pv/jobs/${JOB}/labels`]: labels,
    [`GET pv/jobs/${JOB}/summary`]: { route: 'valid_case', total: 30, counts: {}, reasons: [], countries: [{ country: 'Japan', count: 30, from_affiliation: 0 }] },
    [`GET pv/jobs/${JOB}/patients`]: (request: { query: URLSearchParams }) => many(30, request.query.get('queue') ?? ''),
    ...extra,
  });
  const view = renderSignedIn(<PvQueues check={theCheck} title="Semaglutide check" pdfRestriction={null} onReload={() => undefined} />, { provider: false, path });
  return { api, ...view };
}

// A searchable select is a text box, the others a combo box.
const selectBox = (label: string) => screen.queryByRole('textbox', { name: label }) ?? screen.getByRole('combobox', { name: label });

async function choose(label: string, option: string) {
  fireEvent.click(selectBox(label));
  fireEvent.click(await screen.findByRole('option', { name: option }));
}

describe('filters, pages and sort', () => {
  it('sends the special situation, check and interest filters with their chips', async () => {
    const { api } = setupWith(withRules, { needs_review: 30, of_interest: 1 });
    await screen.findByText('Patient r1');
    await waitFor(() => expect(selectBox('Special situation')).toBeEnabled());
    await choose('Special situation', 'Exposure in pregnancy');
    await choose('Check', 'Paediatric use');
    await choose('Of interest', 'Unknown');
    await waitFor(() => expect(listCalls(api).at(-1)!.query.get('interest')).toBe('unknown'));
    const last = listCalls(api).at(-1)!.query;
    expect([last.get('label'), last.get('check'), last.get('interest')]).toEqual(['pregnancy_exposure', 'r1', 'unknown']);
    for (const chip of ['Exposure in pregnancy', 'Check: Paediatric use', 'Of interest: Unknown'])
      expect(screen.getByRole('button', { name: `Clear ${chip}` })).toBeInTheDocument();
  });

  it('goes back to page 1 on a filter, and Clear all keeps the sort', async () => {
    const { api } = setupWith(withRules, { needs_review: 30 });
    await screen.findByText('Patient r1');
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    await screen.findByText('26–30 of 30 cases');
    await choose('Sort by', 'Article');
    await waitFor(() => expect(listCalls(api).at(-1)!.query.get('sort')).toBe('article'));
    await screen.findByText('1–25 of 30 cases');
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    await screen.findByText('26–30 of 30 cases');
    await choose('Country', 'Japan');
    await screen.findByText('1–25 of 30 cases');
    fireEvent.click(screen.getByRole('button', { name: 'Clear all' }));
    await waitFor(() => expect(listCalls(api).at(-1)!.query.get('country')).toBeNull());
    expect(listCalls(api).at(-1)!.query.get('sort')).toBe('article');
    expect(selectBox('Sort by')).toHaveValue('Article');
  });

  it('shows the Of interest column only with a standard, a rule or counts that carry it', async () => {
    setupWith(withRules, { needs_review: 30 });
    await screen.findByText('Patient r1');
    expect(screen.getByRole('columnheader', { name: 'Of interest' })).toBeInTheDocument();
    const first = within(screen.getAllByRole('row')[1]!);
    expect(first.getByText('Needs review')).toBeInTheDocument();
    expect(within(screen.getAllByRole('row')[2]!).getByText('Not set')).toBeInTheDocument();
  });

  it('offers no Check or Of interest filter, nor the column, without rules or a standard', async () => {
    setupWith(check, { needs_review: 30 });
    await screen.findByText('Patient r1');
    expect(screen.queryByLabelText('Check')).toBeNull();
    expect(screen.queryByLabelText('Of interest')).toBeNull();
    expect(screen.queryByRole('columnheader', { name: 'Of interest' })).toBeNull();
  });
});

describe('papers to read again or fetch', () => {
  const failedArticles = [
    { id: 'a1', status: 'failed', title: 'Unreadable scan' },
    { id: 'a2', status: 'done', n_patients: 0, title: 'A quiet paper' },
  ];
  const monitorCheck = (access: string) => ({ ...check, access, monitor_id: 'mon 1', articles: failedArticles }) as unknown as PvCheck;
  const nil = {
    needs_review: 0,
    to_report: 0,
    not_reportable: 0,
    reconciliation: {
      nil: true,
      text: '20 papers read.',
      waiting: 3,
      parts: { could_not_read: 1 },
      window_start: '2026-03-01',
      window_end: '2026-03-08',
      period: 'Mar 1 to Mar 8',
      sources: ['PubMed', 'Crossref'],
    },
  };

  it('shows the no-cases panel with its three ways on, and goes to the monitor for full texts', async () => {
    const { location } = setupWith(monitorCheck('owner'), nil);
    const panel = await screen.findByRole('status');
    expect(within(panel).getByText('No cases found this week.')).toBeInTheDocument();
    expect(within(panel).getByText('Searched PubMed and Crossref for papers published Mar 1 to Mar 8.')).toBeInTheDocument();
    expect(within(panel).getByRole('button', { name: 'Retry unreadable papers' })).toBeInTheDocument();
    expect(within(panel).getByRole('button', { name: 'See papers with no adverse event' })).toBeInTheDocument();
    expect(screen.queryByRole('tablist', { name: 'Case queues' })).toBeNull();
    fireEvent.click(within(panel).getByRole('button', { name: 'Get the 3 papers waiting for full text' }));
    await waitFor(() => expect(`${location.current!.pathname}${location.current!.search}`).toBe('/workspace?tab=monitors&monitor=mon%201'));
  });

  it.each([['viewer'], ['commenter']])('gives a %s no retry, in the panel or under the tabs', async (access) => {
    setupWith(monitorCheck(access), nil);
    await screen.findByRole('status');
    expect(screen.queryByRole('button', { name: 'Retry unreadable papers' })).toBeNull();
    const counts = { needs_review: 2, to_report: 0, not_reportable: 0, reconciliation: { parts: { could_not_read: 1 } } };
    setupWith(monitorCheck(access), counts);
    await screen.findAllByText('Patient r1');
    expect(screen.queryByRole('button', { name: 'Retry unreadable' })).toBeNull();
  });

  it.each<[string, string | null, boolean]>([
    ['made by a monitor', 'mon 1', true],
    ['made from uploaded papers', null, false],
  ])('offers "Get full texts" on a check %s only', async (_name, monitorId, shown) => {
    setupWith({ ...check, monitor_id: monitorId } as unknown as PvCheck, { needs_review: 2, reconciliation: { waiting: 2 } });
    await screen.findByText('Patient r1');
    expect(screen.queryByRole('button', { name: 'Get full texts' }) !== null).toBe(shown);
  });

  it('notes the unread articles when the counts cannot be loaded', async () => {
    setupWith(monitorCheck('owner'), reply(500, { detail: 'Queues are down.' }) as unknown as Record<string, unknown>);
    await screen.findByText('Queues are down.');
    expect(screen.getByRole('button', { name: 'Try again' })).toBeInTheDocument();
    expect(screen.getByText('1 article could not be read.')).toBeInTheDocument();
  });
});

describe('a failed case list', () => {
  it('says so with the service\'s text, and "Try again" asks for the same list again', async () => {
    let fail = true;
    const { api } = setupWith(
      check,
      { needs_review: 30 },
      {
        [`GET pv/jobs/${JOB}/patients`]: (request: { query: URLSearchParams }) => (fail ? reply(500, { detail: 'Cases are down.' }) : many(30, request.query.get('queue') ?? '')),
      },
    );
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('Could not load the cases.');
    expect(notice).toHaveTextContent('Cases are down.');
    fail = false;
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Patient r1')).toBeInTheDocument();
    expect(listCalls(api)).toHaveLength(2);
    expect(listCalls(api)[1]!.query.toString()).toBe(listCalls(api)[0]!.query.toString());
  });
});

describe('downloads and the open case', () => {
  it('asks before a patient-data CSV and, cancelled, downloads nothing', async () => {
    const { api } = setupWith({ ...check, contains_phi: true } as unknown as PvCheck, { needs_review: 2 }, { [`GET pv/jobs/${JOB}/export.csv`]: 'a,b' });
    await screen.findByText('Patient r1');
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    const dialog = await screen.findByRole('dialog', { name: 'Download file' });
    expect(within(dialog).getByText('This file contains patient data. Store it somewhere secure.')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(api.calls(`GET pv/jobs/${JOB}/export.csv`)).toHaveLength(0);
  });

  it('switches the list to the queue the open case names, so its position counts there', async () => {
    const { api, location } = setupWith(
      check,
      { needs_review: 30, to_report: 30 },
      { 'GET pv/patients/r2': { id: 'r2', label: 'Patient r2', queue: 'to_report', locations: [] } },
      '/workspace?queue=needs_review&patient=r2',
    );
    await waitFor(() => expect(new URLSearchParams(location.current!.search).get('queue')).toBe('to_report'));
    await screen.findByText('Case 2 of 30');
    expect(listCalls(api).at(-1)!.query.get('queue')).toBe('to_report');
    expect(new URLSearchParams(location.current!.search).get('patient')).toBe('r2');
  });

  it('finds the open case among rows whose ids the service sends as numbers', async () => {
    setupWith(
      check,
      { needs_review: 2 },
      {
        [`GET pv/jobs/${JOB}/patients`]: [
          { ...row('x', 'needs_review'), id: 41 },
          { ...row('y', 'needs_review'), id: 42 },
        ],
        'GET pv/patients/42': { id: 42, label: 'Patient y', queue: 'needs_review', locations: [] },
      },
      '/workspace?patient=42',
    );
    await screen.findByText('Case 2 of 2');
  });
});
