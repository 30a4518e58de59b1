import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus, type ToastRequest } from '../../../../shell/kit/events/event-dispatcher';
import { fakeService, reply, type Answer, type SentRequest } from '../../../../tests/fake-service';
import { renderSignedIn } from '../../../../tests/render-signed-in';
import { item } from '../test-retrieval-items';
import { AddPaperFiles } from './AddPaperFiles';

const M = 'mon-1';
const MATCH = `POST pv/monitors/${M}/to_retrieve/match`;
const ADD_NEW = `POST pv/monitors/${M}/to_retrieve/add_new`;
const attachKey = (itemId: string) => `POST pv/monitors/${M}/items/${itemId}/pdf`;
const items = [item('i1', { title: 'Known paper' }), item('i2', { title: 'Second paper' }), item('i3', { title: 'Third paper' })];

const toasts: ToastRequest[] = [];
const listen = (t: ToastRequest) => toasts.push(t);
beforeEach(() => {
  toasts.length = 0;
  bus().on('notification', listen);
});
afterEach(() => bus().off('notification', listen));

/** Uploads answer with documents d1, d2 … in order of the files sent. */
function service(matches: Answer, more: Record<string, Answer> = {}) {
  const routes: Record<string, Answer> = {
    'GET user/credits': { balance: 10, role: 'member' },
    'POST pv/uploads': (r: SentRequest) => ({
      uploads: (r.body as { files: unknown[] }).files.map((_, i) => ({ document_id: `d${i + 1}`, upload_url: `https://storage.test/d${i + 1}`, headers: {} })),
    }),
    'POST pv/uploads/confirm': { documents: [{ pages: null }] },
    [MATCH]: matches,
    ...more,
  };
  for (let i = 1; i <= 5; i += 1) routes[`PUT /d${i}`] = {};
  return fakeService(routes);
}

const fileMatch = (doc: string, name: string, fields: Record<string, unknown> = {}) => ({
  document_id: doc,
  filename: name,
  item_id: null,
  by: null,
  duplicate_of: null,
  already_has_text: false,
  ...fields,
});

async function drop(names: string[], onFinished = vi.fn()) {
  const view = renderSignedIn(<AddPaperFiles monitorId={M} items={items} toggled onFinished={onFinished} />);
  const input = view.container.querySelector<HTMLInputElement>('input[type="file"]')!;
  await view.user.upload(
    input,
    names.map((n) => new File([`text of ${n}`], n, { type: 'text/plain' })),
  );
  return { ...view, onFinished };
}

const rowOf = (name: string) => screen.getByText(name, { selector: '.paper-files__name' }).closest('li')!;

