import { screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setDownloadHandler, type DownloadRequest } from '../../../shell/kit/desktop/downloads';
import type { ToastRequest } from '../../../shell/kit/events/event-dispatcher';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../../tests/fake-service';
import { renderSignedIn } from '../../../tests/render-signed-in';
import { ResultsExportBar } from './ResultsExportBar';

afterEach(() => {
  setDownloadHandler(null);
  vi.unstubAllGlobals();
});

const saved: DownloadRequest[] = [];
function setUp(routes: Record<string, unknown>) {
  saved.length = 0;
  setDownloadHandler(async (r) => {
    saved.push(r);
    return true;
  });
  const service = fakeService({ 'GET user/credits': {}, ...routes });
  const view = renderSignedIn(
    <ResultsExportBar
      jobId="j1"
      reviewTitle="Naps"
      totals={{ all: 120, included: 34, excluded: 86 }}
      selectedCount={2}
      pinned={{ run_version: 1, totals: { all: 118, included: 29, excluded: 89 } }}
    />,
  );
  return { ...view, service };
}

describe('the export bar', () => {
  it('with the pinned run chosen counts that run, turns Selected off and exports from the run', async () => {
    const { user, service } = setUp({ 'GET jobs/j1/run_history/1/export.bib': reply(200, '@article{a,}') });
    expect(screen.getByRole('button', { name: 'Selected (2)' })).toBeEnabled();
    await user.click(screen.getByText('BibTeX'));
    await user.click(screen.getByText(/Pinned · run 1/));
    expect(screen.getByRole('button', { name: 'Selected (2)' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Included (29)' }));
    await waitFor(() => expect(saved.map((d) => d.fileName)).toEqual(['naps-run-1-include.bib']));
    expect(service.calls('GET jobs/j1/run_history/1/export.bib')[0]!.query.get('decision')).toBe('include');
  });

  it('reports a refused export with the service message and frees the buttons', async () => {
    const toasts: ToastRequest[] = [];
    const onToast = (t: ToastRequest) => void toasts.push(t);
    bus().on('notification', onToast);
    const { user } = setUp({ 'GET jobs/j1/export.csv': reply(429, { detail: 'Too many exports at once.' }) });
    await user.click(screen.getByRole('button', { name: 'All (120)' }));
    await waitFor(() => expect(toasts).toContainEqual({ title: 'Export failed', message: 'Too many exports at once.', type: 'error' }));
    expect(screen.getByRole('button', { name: 'All (120)' })).toBeEnabled();
    expect(saved).toHaveLength(0);
    bus().off('notification', onToast);
  });
});
