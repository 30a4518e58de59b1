import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop } from '../../tests/fake-desktop';
import type { Collection, VaultSnapshot } from '../../shell/kit/desktop/vault-commands';
import type { LibraryPageApi } from '../page-api';
import { fakePage, renderOnPage } from '../pane/test-kit';
import { collection, item, snapshot } from '../test-items';
import { CollectionsSidebar } from './CollectionsSidebar';

let desktop: FakeDesktop;
beforeEach(() => {
  desktop = installFakeDesktop({
    'plugin:app|version': () => '1.4.3',
    connector_status: () => ({ status: 'Ready', browsers: [], last_seen: 0 }),
    vault_pin_collection: () => null,
    vault_save_collection: () => 'c-new',
    vault_delete_collection: () => ({ deleted: 3, kept: 2 }),
  });
});
afterEach(() => uninstallFakeDesktop());

const trials = collection({ id: 'c-trials', name: 'Trials', last_used: '2026-03-02T09:00:00.000Z' });
const sleep = collection({ id: 'c-sleep', name: 'sleep', pinned: true });

function library(fields: Partial<VaultSnapshot> = {}): VaultSnapshot {
  return snapshot({
    items: [item({ id: 'r1', collection_ids: ['c-trials'] }), item({ id: 'r2', collection_ids: ['c-trials', 'c-sleep'] }), item({ id: 'r3' })],
    collections: [trials, sleep],
    ...fields,
  });
}

function renderSidebar(fields: Partial<LibraryPageApi> = {}) {
  const page = fakePage({ snapshot: library(), ...fields });
  return { ...renderOnPage(<CollectionsSidebar />, page), page };
}

/** `count` collections "Topic 01".., unpinned and never used. */
function topics(count: number): Collection[] {
  return Array.from({ length: count }, (_, at) => {
    const n = String(at + 1).padStart(2, '0');
    return collection({ id: `t${n}`, name: `Topic ${n}` });
  });
}

/** Runs a snapshot change the sidebar handed to patchSnapshot on `before`. */
function patched(page: LibraryPageApi, before: VaultSnapshot): VaultSnapshot {
  const change = vi.mocked(page.patchSnapshot).mock.calls.at(-1)?.[0];
  if (!change) throw new Error('the snapshot was not patched');
  return change(before);
}

