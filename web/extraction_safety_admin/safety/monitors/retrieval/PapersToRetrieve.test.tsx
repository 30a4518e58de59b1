import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { bus } from '../../../../shell/kit/events/event-dispatcher';
import type { ToastRequest } from '../../../../shell/kit/events/event-dispatcher';
import { fakeService, reply, type Answer } from '../../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../../tests/render-signed-in';
import { PapersToRetrieve } from './PapersToRetrieve';

const M = '7c1d2e3f-0000-4000-8000-000000000101';
const LIST = `GET pv/monitors/${M}/to_retrieve`;
const PATCH = `PATCH pv/monitors/${M}/to_retrieve`;
const TRIAGE = `POST pv/monitors/${M}/to_retrieve/triage`;

const raw = (id: string, fields: Record<string, unknown> = {}) => ({
  item_id: id,
  title: `Paper ${id}`,
  doi: `10.1/${id}`,
  pmid: null,
  authors: ['Okafor N'],
  journal: 'Drug Saf',
  year: '2026',
  links: { pubmed: null, doi: `https://doi.org/10.1/${id}`, pmc: null },
  decision: '',
  decided_by: '',
  triage: { likely: 'uncertain' },
  window_start: '2026-12-14',
  window_end: '2026-12-20',
  ...fields,
});
const got = (id: string, fields: Record<string, unknown> = {}) => raw(id, { decision: 'get', decided_by: 'system', triage: { likely: 'likely' }, ...fields });
/** The window of the nth week before Dec 14-20. */
const weekOf = (n: number) => {
  const day = (offset: number) => new Date(Date.UTC(2026, 11, 14 - 7 * n + offset)).toISOString().slice(0, 10);
  return { window_start: day(0), window_end: day(6) };
};
const list = (items: unknown[], extra: Record<string, unknown> = {}) => ({ items, untriaged: 0, hidden_older: 0, ...extra });

const toasts: ToastRequest[] = [];
const listen = (t: ToastRequest) => toasts.push(t);
beforeEach(() => {
  toasts.length = 0;
  bus().on('notification', listen);
});
afterEach(() => {
  bus().off('notification', listen);
  delete window.__FOLVENDRIX_DESKTOP__;
  localStorage.clear();
});

function service(answer: Answer, more: Record<string, Answer> = {}) {
  return fakeService({ [LIST]: answer, [PATCH]: { updated: 1 }, 'GET user/credits': { balance: 10, role: 'member' }, ...more });
}

const card = (key = 'k1') => <PapersToRetrieve monitorId={M} refreshKey={key} />;

