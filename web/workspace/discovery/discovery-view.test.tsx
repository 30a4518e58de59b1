import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../../shell/kit/events/event-dispatcher';
import { theme } from '../../shell/kit/theme/theme';
import { fakeService, reply } from '../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../tests/load-faults';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import { DiscoveryView } from './DiscoveryView';
import type { ExportJob } from './discovery-model';
import { ExportJobBanner } from './ExportJobBanner';
import { ExportDetail, HarvestSection } from './ExportDetail';
import { FullRecordDrawer, type DrawerTarget } from './FullRecordDrawer';
import { TitleLink } from './Links';
import { PreviousExports } from './PreviousExports';

const toasts: Array<{ type: string; title: string; message: string }> = [];
const onToast = (n: unknown) => toasts.push(n as (typeof toasts)[number]);
beforeEach(() => {
  toasts.length = 0;
  bus().on('notification', onToast);
});
afterEach(() => {
  bus().off('notification', onToast);
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('record links', () => {
  it.each([
    ['https://x.org/a', true],
    ['javascript:alert(1)', false],
    ['JaVaScRiPt:alert(1)', false],
    [' javascript:alert(1)', false],
    ['http://x.org', false],
    ['data:text/html,x', false],
    ['/a', false],
  ])('%s', (href, linked) => {
    render(
      <MantineProvider theme={theme} env="test">
        <TitleLink href={href} title="A record" />
      </MantineProvider>,
    );
    const anchor = screen.getByText('A record').closest('a');
    if (linked) {
      expect(anchor).toHaveAttribute('href', href);
      expect(anchor).toHaveAttribute('target', '_blank');
      expect(anchor).toHaveAttribute('rel', 'noopener noreferrer');
    } else {
      expect(anchor).toBeNull();
      expect(document.querySelector('a')).toBeNull();
    }
  });
});

const patent: DrawerTarget = { kind: 'patent', record: { title: 'Monitor', publication_number: 'US 2020/123 A1', source_id: 's 1', source_db: 'USPGPUB', url: 'https://x.org/p' } };

describe('full-record drawer', () => {
  it('asks for a patent by one encoded segment, with its source as query values', async () => {
    const service = fakeService({ 'GET discovery/patent/US%202020%2F123%20A1': { publication_number: 'US 2020/123 A1', claims: '1. A claim.', cited_patents: ['a', 'b'] } });
    renderSignedIn(<FullRecordDrawer target={patent} onClose={() => {}} />, { provider: false });
    await screen.findByText('2 patents');
    const [call] = service.calls('GET discovery/patent/US%202020%2F123%20A1');
    expect(call!.query.get('source_id')).toBe('s 1');
    expect(call!.query.get('source_db')).toBe('USPGPUB');
  });

  it.each([
    ['with a claims link', 'https://worldwide.espacenet.com/c', 'The European Patent Office does not serve', 'Read the claims on Espacenet'],
    ['without one', undefined, 'No full text is published for this record.', null],
    ['with a script address as its claims link', 'javascript:alert(1)', 'No full text is published for this record.', null],
  ])('a failed patent %s', async (_, claims, notice, button) => {
    fakeService({ 'GET discovery/patent/US%202020%2F123%20A1': reply(502, { detail: 'EPO down' }) });
    renderSignedIn(<FullRecordDrawer target={{ ...patent, record: { ...patent.record, claims_url: claims } }} onClose={() => {}} />, { provider: false });
    await screen.findByText(new RegExp(notice.slice(0, 30)));
    expect(toasts).toEqual([{ type: 'error', title: 'Discovery', message: 'EPO down' }]);
    if (button) expect(screen.getByRole('link', { name: button })).toHaveAttribute('href', claims);
    else expect(screen.queryByRole('link', { name: /Espacenet/ })).toBeNull();
  });

  it('drops a reply that arrives after the target changed', async () => {
    let release: (v: unknown) => void = () => {};
    fakeService({
      'GET discovery/trial/NCT00000001': () => new Promise((r) => (release = r)),
      'GET discovery/trial/NCT00000002': { nct_id: 'NCT00000002', sponsor: 'Second Sponsor', adverse_events: null },
    });
    const first: DrawerTarget = { kind: 'trial', record: { title: 'Trial', nct_id: 'NCT00000001' } };
    const second: DrawerTarget = { kind: 'trial', record: { title: 'Trial', nct_id: 'NCT00000002' } };
    function Holder() {
      const [shown, setShown] = useState<DrawerTarget | null>(first);
      return (
        <>
          <button type="button" onClick={() => setShown(second)}>
            other
          </button>
          <FullRecordDrawer target={shown} onClose={() => setShown(null)} />
        </>
      );
    }
    renderSignedIn(<Holder />, { provider: false });
    await screen.findByText('Loading the full record.');
    fireEvent.click(screen.getByRole('button', { name: 'other', hidden: true }));
    await screen.findByText('Second Sponsor');
    await act(async () => release({ nct_id: 'NCT00000001', sponsor: 'Late Sponsor', adverse_events: null }));
    await flush();
    expect(screen.queryByText('Late Sponsor')).toBeNull();
    expect(screen.getByText('Second Sponsor')).toBeInTheDocument();
  });
});

const job = (over: Partial<ExportJob> = {}): ExportJob => ({
  job_id: 'job 1',
  status: 'running',
  exports: [{ id: 'h', status: 'running', domain: 'papers', records_collected: 10, target_records: 100, source_report: [] }],
  ...over,
});

describe('export banner', () => {
  it('polls every 2,000 ms, ignores a failed poll and stops once the job is complete', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const answers: unknown[] = [
      reply(500, { detail: 'busy' }),
      job({ exports: [{ id: 'h', status: 'running', domain: 'papers', records_collected: 50, target_records: 100 }] }),
      job({
        status: 'complete',
        exports: [
          {
            id: 'h',
            status: 'complete',
            domain: 'papers',
            records_collected: 90,
            target_records: 100,
            source_report: [
              { provider: 'pubmed', records: 40, stopped_because: 'ceiling' },
              { provider: 'openalex', records: 50, stopped_because: 'target' },
            ],
          },
        ],
      }),
    ];
    const service = fakeService({ 'GET discovery/export/job/job%201': () => answers.shift() });
    function Stateful() {
      const [current, setCurrent] = useState(job());
      return <ExportJobBanner job={current} onUpdate={setCurrent} onDismiss={() => {}} onOpen={() => {}} />;
    }
    renderSignedIn(<Stateful />, { provider: false });
    await act(async () => {});
    expect(screen.getByText('Building your export')).toBeInTheDocument();
    const polls = () => service.calls('GET discovery/export/job/job%201').length;
    await act(async () => vi.advanceTimersByTime(1999));
    expect(polls()).toBe(0);
    for (const expected of [1, 2, 3]) {
      await act(async () => vi.advanceTimersByTime(2000));
      await act(async () => {});
      expect(polls()).toBe(expected);
    }
    expect(screen.getByText('Your export is ready')).toBeInTheDocument();
    expect(screen.getByText('Some sources limit how deep they page: PubMed stopped at 40.')).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(polls()).toBe(3);
  });
});

describe('export detail', () => {
  it('polls a running job every 3,000 ms through a failed answer and stops once it ends', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const harvest = (status: string) => ({
      id: 'h',
      status,
      domain: 'papers',
      query: 'Heart rehab',
      created_at: '2026-12-01T10:00:00Z',
      records_collected: 5,
      target_records: 10,
      source_report: [],
    });
    const answers: unknown[] = [
      { job_id: 'j', status: 'running', exports: [harvest('running')] },
      reply(500, { detail: 'busy' }),
      { job_id: 'j', status: 'complete', exports: [harvest('complete')] },
    ];
    const service = fakeService({ 'GET discovery/export/job/j': () => answers.shift(), 'GET discovery/export/h/records': { records: [], total: 0 } });
    renderSignedIn(<ExportDetail jobId="j" onClose={() => {}} />, { provider: false });
    const polls = () => service.calls('GET discovery/export/job/j').length;
    await act(async () => {});
    expect(screen.getByRole('heading', { name: 'Heart rehab' })).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(2999));
    expect(polls()).toBe(1);
    for (const expected of [2, 3]) {
      await act(async () => vi.advanceTimersByTime(3000));
      await act(async () => {});
      expect(polls()).toBe(expected);
    }
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(polls()).toBe(3);
    expect(screen.getByText('complete')).toBeInTheDocument();
  });
});

