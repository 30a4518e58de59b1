// The Workspace page's results pane and dashboard, seen from the results pages: which view a
// link opens, and the dashboard's Share.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, type SentRequest } from '../../tests/fake-service';
import { renderApp } from '../../tests/render';
import { makeJob } from '../test-jobs';

const ID = '3f2a9c1e-0000-4000-8000-000000000077';

afterEach(() => vi.unstubAllGlobals());

const base = {
  'GET user/credits': { credits_remaining: 10, first_name: 'Tess' },
  'GET user/jobs': (r: SentRequest) => ({
    jobs:
      r.query.get('scope') === 'mine'
        ? [makeJob({ id: ID, job_type: 'abstract_screening', abstract_screening_job: { review_title: 'Naps', processed_papers: 3, total_papers: 3 } })]
        : [],
  }),
  'GET pv/monitors': [],
  'GET user/invitations': { invitations: [] },
  'GET notifications': { notifications: [], total: 0 },
};

// The whole shell with its lazy pages renders here: on a busy machine that takes a while.
vi.setConfig({ testTimeout: 45_000 });

describe('the results pane', () => {
  it('reopens a full-text job named without its kind as full text', async () => {
    fakeService({ ...base, [`GET jobs/${ID}/results/`]: { job: { id: ID, job_type: 'full_text_screening', status: 'complete' }, papers: [], total: 0 } });
    const { location } = renderApp(`/workspace?tab=results&job=${ID}`);
    await waitFor(() => expect(new URLSearchParams(location.current?.search).get('kind')).toBe('full-text'), { timeout: 20_000 });
    expect(new URLSearchParams(location.current?.search).get('job')).toBe(ID);
  });

  it('hands a drug-safety link to the check page, and asks the screening results nothing for it', async () => {
    const service = fakeService(base);
    renderApp(`/workspace?tab=results&job=${ID}&kind=pv`);
    await waitFor(() => expect(service.sent.some((r) => r.endpoint === `pv/jobs/${ID}`)).toBe(true), { timeout: 20_000 });
    expect(service.sent.some((r) => r.endpoint.startsWith('jobs/'))).toBe(false);
  });
});

describe('the dashboard', () => {
  it('"Share" opens the sharing dialog of that project', async () => {
    const service = fakeService({ ...base, [`GET sharing/${ID}`]: { can_share: true, max_shares: 10, sharing_mode: 'anyone', shares: [] } });
    const { user } = renderApp('/workspace');
    await user.click(await screen.findByRole('button', { name: 'More actions for Naps' }, { timeout: 20_000 }));
    await user.click(screen.getByRole('menuitem', { name: 'Share' }));
    const dialog = await screen.findByRole('dialog', { name: 'Share project' });
    await within(dialog).findByText('Not shared with anyone yet.');
    expect(within(dialog).getByText('Naps')).toBeInTheDocument();
    expect(service.calls(`GET sharing/${ID}`)).toHaveLength(1);
  });
});
