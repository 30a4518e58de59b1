import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { resetBridgeForTests } from '../../../shell/kit/desktop/bridge';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { LibraryPickerDialog } from '../../../shell/kit/upload/LibraryPickerDialog';
import type { LibraryItem } from '../../../shell/kit/upload/library-pick';
import { emptyUploadState, mergeSources, type AbstractUploadState, type SkippedRecord } from './record-set';
import { useRecordsToFix } from './RecordsToFixOffer';

afterEach(() => {
  resetBridgeForTests();
  uninstallFakeDesktop();
  vi.useRealTimers();
});

function item(id: string, fields: Partial<LibraryItem> = {}) {
  return { id, title: `Paper ${id}`, authors: 'Smith', year: '2020', doi: '', abstract_text: 'Text', journal: '', filename: '', size: 0, collection_ids: [], ...fields };
}

const snapshot = (items: LibraryItem[], collections: Array<{ id: string; name: string }> = []) => ({ items, collections, links: [] });

describe('the Library dialog', () => {
  it('names a PDF over 25 MB and does not let it be ticked', async () => {
    installFakeDesktop({ vault_list: () => snapshot([item('big', { filename: 'big.pdf', size: 26_214_401 }), item('ok', { filename: 'ok.pdf', size: 1000 })]) });
    const onSelect = vi.fn();
    renderSignedIn(<LibraryPickerDialog kind="pdf" onClose={() => {}} onSelect={onSelect} />, { provider: false });
    const big = await screen.findByRole('checkbox', { name: /Paper big/ });
    expect(screen.getByText('Smith · 2020 · PDF exceeds the 25 MB upload limit')).toBeInTheDocument();
    expect(big).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Select all (1)' }));
    fireEvent.click(screen.getByRole('button', { name: 'Upload 1 PDF' }));
    await waitFor(() => expect(onSelect).toHaveBeenCalled());
    expect(onSelect.mock.calls[0]![0].map((i: LibraryItem) => i.id)).toEqual(['ok']);
  });

  it('keeps the dialog open with the error when the choice is refused', async () => {
    installFakeDesktop({ vault_list: () => snapshot([item('a')]) });
    const onClose = vi.fn();
    renderSignedIn(
      <LibraryPickerDialog
        kind="abstract"
        excludedIds={['a']}
        initialIds={['a']}
        onClose={onClose}
        onSelect={(items) => {
          if (items.length === 0) throw 'Choose between 1 and 10,000 references.';
        }}
      />,
      { provider: false },
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Use 1 reference' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Choose between 1 and 10,000 references.');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('announces the references of a collection that will be skipped', async () => {
    const inTrials = { collection_ids: ['c1'] };
    installFakeDesktop({
      vault_list: () => snapshot([item('1', inTrials), ...['2', '3', '4'].map((id) => item(id, { ...inTrials, abstract_text: '' }))], [{ id: 'c1', name: 'Trials' }]),
    });
    const onSelect = vi.fn();
    renderSignedIn(<LibraryPickerDialog kind="abstract" onClose={() => {}} onSelect={onSelect} />, { provider: false });
    await screen.findByRole('checkbox', { name: /Paper 1/ });
    fireEvent.click(screen.getByRole('combobox', { name: 'Collection' }));
    fireEvent.click(await screen.findByRole('option', { name: 'Trials' }));
    expect(screen.getByText('3 in this collection have no title or abstract and will be recorded as skipped.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('checkbox', { name: /Paper 1/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Use 1 reference' }));
    await waitFor(() => expect(onSelect).toHaveBeenCalled());
    expect(onSelect.mock.calls[0]!.slice(1).map((v: unknown) => (Array.isArray(v) ? v.length : v))).toEqual([3, 'Trials']);
  });
});

const skipped = (reason: string, title = 'A title'): SkippedRecord => ({ source_file: 'refs.ris', position: 1, reason, title });

let offerRef: ReturnType<typeof useRecordsToFix> | null = null;
let stateRef: AbstractUploadState = emptyUploadState;
function FixHost() {
  const [state, setState] = useState<AbstractUploadState>({ ...emptyUploadState });
  stateRef = state;
  const fix = useRecordsToFix(setState);
  offerRef = fix;
  return <>{fix.dialog}</>;
}

describe('records that need fixing', () => {
  it('offers 3 and names 2 others, saves to "To fix: refs.ris (5 Jan)", then adds later records without asking', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2027, 0, 5, 10, 0));
    const saved: unknown[] = [];
    const desktop = installFakeDesktop({
      vault_list: () => snapshot([], [{ id: 'old', name: 'Other' }]),
      vault_save_collection: () => 'col-1',
      vault_save_references: (args) => {
        saved.push(args);
        return { added: (args as { references: unknown[] }).references.length, duplicates: 0, linked: 0, errors: [] };
      },
    });
    const notices: unknown[] = [];
    const listen = (n: unknown) => notices.push(n);
    bus().on('notification', listen);
    renderSignedIn(<FixHost />, { provider: false });
    const records = [skipped('missing_abstract'), skipped('missing_abstract'), skipped('missing_abstract'), skipped('unreadable', ''), skipped('unreadable')];
    const next = mergeSources(emptyUploadState, [{ source: { name: 'refs.ris', rows: 0, dropped: 5 }, rows: [], skipped: records }]);
    await act(async () => offerRef!.offer(records, next));
    expect(await screen.findByText('3 records had no abstract. Save them to a library collection to fix later.')).toBeInTheDocument();
    expect(screen.getByText('2 other records cannot be saved: no title, or unreadable.')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: /Collection name/ })).toHaveValue('To fix: refs.ris (5 Jan)');
    expect(offerRef!.busy).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Save to library' }));
    await waitFor(() => expect(stateRef.errorCollectionId).toBe('col-1'));
    expect(stateRef.errorCollectionName).toBe('To fix: refs.ris (5 Jan)');
    expect(notices).toContainEqual({ type: 'success', title: 'Library', message: 'Saved 3 records to To fix: refs.ris (5 Jan).' });

    const later = [skipped('missing_abstract'), skipped('missing_abstract')];
    await act(async () => offerRef!.offer(later, stateRef));
    expect(notices).toContainEqual({ type: 'info', title: 'Library', message: 'Added 2 records to To fix: refs.ris (5 Jan).' });
    expect(desktop.commands().filter((c) => c === 'vault_save_collection')).toHaveLength(1);
    expect((saved[1] as { collectionIds: string[] }).collectionIds).toEqual(['col-1']);
    bus().off('notification', listen);
  });

  it('marks an existing name in another case and never offers Library or untitled records', async () => {
    installFakeDesktop({ vault_list: () => snapshot([], [{ id: 'x', name: 'Keep' }]) });
    renderSignedIn(<FixHost />, { provider: false });
    const none = [skipped('missing_title', ''), { ...skipped('missing_abstract'), source_file: 'Library: Trials' }];
    await act(async () => offerRef!.offer(none, mergeSources(emptyUploadState, [{ source: { name: 'a', rows: 0, dropped: 2 }, rows: [], skipped: none }])));
    expect(screen.queryByText(/had no abstract/)).toBeNull();
    const one = [skipped('missing_abstract')];
    await act(async () => offerRef!.offer(one, mergeSources(emptyUploadState, [{ source: { name: 'refs.ris', rows: 0, dropped: 1 }, rows: [], skipped: one }])));
    await flush();
    const field = await screen.findByRole('textbox', { name: /Collection name/ });
    fireEvent.change(field, { target: { value: 'KEEP ' } });
    expect(screen.getByText('A collection with this name already exists.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Save to library' })).toBeDisabled();
  });
});
