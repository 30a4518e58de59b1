import { act, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../tests/fake-service';
import { LOAD_FAULTS } from '../../../tests/load-faults';
import { renderSignedIn } from '../../../tests/render-signed-in';
import { BreakdownLoader } from './BreakdownLoader';

beforeEach(() => {
  // A laid-out chart: jsdom measures nothing and draws nothing.
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(640);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the breakdown tab', () => {
  it('draws the decisions at once and groups the reasons once their counts arrive', async () => {
    let release: (value: unknown) => void = () => undefined;
    fakeService({ 'GET user/credits': {}, 'GET jobs/j1/label_counts': () => new Promise((resolve) => (release = resolve)) });
    renderSignedIn(<BreakdownLoader jobId="j1" included={1234} excluded={8766} />);
    expect(await screen.findByText('Each dot ≈ 20 papers')).toBeInTheDocument();
    expect(screen.getByText('Grouping the reasons…')).toBeInTheDocument();
    expect(screen.getByText('Each dot ≈ 25 papers')).toBeInTheDocument();
    await act(async () => release({ included: 1234, excluded: 8766, exclusion_labels: [{ label: 'Excluded', count: 8766 }] }));
    expect(await screen.findAllByText('Reason not recorded')).not.toHaveLength(0);
    expect(screen.queryByText('Grouping the reasons…')).toBeNull();
  });

  it("puts a failure in the reasons section when the totals are known, and alone when not, with the service's text", async () => {
    fakeService({ 'GET user/credits': {}, 'GET jobs/j1/label_counts': reply(500, { detail: 'Counting failed.' }) });
    const { unmount } = renderSignedIn(<BreakdownLoader jobId="j1" included={3} excluded={4} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(/^Could not load the breakdown\.Counting failed\.Try again$/);
    expect(screen.getByText('Included and excluded')).toBeInTheDocument();
    expect(screen.queryByText('Grouping the reasons…')).toBeNull();
    unmount();
    renderSignedIn(<BreakdownLoader jobId="j1" />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Counting failed.');
    expect(screen.queryByText('Included and excluded')).toBeNull();
  });

  it.each(LOAD_FAULTS)('after %s "Try again" asks for the counts alone and draws the reasons', async (_, fault) => {
    const key = 'GET jobs/j1/label_counts';
    const api = fakeService({ 'GET user/credits': {}, [key]: fault });
    const { user } = renderSignedIn(<BreakdownLoader jobId="j1" included={3} excluded={4} />, { provider: false });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('Could not load the breakdown.');
    expect(document.querySelectorAll('.dot-chart')).toHaveLength(1);
    api.answer(key, { included: 3, excluded: 4, exclusion_labels: [{ label: 'Animals', count: 4 }] });
    const since = api.sent.length;
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findAllByText('Animals')).not.toHaveLength(0);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(api.sent.slice(since).map((r) => `${r.method} ${r.endpoint}`)).toEqual([key]);
  });

  it('keeps the chosen style for the next project', async () => {
    fakeService({
      'GET user/credits': {},
      'GET jobs/j1/label_counts': { included: 1, excluded: 1, exclusion_labels: [{ label: 'Animals', count: 1 }] },
      'GET jobs/j2/label_counts': { included: 2, excluded: 0, exclusion_labels: [] },
    });
    const first = renderSignedIn(<BreakdownLoader jobId="j1" />);
    await screen.findByText('Why papers were excluded');
    await first.user.click(screen.getByText('Bars'));
    expect(document.querySelectorAll('.dot-chart.is-bars')).toHaveLength(2);
    first.unmount();
    renderSignedIn(<BreakdownLoader jobId="j2" />);
    await screen.findByText('No papers were excluded.');
    expect(document.querySelectorAll('.dot-chart.is-bars')).toHaveLength(1);
  });

  it('says when nothing was screened', async () => {
    fakeService({ 'GET user/credits': {}, 'GET jobs/j1/label_counts': { included: 0, excluded: 0, exclusion_labels: [] } });
    renderSignedIn(<BreakdownLoader jobId="j1" />);
    expect(await screen.findByText('No papers have been screened yet.')).toBeInTheDocument();
    expect(document.querySelector('.dot-chart')).toBeNull();
  });
});
