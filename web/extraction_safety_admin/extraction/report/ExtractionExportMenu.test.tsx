import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../../tests/fake-service';
import { renderSignedIn } from '../../../tests/render-signed-in';
import { ExtractionExportMenu } from './ExtractionExportMenu';

const io = vi.hoisted(() => ({ save: vi.fn(async () => {}), success: vi.fn(), error: vi.fn() }));
vi.mock('../../../shell/kit/desktop/downloads', async (original) => ({ ...(await original<object>()), saveDownload: io.save }));
vi.mock('../../../shell/kit/notices/notify', async (original) => ({ ...(await original<object>()), notifySuccess: io.success, notifyError: io.error }));

const JOB = 'job-1';

describe('the export menu of a patient-data project', () => {
  afterEach(() => {
    vi.useRealTimers();
    for (const f of Object.values(io)) f.mockClear();
  });

  const open = async (item: string) => {
    const service = fakeService({ [`GET extraction/${JOB}/report.html`]: '<html></html>' });
    const { user } = renderSignedIn(<ExtractionExportMenu jobId={JOB} reviewTitle="Sleep and memory" containsPhi />, { provider: false });
    await user.click(screen.getByRole('button', { name: 'Export' }));
    await user.click(await screen.findByRole('menuitem', { name: item }));
    const dialog = await screen.findByRole('dialog', { name: 'Download file' });
    return { service, user, dialog };
  };

  it('declined: nothing is requested, saved or said', async () => {
    const { service, user, dialog } = await open('Report HTML');
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Download file' })).toBeNull());
    expect(service.sent.filter((r) => r.endpoint.startsWith('extraction/'))).toEqual([]);
    expect(io.save).not.toHaveBeenCalled();
    expect(io.success).not.toHaveBeenCalled();
    expect(io.error).not.toHaveBeenCalled();
  });

  it('confirmed: the report HTML is saved under the neutral name of the UTC day', async () => {
    const { service, user, dialog } = await open('Report HTML');
    const day = new Date().toISOString().slice(0, 10);
    await user.click(within(dialog).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(io.save).toHaveBeenCalledOnce());
    expect(io.save).toHaveBeenCalledWith(expect.anything(), `folvendrix-export-${day}.html`);
    expect(service.sent.some((r) => r.endpoint === `extraction/${JOB}/report.html`)).toBe(true);
    expect(io.success).toHaveBeenCalledWith('Download started', 'Your file is downloading.');
  });
});
