import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../tests/fake-service';
import { renderSignedIn } from '../../../tests/render-signed-in';
import type { PvLabelCounts } from '../pv-model';
import { chartColor, PvProjectOverview } from './PvOverview';

afterEach(() => vi.unstubAllGlobals());

const JOB = 'job1';
const labels: PvLabelCounts = {
  total_patients: 10,
  groups: [
    {
      group: 'special_situations',
      title: 'Special situations',
      labels: [{ label_id: 'pregnancy_exposure', jurisdiction: null, title: 'Exposure in pregnancy', yes: 4, review: 0 }],
    },
  ],
};
const summary = (route: string, total: number) => ({
  route,
  total,
  counts: { auto_flag: 2, review: total - 2 },
  reasons: [{ reason: 'reporter', label: 'The reporter is not clearly identified.', count: total - 2 }],
  countries: [],
});

function setup(summaryAnswer: (route: string) => unknown = (route) => summary(route, 10), special: string | null = null) {
  const api = fakeService({ [`GET pv/jobs/${JOB}/summary`]: (request: { query: URLSearchParams }) => summaryAnswer(request.query.get('route') ?? '') });
  const onSpecial = vi.fn();
  renderSignedIn(<PvProjectOverview jobId={JOB} version="1|1" labels={labels} special={special} country={null} onSpecial={onSpecial} onCountry={vi.fn()} />, { provider: false });
  fireEvent.click(screen.getByText('Project overview'));
  return { api, onSpecial };
}

describe('the project overview', () => {
  it.each([
    ['var(--chart-cat-3)', '--chart-cat-3'],
    ['--chart-pv-flag', '--chart-pv-flag'],
    ['var(--a, red)', 'var(--a, red)'],
  ])('hands the chart %s as %s', (given, expected) => {
    expect(chartColor(given)).toBe(expected);
  });

  it('asks for nothing until it is opened, then for the valid-case route', async () => {
    const api = fakeService({ [`GET pv/jobs/${JOB}/summary`]: summary('valid_case', 10) });
    renderSignedIn(<PvProjectOverview jobId={JOB} version="1|1" labels={labels} special={null} country={null} onSpecial={vi.fn()} onCountry={vi.fn()} />, { provider: false });
    expect(api.calls(`GET pv/jobs/${JOB}/summary`)).toHaveLength(0);
    fireEvent.click(screen.getByText('Project overview'));
    await waitFor(() => expect(api.calls(`GET pv/jobs/${JOB}/summary`).map((r) => r.query.get('route'))).toEqual(['valid_case']));
  });

  it('loads each route chosen and says when one cannot be loaded', async () => {
    const { api } = setup((route) => (route === 'US_15_day' ? reply(500, { detail: 'Summaries are down.' }) : summary(route, 10)));
    const control = screen.getByRole('radiogroup', { name: 'Reporting route' });
    fireEvent.click(within(control).getByText('EU expedited (15 days)'));
    await waitFor(() => expect(api.calls(`GET pv/jobs/${JOB}/summary`).at(-1)!.query.get('route')).toBe('EU_15_day'));
    expect(screen.getByText('Serious case; report to EudraVigilance within 15 days.')).toBeInTheDocument();
    fireEvent.click(within(control).getByText('US 15-day Alert'));
    await screen.findByText('Summaries are down.');
  });

  it('a failed route says so with the service\'s text, and "Try again" asks for that route again', async () => {
    let fail = true;
    const { api } = setup((route) => (fail ? reply(500, { detail: 'Summaries are down.' }) : summary(route, 10)));
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('Could not load the breakdown.');
    expect(notice).toHaveTextContent('Summaries are down.');
    fail = false;
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    await screen.findByText('Why cases are not Reportable');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(api.calls(`GET pv/jobs/${JOB}/summary`).map((r) => r.query.get('route'))).toEqual(['valid_case', 'valid_case']);
  });

  it('says every case is reportable when no reasons are left', async () => {
    setup((route) => ({ ...summary(route, 2), reasons: [] }));
    await screen.findByText('Every case is Reportable.');
  });
});
