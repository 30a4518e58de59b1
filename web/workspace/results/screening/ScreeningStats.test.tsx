import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setDownloadHandler, type DownloadRequest } from '../../../shell/kit/desktop/downloads';
import { fakeService, reply } from '../../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../../tests/load-faults';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { ScreeningStats } from './ScreeningStats';

afterEach(() => {
  setDownloadHandler(null);
  vi.unstubAllGlobals();
});

const asjob = { total_papers: 120, included_count: 34, excluded_count: 86, workload_reduction: 0.717, duplicates_removed: 1, records_missing_fields: 3, has_skipped_records: true };

describe('screening stats', () => {
  it('shows the tiles and the record strip', () => {
    fakeService({ 'GET user/credits': {} });
    renderSignedIn(<ScreeningStats asjob={{ ...asjob, workload_reduction: null }} jobId="j1" />);
    expect(screen.getByText('—')).toBeInTheDocument();
    expect(screen.getByText(/124 records identified · 1 duplicate removed ·/)).toBeInTheDocument();
  });

  it('asks before saving skipped records of a patient-data project, and sends nothing when declined', async () => {
    const saved: DownloadRequest[] = [];
    setDownloadHandler(async (r) => {
      saved.push(r);
      return true;
    });
    const service = fakeService({
      'GET user/credits': {},
      'GET jobs/j1/skipped_records': { records: [{ source_file: 'a.ris', position: 4, reason: 'missing_title', title: '' }] },
      'GET jobs/j1/skipped_records.csv': reply(200, 'x'),
    });
    const { user } = renderSignedIn(<ScreeningStats asjob={asjob} jobId="j1" containsPhi />);
    await user.click(screen.getByRole('button', { name: '3 without title or abstract' }));
    const dialog = await screen.findByRole('dialog', { name: 'Skipped records' });
    await within(dialog).findByText('These records could not be used, so they were not screened.');
    await user.click(within(dialog).getByRole('button', { name: /Export|Download/ }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Download file' })).getByRole('button', { name: 'Cancel' }));
    await flush();
    expect(service.calls('GET jobs/j1/skipped_records.csv')).toHaveLength(0);
    await user.click(within(dialog).getByRole('button', { name: /Export|Download/ }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Download file' })).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]!.fileName).toMatch(/^folvendrix-export-\d{4}-\d{2}-\d{2}\.csv$/);
  });
});

describe('skipped records that could not be loaded', () => {
  it.each(LOAD_FAULTS)('after %s the dialog says so in plain words, and "Try again" asks for the records alone', async (_, fault) => {
    const key = 'GET jobs/j1/skipped_records';
    const api = fakeService({ 'GET user/credits': {}, [key]: fault });
    const { user } = renderSignedIn(<ScreeningStats asjob={asjob} jobId="j1" />, { provider: false });
    await user.click(screen.getByRole('button', { name: '3 without title or abstract' }));
    const dialog = await screen.findByRole('dialog', { name: 'Skipped records' });
    const notice = await within(dialog).findByRole('alert');
    expect(notice).toHaveTextContent('Could not load the skipped records.');
    expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
    expect(within(dialog).queryByText('These records could not be used, so they were not screened.')).toBeNull();
    api.answer(key, { records: [{ source_file: 'a.ris', position: 4, reason: 'missing_title', title: '' }] });
    const since = api.sent.length;
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    await within(dialog).findByText('These records could not be used, so they were not screened.');
    expect(within(dialog).queryByRole('alert')).toBeNull();
    expect(api.sent.slice(since).map((r) => `${r.method} ${r.endpoint}`)).toEqual([key]);
  });
});
