import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../../tests/fake-service';
import { renderSignedIn } from '../../../tests/render-signed-in';
import type { PvCheck } from '../pv-model';
import { PvQueues } from './PvQueues';

afterEach(() => vi.unstubAllGlobals());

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
    const cells = screen.getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell')[2]!.textContent);
    expect(cells).toEqual(['Not applicable', 'Not applicable']);
  });

  it('sends one search after the pause, and removing the Search chip empties the field', async () => {
    const { api } = setup({ needs_review: 2 });
    await screen.findByText('Patient p1');
    const field = screen.getByRole('textbox', { name: 'Search cases' });
    for (const text of ['p', 'pa', 'pan']) fireEvent.change(field, { target: { value: text } });
    await waitFor(() => expect(listCalls(api).filter((r) => r.query.get('q'))).toHaveLength(1));
    expect(listCalls(api).filter((r) => r.query.get('q')).map((r) => r.query.get('q'))).toEqual(['pan']);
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
