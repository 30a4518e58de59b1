import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { bus } from '../../shell/kit/events/event-dispatcher';
import { fakeService, reply } from '../../tests/fake-service';
import { flush, renderSignedIn } from '../../tests/render-signed-in';
import type { PhiAnswer } from '../../workspace/new_task/picker-model';
import { defaultSettings } from './pv-model';
import { pvUploadSummary } from './pv-intake';
import { PvSetupWizard } from './PvSetupWizard';
import { confirmEnabled, priceText } from './wizard-model';

beforeAll(() => {
  Element.prototype.scrollIntoView ??= () => undefined;
});

const notices: unknown[] = [];
const listen = (n: unknown) => notices.push(n);
afterEach(() => {
  bus().off('notification', listen);
  notices.length = 0;
});

type Slot = { document_id: string; upload_url: string; headers: Record<string, string> };
type Slots = (files: Array<{ filename: string }>) => { uploads: Slot[] };
// Document ids count on across requests, as the service's do.
let issued = 0;
afterEach(() => {
  issued = 0;
});
const allSlots: Slots = (files) => ({ uploads: files.map(() => ((n) => ({ document_id: `d${n}`, upload_url: `https://storage.test/put/${n}`, headers: {} }))(++issued)) });

/** The service with confirmations answering `pages` per document id; a held upload waits for its release. */
function service({ pages = {}, slots = allSlots, hold }: { pages?: Record<string, number | null>; slots?: Slots; hold?: string } = {}) {
  let release: () => void = () => undefined;
  const held = new Promise<void>((resolve) => (release = resolve));
  const routes: Record<string, unknown> = {
    'GET user/credits': { balance: 500, role: 'member' },
    'GET pv/criteria/standard': { groups: [], policies: [] },
    'GET pv/labels/available': { available: false, markets: [] },
    'POST pv/uploads': (r: { body: unknown }) => slots((r.body as { files: Array<{ filename: string }> }).files),
    'POST pv/uploads/confirm': (r: { body: unknown }) => {
      const id = (r.body as { document_ids: string[] }).document_ids[0]!;
      return { documents: [{ pages: pages[id] ?? null }] };
    },
    'POST pv/jobs': { job_id: '9b2f0d55-0000-4000-8000-00000000c0de' },
  };
  for (let i = 1; i <= 4; i += 1) routes[`PUT /put/${i}`] = async () => (hold === `${i}` ? held.then(() => ({})) : {});
  return { api: fakeService(routes), release };
}

const text = (name: string) => new File(['A patient developed a rash.'], name, { type: 'text/plain' });
const drop = (files: File[]) => fireEvent.change(screen.getByTestId('pdf-input'), { target: { files } });
const confirm = () => screen.getByRole('button', { name: /Confirm and continue|Start check|Starting…/ });

function open(phi: PhiAnswer = null) {
  const started = vi.fn();
  const back = vi.fn();
  const view = renderSignedIn(<PvSetupWizard phi={phi} onBack={back} onChangePhi={vi.fn()} onStarted={started} />);
  return { ...view, started, back };
}

async function papers(files: File[], drug = 'Adalimumab') {
  fireEvent.change(screen.getByRole('textbox', { name: /Target drug/ }), { target: { value: drug } });
  drop(files);
  await waitFor(() => expect(screen.getAllByTestId('pdf-row').every((r) => !r.className.includes('uploading') && !r.className.includes('pending'))).toBe(true));
}