describe('CollectionsSidebar', () => {
  it('leads into All papers and each collection, pinned first, with their counts', async () => {
    const { user, page } = renderSidebar();
    const all = screen.getByRole('button', { name: 'All papers 3' });
    expect(all).toHaveAttribute('aria-current', 'true');

    const rows = within(screen.getByRole('group', { name: 'Collections' })).getAllByRole('button', { name: /^(Trials|sleep)/ });
    expect(rows.map((row) => row.textContent)).toEqual(['sleep 1', 'Trials 2']);
    expect(rows[1]).toHaveAttribute('title', 'Trials');

    await user.click(rows[1]!);
    expect(page.selectCollection).toHaveBeenLastCalledWith('c-trials');
    await user.click(all);
    expect(page.selectCollection).toHaveBeenLastCalledWith('');
  });

  it('groups more than 10 collections into "Pinned" and "Recent", with the selected one added', () => {
    const many = [...topics(10), sleep, collection({ id: 'c-old', name: 'Zz old one' })];
    renderSidebar({ snapshot: library({ collections: many }), selectedCollection: 'c-old' });
    expect(within(screen.getByRole('group', { name: 'Pinned' })).getAllByRole('button', { name: /^sleep/ })).toHaveLength(1);
    const recent = within(screen.getByRole('group', { name: 'Recent' }));
    // Eight never-used ones by name, then the selected one.
    expect(recent.getAllByRole('button', { name: /^(Topic|Zz)/ }).map((b) => b.title)).toEqual([
      'Topic 01',
      'Topic 02',
      'Topic 03',
      'Topic 04',
      'Topic 05',
      'Topic 06',
      'Topic 07',
      'Topic 08',
      'Zz old one',
    ]);
    expect(screen.getByRole('button', { name: /All collections \(12\)/ })).toBeInTheDocument();
  });

  it('pins without selecting, and changes the snapshot only once the pin is stored', async () => {
    const { user, page } = renderSidebar();
    const group = within(screen.getByRole('group', { name: 'Collections' }));
    const unpinned = group.getAllByRole('button', { name: 'Pin collection' });
    expect(unpinned).toHaveLength(1);
    expect(group.getByRole('button', { name: 'Unpin collection' })).toHaveAttribute('aria-pressed', 'true');

    await user.click(unpinned[0]!);
    await waitFor(() => expect(page.patchSnapshot).toHaveBeenCalled());
    expect(desktop.calls.find((c) => c.command === 'vault_pin_collection')?.args).toEqual({ id: 'c-trials', pinned: true });
    expect(patched(page, library()).collections).toEqual([{ ...trials, pinned: true }, sleep]);
    expect(page.selectCollection).not.toHaveBeenCalled();
  });

  it('shows a failed pin in the page alert and leaves the snapshot alone', async () => {
    desktop.handlers.vault_pin_collection = () => {
      throw 'This collection no longer exists';
    };
    const { user, page } = renderSidebar();
    await user.click(screen.getByRole('button', { name: 'Unpin collection' }));
    await waitFor(() => expect(page.setError).toHaveBeenLastCalledWith('This collection no longer exists'));
    expect(page.patchSnapshot).not.toHaveBeenCalled();
  });

  it('invites the first collection, and offers New only in the desktop and when not busy', () => {
    const view = renderSidebar({ snapshot: library({ collections: [] }) });
    expect(screen.getByText('Group papers by topic.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /All collections/ })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'New collection' })).toBeEnabled();

    view.rerender(fakePage({ snapshot: library(), busy: true }));
    expect(screen.getByRole('button', { name: 'New collection' })).toBeDisabled();
    view.rerender(fakePage({ snapshot: library(), desktop: false }));
    expect(screen.getByRole('button', { name: 'New collection' })).toBeDisabled();
  });

  it('carries the tools in the desktop only, and the storage and watch notes', async () => {
    const view = renderSidebar({
      snapshot: library({ watch_folder: '/home/tester/Downloads', watch_error: 'Folder not found: /home/tester/Downloads' }),
    });
    expect(screen.getByRole('link', { name: 'Get papers' })).toHaveAttribute('href', '/get-papers');
    expect(screen.getByRole('button', { name: /Browser extension/ })).toBeInTheDocument();
    expect(await screen.findByText(/Version 1\.4\.3/)).toBeInTheDocument();
    expect(screen.getByText('Stored locally on this computer')).toBeInTheDocument();
    expect(screen.getByText('Watching: /home/tester/Downloads')).toBeInTheDocument();
    expect(screen.getByText('Folder not found: /home/tester/Downloads')).toHaveAttribute('data-watch-error');

    view.rerender(fakePage({ snapshot: library(), desktop: false }));
    expect(screen.queryByRole('link', { name: 'Get papers' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Browser extension/ })).not.toBeInTheDocument();
    expect(screen.queryByText(/^Watching:/)).not.toBeInTheDocument();
  });
});

describe('collections browser', () => {
  const thirty = [...topics(29), collection({ id: 'zz', name: 'Zebra studies', last_used: '2026-03-09T10:00:00.000Z' })];
  const withCounts = library({ collections: thirty, items: [item({ id: 'r1', collection_ids: ['zz'] })] });

  it('pages 30 collections by 12, searches, and keeps its state when reopened', async () => {
    const { user } = renderSidebar({ snapshot: withCounts });
    await user.click(screen.getByRole('button', { name: /All collections \(30\)/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Collections (30)' });
    const pager = within(dialog).getByRole('button', { name: '3' });
    expect(within(dialog).queryByRole('button', { name: '4' })).not.toBeInTheDocument();
    await user.click(pager);
    expect(within(dialog).getAllByRole('button', { name: 'Pin collection' })).toHaveLength(6);
    expect(within(dialog).getByRole('button', { name: /Zebra studies/ })).toHaveTextContent(/^Zebra studies Used \S+ \S+ · 1 paper$/);

    await user.type(within(dialog).getByRole('textbox', { name: 'Search collections' }), 'nothing like it');
    expect(within(dialog).getByText('No collections match.')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Collections (0 of 30)' })).toBeInTheDocument();

    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: /All collections \(30\)/ }));
    expect(screen.getByRole('textbox', { name: 'Search collections' })).toHaveValue('nothing like it');
  });

  it('orders by recent use on request and selects the chosen row, closing itself', async () => {
    const { user, page } = renderSidebar({ snapshot: withCounts });
    await user.click(screen.getByRole('button', { name: /All collections \(30\)/ }));
    await user.click(await screen.findByRole('radio', { name: 'Recently used' }));
    const dialog = screen.getByRole('dialog');
    const first = within(dialog)
      .getAllByRole('button')
      .find((b) => b.hasAttribute('title'));
    expect(first).toHaveAttribute('title', 'Zebra studies');
    expect(within(dialog).getByRole('button', { name: /Topic 01/ })).toHaveTextContent('Topic 01 0 papers');

    await user.click(first!);
    expect(page.selectCollection).toHaveBeenLastCalledWith('zz');
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  });
});

describe('collection dialog', () => {
  it('creates a collection from the name as typed, then reloads and selects it', async () => {
    const { user, page } = renderSidebar();
    await user.click(screen.getByRole('button', { name: 'New collection' }));
    const dialog = await screen.findByRole('dialog', { name: 'New collection' });
    const create = within(dialog).getByRole('button', { name: 'Create collection' });
    const name = within(dialog).getByRole('textbox', { name: /Collection name/ });
    expect(name).toHaveFocus();
    expect(name).toHaveAttribute('maxlength', '200');

    await user.type(name, '   ');
    expect(create).toBeDisabled();
    await user.type(name, 'Dreams  ');
    await user.click(create);

    await waitFor(() => expect(page.selectCollection).toHaveBeenCalledWith('c-new'));
    expect(desktop.calls.find((c) => c.command === 'vault_save_collection')?.args).toEqual({ id: null, name: '   Dreams  ' });
    expect(page.reload).toHaveBeenCalled();
    expect(vi.mocked(page.reload).mock.invocationCallOrder[0]).toBeLessThan(vi.mocked(page.selectCollection).mock.invocationCallOrder[0]!);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  });

  it('keeps the dialog open with the message when a rename fails', async () => {
    desktop.handlers.vault_save_collection = () => {
      throw 'A collection with that name already exists';
    };
    const { user, page } = renderSidebar({ selectedCollection: 'c-trials' });
    await user.click(screen.getByRole('button', { name: 'Edit collection…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit collection' });
    const name = within(dialog).getByRole('textbox', { name: /Collection name/ });
    expect(name).toHaveValue('Trials');
    await user.clear(name);
    await user.type(name, 'sleep');
    await user.click(within(dialog).getByRole('button', { name: 'Save name' }));

    expect(await within(dialog).findByText('A collection with that name already exists')).toBeInTheDocument();
    expect(desktop.calls.find((c) => c.command === 'vault_save_collection')?.args).toEqual({ id: 'c-trials', name: 'sleep' });
    expect(page.selectCollection).not.toHaveBeenCalled();
    expect(page.reload).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog', { name: 'Edit collection' })).toBeInTheDocument();
  });

  it('warns before deleting, counting the references kept by other collections', async () => {
    const items = [...['a', 'b', 'c'].map((id) => item({ id, collection_ids: ['c-trials'] })), ...['d', 'e'].map((id) => item({ id, collection_ids: ['c-trials', 'c-sleep'] }))];
    const { user, page } = renderSidebar({ snapshot: library({ items }), selectedCollection: 'c-trials' });
    await user.click(screen.getByRole('button', { name: 'Edit collection…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit collection' });
    await user.click(within(dialog).getByRole('button', { name: 'Delete collection…' }));

    expect(within(dialog).getByText('Delete “Trials”?')).toBeInTheDocument();
    expect(
      within(dialog).getByText(
        'Keep its 5 references in All papers, or delete them too. Deleting references also deletes their PDFs from this ' +
          'computer and cannot be undone. 2 of them are also filed in another collection, so they stay in your library.',
      ),
    ).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Delete collection only' })).toBeEnabled();
    await user.click(within(dialog).getByRole('button', { name: 'Delete collection and 3 references' }));

    await waitFor(() => expect(page.setSuccess).toHaveBeenCalledWith('Deleted “Trials” and 3 references with their PDFs. 2 also filed in another collection were kept.'));
    expect(desktop.calls.find((c) => c.command === 'vault_delete_collection')?.args).toEqual({ id: 'c-trials', deleteItems: true });
    expect(page.reload).toHaveBeenCalled();
    expect(page.selectCollection).toHaveBeenCalledWith('');
  });

  it('cannot delete references that all stay elsewhere, and deletes the collection alone', async () => {
    desktop.handlers.vault_delete_collection = () => ({ deleted: 0, kept: 0 });
    const items = ['a', 'b'].map((id) => item({ id, collection_ids: ['c-trials', 'c-sleep'] }));
    const { user, page } = renderSidebar({ snapshot: library({ items }), selectedCollection: 'c-trials' });
    await user.click(screen.getByRole('button', { name: 'Edit collection…' }));
    await user.click(screen.getByRole('button', { name: 'Delete collection…' }));
    expect(screen.getByRole('button', { name: 'Delete collection and 0 references' })).toBeDisabled();

    await user.click(screen.getByRole('button', { name: 'Delete collection only' }));
    await waitFor(() => expect(page.setSuccess).toHaveBeenCalledWith('Deleted “Trials”. Its references remain in All papers.'));
    expect(desktop.calls.find((c) => c.command === 'vault_delete_collection')?.args).toEqual({ id: 'c-trials', deleteItems: false });
  });

  it('shows a failed delete inside the dialog and selects nothing', async () => {
    desktop.handlers.vault_delete_collection = () => {
      throw 'database is locked';
    };
    const { user, page } = renderSidebar({ selectedCollection: 'c-trials' });
    await user.click(screen.getByRole('button', { name: 'Edit collection…' }));
    await user.click(screen.getByRole('button', { name: 'Delete collection…' }));
    await user.click(screen.getByRole('button', { name: 'Delete collection only' }));
    expect(await within(screen.getByRole('dialog')).findByText('database is locked')).toBeInTheDocument();
    expect(page.selectCollection).not.toHaveBeenCalled();
    expect(page.setSuccess).not.toHaveBeenCalled();
  });
});