describe('adding paper files', () => {
  it('a same-file duplicate says where it is attached, with the picker disabled and nothing picked', async () => {
    const api = service([fileMatch('d1', 'again.txt', { item_id: 'i1', by: 'doi_text', duplicate_of: { kind: 'same_file', title: 'Known paper', document_id: 'old' } })]);
    await drop(['again.txt']);
    expect(await screen.findByText('This file is already attached to Known paper.')).toBeInTheDocument();
    expect(api.calls(MATCH)[0]!.body).toEqual({ document_ids: ['d1'] });
    const picker = within(rowOf('again.txt')).getByRole('combobox', { name: 'Paper for again.txt' });
    expect(picker).toBeDisabled();
    expect(picker).toHaveValue('');
    expect(screen.getByRole('button', { name: 'Add 0 files' })).toBeDisabled();
    expect(within(rowOf('again.txt')).queryByText('Add as a new paper')).toBeNull();
  });

  it('three files of which one fails generically: a toast for two, one naming the third, which stays listed with its error', async () => {
    const api = service(
      [
        fileMatch('d1', 'a.txt', { item_id: 'i1', by: 'doi_filename' }),
        fileMatch('d2', 'b.txt', { item_id: 'i2', by: 'pmid_filename' }),
        fileMatch('d3', 'c.txt', { item_id: 'i3', by: 'doi_text' }),
      ],
      { [attachKey('i1')]: {}, [attachKey('i2')]: {}, [attachKey('i3')]: reply(500, { detail: 'Storage is down.' }) },
    );
    const { onFinished } = await drop(['a.txt', 'b.txt', 'c.txt']);
    fireEvent.click(await screen.findByRole('button', { name: 'Add 3 files' }));
    await waitFor(() => expect(onFinished).toHaveBeenCalledTimes(1));
    expect(api.calls(attachKey('i3'))[0]!.body).toEqual({ document_id: 'd3' });
    expect(toasts).toEqual([
      expect.objectContaining({ type: 'success', title: 'Monitors', message: '2 files were added and are being read.' }),
      expect.objectContaining({ type: 'error', title: 'Monitors', message: 'c.txt: Storage is down.' }),
    ]);
    expect(screen.queryByText('a.txt', { selector: '.paper-files__name' })).toBeNull();
    expect(within(rowOf('c.txt')).getByText('c.txt: Storage is down.')).toBeInTheDocument();
    // Its pick is kept, so it can be added again as it is.
    expect(within(rowOf('c.txt')).getByRole('combobox', { name: 'Paper for c.txt' })).toHaveValue('Third paper');
    api.answer(attachKey('i3'), {});
    fireEvent.click(screen.getByRole('button', { name: 'Add 1 file' }));
    await waitFor(() => expect(onFinished).toHaveBeenCalledTimes(2));
    expect(screen.queryByText('c.txt', { selector: '.paper-files__name' })).toBeNull();
    expect(api.calls(MATCH)).toHaveLength(1);
  });

  it('when every add fails, the toast names the first two and every file stays with its error', async () => {
    const down = reply(503, { detail: 'Down.' });
    service(
      [
        fileMatch('d1', 'a.txt', { item_id: 'i1', by: 'doi_filename' }),
        fileMatch('d2', 'b.txt', { item_id: 'i2', by: 'doi_filename' }),
        fileMatch('d3', 'c.txt', { item_id: 'i3', by: 'doi_filename' }),
      ],
      { [attachKey('i1')]: down, [attachKey('i2')]: down, [attachKey('i3')]: down },
    );
    const { onFinished } = await drop(['a.txt', 'b.txt', 'c.txt']);
    fireEvent.click(await screen.findByRole('button', { name: 'Add 3 files' }));
    await waitFor(() => expect(onFinished).toHaveBeenCalledTimes(1));
    expect(toasts).toEqual([expect.objectContaining({ type: 'error', title: 'Monitors', message: 'a.txt: Down. b.txt: Down.' })]);
    for (const name of ['a.txt', 'b.txt', 'c.txt']) expect(within(rowOf(name)).getByText(`${name}: Down.`)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Add 3 files' })).toBeEnabled();
  });

  it('a new paper whose DOI is already in the monitor offers "Attach to that paper", which attaches there', async () => {
    const api = service([fileMatch('d1', 'scan.txt')], { [ADD_NEW]: reply(409, { detail: 'This paper is already in this monitor.', item_id: 'i2' }), [attachKey('i2')]: {} });
    await drop(['scan.txt']);
    fireEvent.click(await screen.findByRole('button', { name: 'Add as a new paper' }));
    expect(screen.getByRole('textbox', { name: 'Title' })).toHaveValue('scan');
    fireEvent.change(screen.getByRole('textbox', { name: 'DOI' }), { target: { value: 'https://DX.doi.org/10.1/x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add 1 file' }));
    expect(await screen.findByText(/^Already in this monitor: Second paper/)).toBeInTheDocument();
    expect(api.calls(ADD_NEW)[0]!.body).toEqual({ document_id: 'd1', title: 'scan', doi: '10.1/x' });
    fireEvent.click(screen.getByRole('button', { name: 'Attach to that paper' }));
    expect(screen.getByRole('combobox', { name: 'Paper for scan.txt' })).toHaveValue('Second paper');
    fireEvent.click(screen.getByRole('button', { name: 'Add 1 file' }));
    await waitFor(() => expect(api.calls(attachKey('i2'))).toHaveLength(1));
    expect(api.calls(attachKey('i2'))[0]!.body).toEqual({ document_id: 'd1' });
  });

  it('a 422 for a new paper shows under its DOI; a failed match toasts', async () => {
    service([fileMatch('d1', 'x.txt')], { [ADD_NEW]: reply(422, { detail: 'bad' }) });
    await drop(['x.txt']);
    fireEvent.click(await screen.findByRole('button', { name: 'Add as a new paper' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'DOI' }), { target: { value: 'not a doi' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add 1 file' }));
    expect(await screen.findByText("That doesn't look like a DOI.")).toBeInTheDocument();
    expect(toasts.filter((t) => t.type === 'error')).toEqual([]);
  });

  it('a match that fails is a toast, and the files stay', async () => {
    service(reply(500, { detail: 'Matching is down.' }));
    await drop(['y.txt']);
    await waitFor(() => expect(toasts).toContainEqual(expect.objectContaining({ type: 'error', title: 'Monitors', message: 'Matching is down.' })));
    expect(screen.getByText('y.txt')).toBeInTheDocument();
  });
});