describe('the set-up wizard', () => {
  it('keeps Confirm disabled while a paper is still uploading', async () => {
    const { release } = service({ pages: { d1: 3, d2: 4 }, hold: '2' });
    open();
    await papers([text('a.txt')]);
    expect(confirm()).toBeEnabled();
    drop([text('b.txt')]);
    await waitFor(() => expect(screen.getAllByTestId('pdf-row')[1]!.className).toContain('uploading'));
    expect(screen.getAllByTestId('pdf-row')[0]!.className).toContain('uploaded');
    expect(confirm()).toBeDisabled();
    release();
    await waitFor(() => expect(confirm()).toBeEnabled());
  });

  it('with two slots for three files, fails the third and lets the two go on', async () => {
    service({ pages: { d1: 4, d2: 5 }, slots: (files) => ({ uploads: allSlots(files).uploads.slice(0, 2) }) });
    open();
    await papers([text('a.txt'), text('b.txt'), text('c.txt')]);
    const rows = screen.getAllByTestId('pdf-row');
    expect(within(rows[2]!).getByText('Could not start the upload.')).toBeInTheDocument();
    expect(confirm()).toBeEnabled();
  });

  it('goes through the steps and starts the check with the request the service expects', async () => {
    const { api } = service({ pages: { d1: 4, d2: 5, d3: null } });
    const { started } = open('no');
    expect(screen.getByText('Check papers for adverse events')).toBeInTheDocument();
    await papers([text('a.docx'), text('b.md'), text('c.txt')], '  Adalimumab ');
    fireEvent.click(confirm());
    expect(screen.getByRole('heading', { name: 'Set your criteria' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Add a rule' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Rule' }), { target: { value: 'Any pregnancy exposure' } });
    fireEvent.click(confirm());
    expect(screen.getByRole('heading', { name: 'Review and start' })).toBeInTheDocument();
    expect(screen.getByText('3 papers · 9 pages')).toBeInTheDocument();
    expect(screen.getByText('Any pregnancy exposure → Mark of interest')).toBeInTheDocument();
    expect(screen.getByText('Reference: None. We use our dated labels.')).toBeInTheDocument();
    expect(within(screen.getByTestId('pv-price')).getByText('50 credits')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Edit your rules' }));
    expect(screen.getByRole('textbox', { name: 'Rule' })).toHaveValue('Any pregnancy exposure');
    fireEvent.click(confirm());
    fireEvent.click(confirm());
    await waitFor(() => expect(started).toHaveBeenCalledWith('9b2f0d55-0000-4000-8000-00000000c0de'));
    const [sent] = api.calls('POST pv/jobs');
    expect(sent!.body).toEqual({
      drug: 'Adalimumab',
      document_ids: ['d1', 'd2', 'd3'],
      title: 'Adalimumab safety check',
      settings: {
        markets: ['EU', 'US'],
        custom_checks: [{ name: 'Any pregnancy exposure', kind: 'question', level: 'patient', text: 'Any pregnancy exposure', action: 'interest' }],
      },
      contains_phi: false,
    });
  });

  it('a double press on "Start check" starts one check', async () => {
    const { api } = service({ pages: { d1: 2 } });
    const { started } = open(null);
    await papers([text('a.txt')]);
    fireEvent.click(confirm());
    fireEvent.click(confirm());
    const start = screen.getByRole('button', { name: 'Start check' });
    fireEvent.click(start);
    fireEvent.click(start);
    await waitFor(() => expect(started).toHaveBeenCalledTimes(1));
    expect(api.calls('POST pv/jobs')).toHaveLength(1);
  });

  it('leaves contains_phi out when the question was not asked, and keeps step 2 after a failed start', async () => {
    const { api } = service({ pages: { d1: 13 } });
    api.answer('POST pv/jobs', reply(402, { detail: 'Not enough credits for this check.' }));
    bus().on('notification', listen);
    const { started } = open(null);
    await papers([text('a.txt')]);
    fireEvent.click(confirm());
    fireEvent.click(confirm());
    fireEvent.click(confirm());
    await waitFor(() => expect(notices).toContainEqual({ type: 'error', title: 'Pharmacovigilance', message: 'Not enough credits for this check.' }));
    expect(api.calls('POST pv/jobs')[0]!.body).not.toHaveProperty('contains_phi');
    expect(started).not.toHaveBeenCalled();
    expect(screen.getByRole('heading', { name: 'Review and start' })).toBeInTheDocument();
    expect(confirm()).toHaveTextContent('Start check');
    expect(confirm()).toBeEnabled();
  });

  it('Back on the first step leaves the wizard', async () => {
    service();
    const { back } = open();
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(back).toHaveBeenCalled();
  });
});

describe('the wizard rules', () => {
  const summary = (pages: number, inFlight = false) => ({ ...pvUploadSummary([]), count: 1, documentIds: ['d1'], pages, inFlight, overLimit: pages > 1000 });

  it.each([
    [0, 1000, false, true],
    [0, 1001, false, false],
    [2, 1001, false, false],
    [2, 1000, false, true],
    [0, 10, true, false],
  ] as const)('step %i with %i pages (in flight %s) may go on: %s', (step, pages, inFlight, ok) => {
    expect(confirmEnabled(step, 'Adalimumab', summary(pages, inFlight), defaultSettings(), false)).toBe(ok);
  });

  it.each([
    ['no market', { ...defaultSettings(), markets: [] }],
    ['a blank rule', { ...defaultSettings(), custom_checks: [{ name: '', kind: 'question', level: 'patient', text: ' ', action: 'interest' }] }],
  ] as const)('step 1 with %s stays disabled', (_name, settings) => {
    expect(confirmEnabled(1, 'Adalimumab', summary(5), settings as never, false)).toBe(false);
  });

  it.each([
    [10, '50 credits', '4 credits a page. Under 50 credits of work, so the 50-credit minimum applies.'],
    [13, '52 credits', '4 credits a page.'],
    [0, '0 credits', '4 credits a page.'],
  ])('%i pages cost %s', (pages, credits, note) => {
    const s = pvUploadSummary([]);
    expect(priceText(pages, pages === 0 ? s.credits : Math.max(50, pages * 4))).toEqual({ credits, note });
  });
});