describe('an export that could not be loaded', () => {
  it.each(LOAD_FAULTS)('after %s says so in plain words, and "Try again" asks for the job alone', async (_, fault) => {
    const key = 'GET discovery/export/job/j';
    const api = fakeService({ [key]: fault });
    renderSignedIn(<ExportDetail jobId="j" onClose={() => {}} />, { provider: false });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('That export could not be loaded.');
    expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
    expect(screen.queryByRole('heading', { level: 3 })).toBeNull();
    api.answer(key, { job_id: 'j', status: 'complete', exports: [] });
    const since = api.sent.length;
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { name: 'Discovery export' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(api.sent.slice(since).map((r) => `${r.method} ${r.endpoint}`)).toEqual([key]);
  });
});

describe('previous exports that could not be loaded', () => {
  const exportJob = { id: 'e1', job_type: 'discovery_export', status: 'complete', created_at: '2026-03-02T10:00:00Z', discovery_export_jobs: [{ query: 'statins' }] };

  it.each(LOAD_FAULTS)('after %s say so in plain words instead of "No exports yet.", and "Try again" loads the list', async (_, fault) => {
    const api = fakeService({ 'GET user/jobs': fault });
    renderSignedIn(<PreviousExports onOpen={() => {}} onFindNew={() => {}} />, { provider: false });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent("We couldn't load your exports");
    expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
    expect(screen.queryByText('No exports yet.')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Find new' })).toBeNull();
    api.answer('GET user/jobs', (r: { query: URLSearchParams }) => (r.query.get('scope') === 'mine' ? [exportJob] : { jobs: [] }));
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('statins')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a failed reload keeps the list it had and says it is from earlier', async () => {
    const api = fakeService({ 'GET user/jobs': (r: { query: URLSearchParams }) => (r.query.get('scope') === 'mine' ? [exportJob] : { jobs: [] }) });
    renderSignedIn(<PreviousExports onOpen={() => {}} onFindNew={() => {}} />, { provider: false });
    await screen.findByText('statins');
    api.answer('GET user/jobs', reply(500, { detail: 'Internal server error' }));
    await act(async () => bus().emit('jobs_changed', undefined));
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('loaded earlier');
    expect(screen.getByText('statins')).toBeInTheDocument();
  });
});

describe('harvest records', () => {
  it('keeps paging after a page of exactly 10 and ends on the empty one', async () => {
    const pages = [Array.from({ length: 10 }, (_, i) => ({ doi: `d${i}`, title: `Paper ${i}` })), []];
    const service = fakeService({ 'GET discovery/export/h%2F1/records': () => ({ records: pages.shift() ?? [], total: 0 }) });
    renderSignedIn(
      <HarvestSection
        harvest={{ id: 'h/1', status: 'complete', domain: 'papers', records_collected: 10, with_abstract: 8, file_ready: false, provenance: [] }}
        onOpen={() => {}}
      />,
      { provider: false },
    );
    await flush();
    fireEvent.click(screen.getByRole('button', { name: /Research papers/ }));
    expect(screen.getByText('8 with an abstract')).toBeInTheDocument();
    const next = await screen.findByRole('button', { name: 'Next' });
    expect(service.calls('GET discovery/export/h%2F1/records').map((c) => c.query.get('offset'))).toEqual(['0']);
    expect(next).toBeDisabled();
  });

  it('asks for the next page when more were collected than a full page holds', async () => {
    const service = fakeService({
      'GET discovery/export/h/records': (r: { query: URLSearchParams }) =>
        r.query.get('offset') === '0' ? { records: Array.from({ length: 10 }, (_, i) => ({ doi: `d${i}`, title: `Paper ${i}` })), total: 12 } : { records: [], total: 12 },
    });
    renderSignedIn(<HarvestSection harvest={{ id: 'h', status: 'complete', domain: 'papers', records_collected: 12 }} onOpen={() => {}} />, { provider: false });
    await flush();
    fireEvent.click(screen.getByRole('button', { name: /Research papers/ }));
    const next = await screen.findByRole('button', { name: 'Next' });
    expect(next).toBeEnabled();
    fireEvent.click(next);
    await flush();
    expect(service.calls('GET discovery/export/h/records').map((c) => c.query.get('offset'))).toEqual(['0', '10']);
    expect(screen.getByRole('button', { name: 'Next' })).toBeDisabled();
  });
});

const SOURCES = [
  { name: 'pubmed', label: 'PubMed', domain: 'papers', configured: true },
  { name: 'ppubs', label: 'USPTO', domain: 'patents', configured: true },
  { name: 'tmsearch', label: 'USPTO', domain: 'trademarks', configured: true },
];
const papers = (from: number, n: number) =>
  Array.from({ length: n }, (_, i) => ({ doi: `10.1/${from + i}`, title: `Paper ${from + i}`, url: 'https://x.org', providers: ['pubmed'] }));
const result = (over = {}) => ({ query: 'statins', papers: papers(0, 25), patents: [], trademarks: [], providers: [], source_queries: {}, credits_charged: 1, ...over });

function renderView(routes: Record<string, unknown>, credits: unknown = { role: 'researcher' }) {
  const service = fakeService({ 'GET discovery/sources': { sources: SOURCES }, 'GET user/credits': credits, ...routes });
  const view = renderSignedIn(<DiscoveryView view="find" onViewChange={() => {}} onOpenExport={() => {}} />);
  return { service, ...view };
}

async function searchFor(user: ReturnType<typeof renderSignedIn>['user'], text = 'statins') {
  await user.type(screen.getByLabelText('Your question'), text);
  await user.click(screen.getByRole('button', { name: 'Search' }));
  await flush();
}

describe('Discovery view', () => {
  it('a one-character question cannot search; two can', async () => {
    const { user } = renderView({});
    await flush();
    await user.type(screen.getByLabelText('Your question'), 'a');
    expect(screen.getByRole('button', { name: 'Search' })).toBeDisabled();
    await user.type(screen.getByLabelText('Your question'), 'b');
    expect(screen.getByRole('button', { name: 'Search' })).toBeEnabled();
  });

  it.each([...LOAD_FAULTS, ['a 401 of the sign-in layer', reply(401, { detail: 'Not authenticated' })]] as Array<[string, unknown]>)(
    "a search that fails after %s toasts in plain words, never the service's bare text",
    async (_, fault) => {
      const { user } = renderView({ 'POST discovery': fault });
      await flush();
      await searchFor(user);
      await waitFor(() => expect(toasts.length).toBeGreaterThan(0));
      expect(toasts.at(-1)).toMatchObject({ title: 'Discovery', message: "Couldn't run that search. Please try again." });
      expect(toasts.map((t) => t.message).join(' ')).not.toMatch(/Not authenticated|Internal server error|Service unavailable|Could not validate credentials/);
    },
  );

  it('a load-more page that only repeats records ends the kind and drops the "+"', async () => {
    const { service, user } = renderView({
      'POST discovery': (r: { body: { offset: number } }) => (r.body.offset === 0 ? result() : { ...result(), papers: papers(20, 5) }),
    });
    await flush();
    await searchFor(user);
    const section = screen.getByRole('region', { name: 'Research papers' });
    expect(within(section).getByText('25+')).toBeInTheDocument();
    for (let i = 0; i < 3; i += 1) await user.click(within(section).getByRole('button', { name: 'Next' }));
    await flush();
    const more = service.calls('POST discovery')[1]!.body as Record<string, unknown>;
    expect(more).toMatchObject({ query: 'statins', domains: ['papers'], offset: 25, results_per_source: 25 });
    expect(within(section).getByText('25')).toBeInTheDocument();
    expect(within(section).queryByText('25+')).toBeNull();
    expect(within(section).getByRole('button', { name: 'Next' })).toBeDisabled();
  });

  it.each([
    ['a researcher', { role: 'researcher' }, true],
    ['the unlimited plan', { role: 'unlimited' }, false],
  ])('%s sees the cost badge and the "not charged" sentence: %s', async (_, credits, shown) => {
    const { user } = renderView({ 'POST discovery': result({ papers: [], credits_charged: 0 }) }, credits);
    await flush();
    expect(screen.queryByText('Uses 1 credit') !== null).toBe(shown);
    await searchFor(user);
    await screen.findByText(/Nothing matched that search/);
    expect(screen.queryByText(/your credit was not charged/) !== null).toBe(shown);
  });

  it('trials alone search only the trials and still cost one credit', async () => {
    const { service, user } = renderView({ 'POST discovery': { trials: [], providers: [], credits_charged: 1 } });
    await flush();
    for (const name of [/Research papers/, /Patents/, /Trademarks/, /Clinical trials/])
      await user.click(screen.getByRole('button', { name, pressed: name.source !== 'Clinical trials' }));
    await user.type(screen.getByLabelText('Condition or disease'), 'asthma');
    expect(screen.getByText('Uses 1 credit')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Search' }));
    await flush();
    expect(service.calls('POST discovery').map((c) => (c.body as { domains: string[] }).domains)).toEqual([['trials']]);
  });

  it('exports only the 3 selected of 25, and one failing kind toasts while the others are saved', async () => {
    const saved: string[] = [];
    const { service, user } = renderView({
      'POST discovery': result({ trademarks: [{ serial_number: '1', title: 'MARK', providers: ['tmsearch'] }] }),
      'POST discovery/export': (r: { body: { domain: string } }) => (r.body.domain === 'papers' ? reply(500, { detail: 'Export service down' }) : { ok: true }),
    });
    const { setDownloadHandler } = await import('../../shell/kit/desktop/downloads');
    setDownloadHandler(async ({ fileName }) => {
      saved.push(fileName);
      return true;
    });
    try {
      await flush();
      await searchFor(user);
      const boxes = within(screen.getByRole('region', { name: 'Research papers' })).getAllByRole('checkbox', { name: 'Select this result' });
      for (const box of boxes.slice(0, 3)) await user.click(box);
      await user.click(screen.getByRole('button', { name: 'Export' }));
      const dialog = await screen.findByRole('dialog', { name: 'Export results' });
      expect(within(dialog).getByText('3 on screen')).toBeInTheDocument();
      await user.click(within(dialog).getByRole('button', { name: 'Download' }));
      await flush();
      const sent = service.calls('POST discovery/export').map((c) => c.body as { domain: string; records: Array<{ doi?: string }> });
      expect(sent.map((b) => b.domain)).toEqual(['papers', 'trademarks']);
      expect(sent[0]!.records.map((r) => r.doi)).toEqual(['10.1/0', '10.1/1', '10.1/2']);
      expect(toasts).toEqual([{ type: 'error', title: 'Export', message: 'Export service down' }]);
      expect(saved).toEqual(['folvendrix-trademarks.csv']);
    } finally {
      setDownloadHandler(null);
    }
  });
});
