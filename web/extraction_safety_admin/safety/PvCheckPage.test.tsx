import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { bus } from '../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import { checkTitle, runningLine } from './check-page-model';
import { PvCheckPage } from './PvCheckPage';

const ID = '9b2f0d55-0000-4000-8000-00000000c0de';
const check = (fields: Record<string, unknown> = {}) => ({
  job_id: ID,
  title: 'Adalimumab safety check',
  drug: 'Adalimumab',
  status: 'running',
  stage: 'extracting',
  n_articles: 10,
  n_done: 3,
  access: 'owner',
  ...fields,
});

function service(first: unknown) {
  return fakeService({ [`GET pv/jobs/${ID}`]: first, 'POST notifications/clear': {}, 'GET user/credits': { balance: 10, role: 'member' } });
}

describe('the check page', () => {
  it.each([
    ['running', check(), 'Reading each patient · 3 of 10 articles'],
    ['complete with a failed stage', check({ status: 'complete', stage: 'failed', error: null }), 'This check did not finish'],
    ['failed with its error', check({ status: 'failed', stage: 'failed', error: 'No article could be read.' }), 'No article could be read.'],
    ['complete', check({ status: 'complete', stage: 'complete' }), 'Adalimumab safety check'],
  ])('%s shows what it should', async (_name, record, text) => {
    service(record);
    renderSignedIn(<PvCheckPage jobId={ID} onClose={vi.fn()} />);
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('without articles shows the stage alone over an empty bar', async () => {
    service(check({ stage: 'fetching', n_articles: 0, n_done: 0 }));
    renderSignedIn(<PvCheckPage jobId={ID} onClose={vi.fn()} />);
    expect(await screen.findByText('Getting the articles')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '0');
  });

  it('says so when a check with a failed stage has no error of its own', async () => {
    service(check({ status: 'complete', stage: 'failed', error: null }));
    renderSignedIn(<PvCheckPage jobId={ID} onClose={vi.fn()} />);
    expect(await screen.findByText('Something went wrong while reading the articles.')).toBeInTheDocument();
    expect(screen.queryByTestId('pv-check-complete')).toBeNull();
  });

  it('reloads on its own events and those naming no check, not on another check', async () => {
    const api = service(check());
    renderSignedIn(<PvCheckPage jobId={ID} onClose={vi.fn()} />);
    await screen.findByText('Reading each patient · 3 of 10 articles');
    const loads = () => api.calls(`GET pv/jobs/${ID}`).length;
    expect(loads()).toBe(1);
    act(() => bus().emit('job_progress', { job_id: 'another', processed: 1, total: 2 }));
    await flush();
    expect(loads()).toBe(1);
    api.answer(`GET pv/jobs/${ID}`, check({ n_done: 7 }));
    act(() => bus().emit('job_progress', {}));
    await screen.findByText('Reading each patient · 7 of 10 articles');
    api.answer(`GET pv/jobs/${ID}`, check({ status: 'complete', stage: 'complete' }));
    act(() => bus().emit('job_complete', { job_id: ID }));
    await screen.findByTestId('pv-check-complete');
    expect(loads()).toBe(3);
    expect(api.calls('POST notifications/clear')).toHaveLength(1);
  });

  it('shows a load error with Try again, and keeps the last record on a later failure', async () => {
    const api = service(reply(500, { detail: 'The service is down.' }));
    renderSignedIn(<PvCheckPage jobId={ID} onClose={vi.fn()} />);
    expect(await screen.findByText('The service is down.')).toBeInTheDocument();
    api.answer(`GET pv/jobs/${ID}`, check());
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByText('Reading each patient · 3 of 10 articles');
    api.answer(`GET pv/jobs/${ID}`, reply(500, { detail: 'The service is down.' }));
    act(() => bus().emit('job_progress', { job_id: ID }));
    await waitFor(() => expect(api.calls(`GET pv/jobs/${ID}`)).toHaveLength(3));
    await flush();
    expect(screen.getByText('Reading each patient · 3 of 10 articles')).toBeInTheDocument();
    expect(screen.queryByText('The service is down.')).toBeNull();
  });

  it('closes from the top bar and offers sharing to the owner', async () => {
    service(check());
    const onClose = vi.fn();
    renderSignedIn(<PvCheckPage jobId={ID} onClose={onClose} />);
    await screen.findByText('Reading each patient · 3 of 10 articles');
    expect(screen.getByRole('button', { name: 'Share' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Projects' }));
    expect(onClose).toHaveBeenCalled();
  });
});

describe('check wording', () => {
  it.each([
    [{ stage: 'queued', n_articles: 0, n_done: 0 }, 'Waiting to start'],
    [{ stage: 'mystery', n_articles: 1200, n_done: 1100 }, 'Working · 1,100 of 1,200 articles'],
    [{ stage: null, n_articles: null, n_done: null }, 'Working'],
  ])('%o reads %s', (c, text) => {
    expect(runningLine(c)).toBe(text);
  });

  it.each([
    [null, 'Pharmacovigilance'],
    [{ job_id: 'x', status: 'pending', title: '', drug: 'Metformin' }, 'Metformin safety check'],
    [{ job_id: 'x', status: 'pending', title: null, drug: null }, 'Pharmacovigilance'],
  ] as const)('title of %o', (c, title) => {
    expect(checkTitle(c as never)).toBe(title);
  });
});