describe('papers to retrieve: tabs and rows', () => {
  it('3 to get and nothing else: no tab row, the next steps', async () => {
    service(list([got('a'), got('b'), got('c')]));
    renderSignedIn(card());
    expect(await screen.findByText('Paper a')).toBeInTheDocument();
    expect(screen.queryByRole('radiogroup', { name: 'Papers by decision' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Get them with Folvendrix Desktop' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Export list' })).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'Papers to retrieve' })).toHaveTextContent('3');
  });

  it('only skipped items open on "Skipped", with "To get (0)" still offered', async () => {
    service(list([raw('a', { decision: 'skip', decided_by: 'reviewer' })]));
    renderSignedIn(card());
    await screen.findByText('Paper a');
    const tabs = screen.getByRole('radiogroup', { name: 'Papers by decision' });
    expect(within(tabs).getByRole('radio', { name: 'Skipped (1)' })).toBeChecked();
    expect(within(tabs).getByRole('radio', { name: 'To get (0)' })).not.toBeChecked();
    expect(screen.queryByText('Nothing to get yet.')).toBeNull();
  });

  it('an empty list with no older records shows no card; hidden older records offer "Show"', async () => {
    const api = service(list([], { hidden_older: 1 }));
    const view = renderSignedIn(card());
    await screen.findByText(/1 older record hidden/);
    fireEvent.click(screen.getByRole('button', { name: 'Show' }));
    await waitFor(() => expect(api.calls(LIST).at(-1)?.query.get('include_older')).toBe('true'));
    view.unmount();
    service(list([]));
    renderSignedIn(card());
    await flush();
    expect(screen.queryByRole('region', { name: 'Papers to retrieve' })).toBeNull();
  });

  it('the review notice counts suggested skips and opens the dialog after loading abstracts', async () => {
    const api = service(list([raw('a', { triage: { likely: 'unlikely' } }), raw('b'), got('c')]));
    renderSignedIn(card());
    expect(await screen.findByText(/2 papers need your review \(1 suggested skip\)/)).toBeInTheDocument();
    api.answer(LIST, list([raw('a', { triage: { likely: 'unlikely' }, abstract: 'We saw a case.' }), raw('b'), got('c')]));
    fireEvent.click(screen.getByRole('button', { name: 'Review' }));
    const dialog = await screen.findByRole('dialog', { name: 'Review papers' });
    expect(api.calls(LIST).at(-1)?.query.get('abstracts')).toBe('true');
    expect(within(dialog).getByText('1 of 2')).toBeInTheDocument();
    expect(within(dialog).getByText('We saw a case.')).toBeInTheDocument();
  });

  it('"Get" on an item the reviewer marked get sends null and restores the suggestion', async () => {
    const api = service(list([got('a', { decided_by: 'reviewer' }), raw('b', { decision: 'get', decided_by: 'reviewer', triage: { likely: 'unlikely' } })]));
    renderSignedIn(card());
    await screen.findByText('Paper a');
    const rowOf = (title: string) => screen.getByText(title).closest('li')!;
    const press = within(rowOf('Paper a')).getByRole('button', { name: 'Get' });
    expect(press).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(press);
    expect(within(rowOf('Paper a')).getByText('We chose: get')).toBeInTheDocument();
    await waitFor(() => expect(api.calls(PATCH)).toHaveLength(1));
    expect(api.calls(PATCH)[0]!.body).toEqual({ item_ids: ['a'], decision: null });
    fireEvent.click(within(rowOf('Paper b')).getByRole('button', { name: 'Get' }));
    // No longer a "get" at all: it moves to the review tab.
    await waitFor(() => expect(api.calls(PATCH)).toHaveLength(2));
    expect(api.calls(PATCH)[1]!.body).toEqual({ item_ids: ['b'], decision: null });
    expect(screen.getByRole('radio', { name: 'Needs your review (1)' })).toBeInTheDocument();
  });

  it('1,200 selected and "Skip selected" send 500, 500 and 200, one after the other', async () => {
    let inFlight = 0;
    let most = 0;
    const sizes: number[] = [];
    const api = service(list(Array.from({ length: 1200 }, (_, i) => got(`p${i}`, weekOf(i % 12)))), {
      [PATCH]: async (r: { body: unknown }) => {
        inFlight += 1;
        most = Math.max(most, inFlight);
        sizes.push((r.body as { item_ids: string[] }).item_ids.length);
        await new Promise((resolve) => setTimeout(resolve, 5));
        inFlight -= 1;
        return { updated: 1 };
      },
    });
    renderSignedIn(card());
    // Twelve weeks of 100: each opened in turn, selected whole and closed again.
    await screen.findByText('Paper p0');
    // Role queries are slow over a thousand rows; the week heads are found by their class.
    const heads = [...document.querySelectorAll<HTMLButtonElement>('.ptr-group__toggle')];
    expect(heads.map((h) => h.textContent?.endsWith(' · 100 papers'))).toEqual(Array(12).fill(true));
    const selectAll = () => screen.getByText('Select all in this window');
    fireEvent.click(selectAll());
    fireEvent.click(heads[0]!);
    for (const head of heads.slice(1)) {
      fireEvent.click(head);
      fireEvent.click(selectAll());
      fireEvent.click(head);
    }
    expect(screen.getByRole('region', { name: 'Selected papers' })).toHaveTextContent('1200 selected');
    fireEvent.click(screen.getByRole('button', { name: 'Skip selected' }));
    expect(screen.queryByRole('region', { name: 'Selected papers' })).toBeNull();
    await waitFor(() => expect(sizes).toEqual([500, 500, 200]));
    expect(most).toBe(1);
    expect(api.calls(PATCH).every((c) => (c.body as { decision: string }).decision === 'skip')).toBe(true);
  });

  it("a refused choice toasts the service's message and reloads the service's state", async () => {
    const api = service(list([got('a')]), { [PATCH]: reply(409, { detail: 'This list is locked.' }) });
    renderSignedIn(card());
    await screen.findByText('Paper a');
    fireEvent.click(screen.getByRole('button', { name: 'Skip' }));
    await waitFor(() => expect(toasts).toContainEqual(expect.objectContaining({ type: 'error', title: 'Monitors', message: 'This list is locked.' })));
    await waitFor(() => expect(api.calls(LIST)).toHaveLength(2));
    expect(await screen.findByText('We chose: get')).toBeInTheDocument();
  });

  it('the More menu lists only http(s) links from the service', async () => {
    service(list([got('a', { links: { pubmed: 'javascript:alert(1)', doi: 'https://doi.org/10.1/a', pmc: 'ftp://pmc/x' } })]));
    const { user } = renderSignedIn(card());
    await user.click(await screen.findByRole('button', { name: 'More for Paper a' }));
    const menu = await screen.findByRole('menu');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((m) => m.textContent),
    ).toEqual(['DOI', 'Copy citation']);
    expect(within(menu).getByRole('menuitem', { name: 'DOI' })).toHaveAttribute('href', 'https://doi.org/10.1/a');
  });
});

