import { screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import { ExportDialog } from './ExportDialog';
import { PreviousExports } from './PreviousExports';
import { SearchAssist } from './SearchAssist';

const toasts: Array<{ title: string; message: string }> = [];
const onToast = (n: unknown) => toasts.push(n as (typeof toasts)[number]);
beforeAll(() => {
  // The component kit scrolls the picked option into view; the test DOM has no layout.
  Element.prototype.scrollIntoView ??= vi.fn();
});
beforeEach(() => {
  toasts.length = 0;
  bus().on('notification', onToast);
});
afterEach(() => {
  bus().off('notification', onToast);
  vi.unstubAllGlobals();
});

const strategy = (count: number, extra = {}) => ({
  interpreted_question: 'Telehealth rehab in older adults',
  validation: [],
  baseline: { count: 9000 },
  pubmed: { count, error: null, unresolved: [], blocks: [] },
  concepts: [{ concept: 'Telehealth', controlled_terms: ['Telemedicine'], free_text_terms: ['tele*'] }],
  databases: [{ database: 'PubMed/MEDLINE', query: 'tele*[tiab]', notes: '' }],
  opaque: { kept: ['as', 'is'] },
  ...extra,
});

describe('Search Assist', () => {
  it('shows the change after narrowing, sends the result back as received and drops the change on a new generation', async () => {
    const answers: unknown[] = [strategy(1200), strategy(800), strategy(300)];
    const service = fakeService({ 'POST search_assist': () => answers.shift() });
    const { user } = renderSignedIn(<SearchAssist />);
    await flush();
    const generate = screen.getByRole('button', { name: 'Generate search strategy' });
    await user.type(screen.getByLabelText('Research question'), '123456789');
    expect(generate).toBeDisabled();
    await user.type(screen.getByLabelText('Research question'), '0');
    expect(generate).toBeEnabled();
    await user.click(generate);
    await flush();
    expect(screen.getByTestId('sa-headline')).toHaveTextContent('1,200');
    expect(screen.queryByTestId('sa-change')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Narrow' }));
    await flush();
    expect(screen.getByTestId('sa-change')).toHaveTextContent('↓400');
    const sent = service.calls('POST search_assist')[1]!.body as Record<string, unknown>;
    expect(sent.refine).toBe('narrow');
    expect(sent.previous_result).toEqual(strategy(1200));
    await user.click(generate);
    await flush();
    expect(screen.getByTestId('sa-headline')).toHaveTextContent('300');
    expect(screen.queryByTestId('sa-change')).toBeNull();
  });

  it('a failed Broaden says so and keeps the shown result', async () => {
    const answers: unknown[] = [strategy(1200), reply(500, {})];
    fakeService({ 'POST search_assist': () => answers.shift() });
    const { user } = renderSignedIn(<SearchAssist />);
    await flush();
    await user.type(screen.getByLabelText('Research question'), 'telehealth cardiac rehab');
    await user.click(screen.getByRole('button', { name: 'Generate search strategy' }));
    await flush();
    await user.click(screen.getByRole('button', { name: 'Broaden' }));
    await flush();
    expect(toasts.at(-1)).toMatchObject({ title: 'Search Assist', message: "Couldn't broaden the strategy. Your previous result is unchanged." });
    expect(screen.getByTestId('sa-headline')).toHaveTextContent('1,200');
  });

  it('shows the baseline as "works" when PubMed failed, and no chart for a single block', async () => {
    fakeService({
      'POST search_assist': strategy(5, { pubmed: { count: null, error: 'PubMed timed out', blocks: [{ label: 'A', query: 'a', count: 5 }] }, baseline: { count: 3400 } }),
    });
    const { user } = renderSignedIn(<SearchAssist />);
    await flush();
    await user.type(screen.getByLabelText('Research question'), 'telehealth cardiac rehab');
    await user.click(screen.getByRole('button', { name: 'Generate search strategy' }));
    await flush();
    expect(screen.getByTestId('sa-headline')).toHaveTextContent('3,400');
    expect(screen.getByText('works')).toBeInTheDocument();
    expect(screen.queryByText('Records per concept, before they are combined')).toBeNull();
  });
});

describe('export dialog', () => {
  it('switches RIS off for patents and estimates the time of full records', async () => {
    const { user } = renderSignedIn(
      <ExportDialog
        available={['papers', 'patents']}
        loaded={{ papers: 25, patents: 50 }}
        selected={{}}
        sourceCounts={{ papers: 4, patents: 2 }}
        onClose={() => {}}
        onConfirm={() => {}}
      />,
      { provider: false },
    );
    const dialog = await screen.findByRole('dialog', { name: 'Export results' });
    await user.click(within(dialog).getByRole('checkbox', { name: 'Patents' }));
    await user.click(within(dialog).getByText('RIS (reference manager)'));
    expect(within(dialog).getByText('Imports into Zotero, EndNote and Mendeley.')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('checkbox', { name: 'Patents' }));
    expect(within(dialog).getByText('RIS is for papers only. Patents and trademarks export as CSV.')).toBeInTheDocument();
    expect(within(dialog).queryByText('Imports into Zotero, EndNote and Mendeley.')).toBeNull();
    await user.click(within(dialog).getByRole('checkbox', { name: 'Research papers' }));
    await user.click(
      within(dialog)
        .getAllByLabelText('Patents')
        .find((el) => el.getAttribute('type') !== 'checkbox')!,
    );
    await user.click(await screen.findByRole('option', { name: 'Standard fields and the claims' }));
    expect(within(dialog).getByText('Fetching the full record for 50 results takes about 32 seconds.')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Start export' })).toBeInTheDocument();
  });

  it('states the ceiling of a deeper export over papers and two patent offices', async () => {
    const { user } = renderSignedIn(
      <ExportDialog
        available={['papers', 'patents']}
        loaded={{ papers: 25, patents: 50 }}
        selected={{}}
        sourceCounts={{ papers: 4, patents: 2 }}
        onClose={() => {}}
        onConfirm={() => {}}
      />,
      { provider: false },
    );
    const dialog = await screen.findByRole('dialog', { name: 'Export results' });
    await user.click(within(dialog).getByLabelText('Search deeper and export more'));
    expect(within(dialog).getByText('Up to 3,000 records in total across 2 files.')).toBeInTheDocument();
    expect(within(dialog).getByText(/Up to 1,000 from each of the 2 patent offices/)).toBeInTheDocument();
  });
});

describe('previous exports', () => {
  it('lists a job both own and shared once, and finds it by name', async () => {
    const own = {
      id: 'a',
      job_type: 'discovery_export',
      status: 'complete',
      updated_at: '2026-12-01T10:00:00Z',
      discovery_export_jobs: [{ query: 'Heart rehab', records_collected: 1500 }],
    };
    const other = { id: 'b', job_type: 'discovery_export', status: 'failed', updated_at: '2026-12-02T10:00:00Z', discovery_export_jobs: [{ query: 'Sleep apnoea' }] };
    fakeService({
      'GET user/jobs': (r: { query: URLSearchParams }) =>
        r.query.get('scope') === 'mine' ? [own, { id: 's', job_type: 'abstract_screening', status: 'complete' }] : { jobs: [own, other] },
    });
    const { user } = renderSignedIn(<PreviousExports onOpen={() => {}} onFindNew={() => {}} />, { provider: false });
    await flush();
    const rows = screen.getAllByRole('row').slice(1);
    expect(rows.map((r) => r.textContent)).toEqual([expect.stringContaining('Sleep apnoea'), expect.stringContaining('Heart rehab')]);
    expect(within(rows[0]!).getByText("Didn't finish")).toBeInTheDocument();
    expect(within(rows[1]!).getByText('1,500')).toBeInTheDocument();
    expect(screen.getByText('Showing 1–2 of 2')).toBeInTheDocument();
    await user.type(screen.getByLabelText('Search exports'), ' HEART ');
    expect(screen.getAllByRole('row')).toHaveLength(2);
    await user.type(screen.getByLabelText('Search exports'), 'x');
    expect(screen.getByText('No exports match your search.')).toBeInTheDocument();
  });
});