describe('papers to retrieve: judging new papers', () => {
  it('a service that keeps answering checked 5, remaining 5 is asked 20 times, then the list reloads; the same key never judges twice', async () => {
    const checking: boolean[] = [];
    const api = service(list([raw('a')], { untriaged: 10, hidden_older: 1 }), { [TRIAGE]: { checked: 5, remaining: 5 } });
    renderSignedIn(<PapersToRetrieve monitorId={M} refreshKey="k1" onChecking={(c) => checking.push(c)} />);
    await waitFor(() => expect(api.calls(LIST)).toHaveLength(2));
    expect(api.calls(TRIAGE)).toHaveLength(20);
    expect(checking).toEqual([true, false]);
    // Another load under the same key (older records shown) does not judge again.
    fireEvent.click(await screen.findByRole('button', { name: 'Show' }));
    await waitFor(() => expect(api.calls(LIST)).toHaveLength(3));
    await flush();
    expect(api.calls(TRIAGE)).toHaveLength(20);
  });

  it('stops at an answer with nothing remaining, and a new refresh key judges once more', async () => {
    let passes = 0;
    const api = service(list([raw('a')], { untriaged: 2 }), { [TRIAGE]: () => ({ checked: 1, remaining: ++passes % 3 === 0 ? 0 : 1 }) });
    let setKey: (key: string) => void = () => {};
    function Page() {
      const [key, set] = useState('k1');
      setKey = set;
      return card(key);
    }
    renderSignedIn(<Page />);
    await waitFor(() => expect(api.calls(LIST)).toHaveLength(2));
    expect(api.calls(TRIAGE)).toHaveLength(3);
    act(() => setKey('k2'));
    await waitFor(() => expect(api.calls(LIST)).toHaveLength(4));
    expect(api.calls(TRIAGE)).toHaveLength(6);
  });

  it('a failed pass toasts and still reloads', async () => {
    const api = service(list([raw('a')], { untriaged: 2 }), { [TRIAGE]: reply(500) });
    renderSignedIn(card());
    await waitFor(() => expect(api.calls(LIST)).toHaveLength(2));
    expect(toasts).toContainEqual(expect.objectContaining({ type: 'error', title: 'Monitors' }));
  });
});

describe('papers to retrieve: the Get papers link', () => {
  it('in the desktop goes to /get-papers with this monitor chosen as that page reads it', async () => {
    window.__FOLVENDRIX_DESKTOP__ = true;
    service(list([got('a')]));
    const { location } = renderSignedIn(card(), { path: '/workspace?tab=monitors' });
    fireEvent.click(await screen.findByRole('button', { name: 'Get them with Folvendrix Desktop' }));
    await act(async () => {});
    expect(location.current?.pathname).toBe('/get-papers');
    expect(localStorage.getItem('folvendrix.retrieval.source')).toBe('monitor');
    expect(localStorage.getItem('folvendrix.retrieval.monitor')).toBe(M);
    expect(screen.getByText('Free copies first, then your own access.')).toBeInTheDocument();
  });

  it('in a browser is disabled with its reason, and nothing navigates', async () => {
    service(list([got('a')]));
    const { location } = renderSignedIn(card(), { path: '/workspace?tab=monitors' });
    const button = await screen.findByRole('button', { name: 'Get them with Folvendrix Desktop' });
    expect(button).toBeDisabled();
    expect(screen.getByText(/works in Folvendrix Desktop/)).toBeInTheDocument();
    fireEvent.click(button);
    expect(location.current?.pathname).toBe('/workspace');
    expect(localStorage.getItem('folvendrix.retrieval.monitor')).toBeNull();
  });
});
