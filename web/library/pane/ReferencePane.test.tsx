import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { authSettings } from '../../shell/kit/settings';
import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop } from '../../tests/fake-desktop';
import type { Item } from '../../shell/kit/desktop/vault-commands';
import { collection, item, snapshot } from '../test-items';
import { ReferencePane } from './ReferencePane';
import { fakePage, renderOnPage } from './test-kit';

// pdf.js needs a real canvas and worker; the browser-level case covers it. Here a document of
// three pages answers with whatever the test sets.
const pdf = vi.hoisted(() => {
  const state = { info: {} as Record<string, unknown>, destroyed: 0 };
  const document = {
    numPages: 3,
    getMetadata: async () => ({ info: state.info, metadata: null }),
    getPage: async () => ({
      getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale, scale }),
      render: () => ({ promise: Promise.resolve(), cancel: () => {} }),
    }),
  };
  return {
    state,
    module: {
      openPdf: async () => ({
        promise: Promise.resolve(document),
        destroy: async () => {
          state.destroyed += 1;
        },
      }),
      renderTextLayer: async () => null,
    },
  };
});
vi.mock('../../shell/kit/pdf', () => pdf.module);

const ME = `${authSettings.domain}|auth0|u1`;

let desktop: FakeDesktop;
beforeEach(() => {
  pdf.state.info = {};
  pdf.state.destroyed = 0;
  desktop = installFakeDesktop({
    vault_update: () => null,
    vault_collect_items: () => null,
    vault_read_pdf: () => new Uint8Array([37, 80, 68, 70]).buffer,
  });
});
afterEach(() => uninstallFakeDesktop());

const trials = collection({ id: 'c-trials', name: 'Trials' });
const sleep = collection({ id: 'c-sleep', name: 'Sleep' });

function paper(fields: Partial<Item> = {}): Item {
  return item({ id: 'r1', title: 'Sleep and memory', authors: 'Ng, A', collection_ids: ['c-trials'], ...fields });
}

function pageWith(open: Item, fields: Parameters<typeof snapshot>[0] = {}) {
  return fakePage({ snapshot: snapshot({ items: [open], collections: [trials, sleep], ...fields }) });
}

function renderPane(open: Item = paper(), page = pageWith(open)) {
  const view = renderOnPage(<ReferencePane item={open} />, page);
  return {
    ...view,
    update: (next: Item, fields: Parameters<typeof snapshot>[0] = {}) => {
      const nextPage = pageWith(next, fields);
      view.rerender(nextPage, <ReferencePane item={next} />);
      return nextPage;
    },
  };
}

const saveButton = () => screen.getByRole('button', { name: 'Save details' });
const titleBox = () => screen.getByRole('textbox', { name: /^Title/ });

describe('ReferencePane', () => {
  it('opens a reference without a PDF on its details, and its reader tab says there is none', async () => {
    const { user } = renderPane(paper());
    expect(screen.getByRole('tab', { name: 'Reference details' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('Reference without a PDF')).toBeInTheDocument();
    expect(titleBox()).toHaveValue('Sleep and memory');

    await user.click(screen.getByRole('tab', { name: 'Read PDF' }));
    expect(screen.getByText('No PDF attached')).toBeInTheDocument();
    expect(screen.getByText('Its abstract can still go into a review.')).toBeInTheDocument();
    expect(desktop.commands()).not.toContain('vault_read_pdf');
  });

  it('enables "Save details" only while the draft differs, and saves the whole draft', async () => {
    const open = paper({ filename: 'ng.pdf', size: 2048, hash: 'a'.repeat(64) });
    const { user, page } = renderPane(open);
    await user.click(screen.getByRole('tab', { name: 'Reference details' }));
    expect(saveButton()).toBeDisabled();

    await user.type(titleBox(), '!');
    expect(saveButton()).toBeEnabled();
    await user.type(titleBox(), '{Backspace}');
    expect(saveButton()).toBeDisabled();

    await user.clear(screen.getByRole('textbox', { name: 'Year' }));
    await user.type(screen.getByRole('textbox', { name: 'Year' }), '2024');
    await user.click(saveButton());

    expect(await screen.findByText('Saved locally')).toBeInTheDocument();
    const [call] = desktop.calls.filter((c) => c.command === 'vault_update');
    expect(call?.args).toEqual({ item: { ...open, year: '2024' } });
    expect(page.reload).toHaveBeenCalled();
    expect(saveButton()).toBeDisabled();

    // A further edit is unsaved again.
    await user.type(screen.getByRole('textbox', { name: 'Year' }), '5');
    expect(screen.queryByText('Saved locally')).not.toBeInTheDocument();
    expect(saveButton()).toBeEnabled();
  });

  it('keeps the edits and shows the message unchanged when saving fails', async () => {
    desktop.handlers.vault_update = () => {
      throw 'A title is required; one or more reference fields are too large';
    };
    const { user, page } = renderPane(paper());
    await user.clear(titleBox());
    await user.type(titleBox(), '   ');
    await user.click(saveButton());

    expect(await screen.findByText('A title is required; one or more reference fields are too large')).toBeInTheDocument();
    expect(titleBox()).toHaveValue('   ');
    expect(saveButton()).toBeEnabled();
    expect(page.reload).not.toHaveBeenCalled();
    expect(screen.queryByText('Saved locally')).not.toBeInTheDocument();
  });

  it('tells the page while it holds unsaved edits; the page can save them or bring the form back', async () => {
    desktop.handlers.vault_update = () => {
      throw 'The library is busy. Try again.';
    };
    const { user, page } = renderPane(paper({ filename: 'ng.pdf' }));
    const held = () => vi.mocked(page.holdEdits).mock.lastCall?.[0];
    await user.click(screen.getByRole('tab', { name: 'Reference details' }));
    expect(held()).toBeUndefined();

    await user.type(titleBox(), '!');
    await user.click(screen.getByRole('tab', { name: 'Read PDF' }));
    act(() => held()!.show());
    expect(screen.getByRole('tab', { name: 'Reference details' })).toHaveAttribute('aria-selected', 'true');
    expect(await act(() => held()!.save())).toBe('The library is busy. Try again.');
    expect(screen.getByText('The library is busy. Try again.')).toBeInTheDocument();

    await user.type(titleBox(), '{Backspace}');
    expect(held()).toBeNull();
  });

  it('keeps the form through a new snapshot, but follows it in the heading and the collection boxes', async () => {
    const { user, update } = renderPane(paper());
    await user.clear(titleBox());
    await user.type(titleBox(), 'My better title');
    expect(screen.getByRole('checkbox', { name: 'Trials' })).toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Sleep' })).not.toBeChecked();

    update(paper({ title: 'Renamed elsewhere', collection_ids: ['c-sleep'] }));

    expect(titleBox()).toHaveValue('My better title');
    expect(screen.getByRole('heading', { name: 'Renamed elsewhere' })).toBeInTheDocument();
    expect(screen.getByRole('checkbox', { name: 'Trials' })).not.toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Sleep' })).toBeChecked();
    expect(saveButton()).toBeEnabled();
  });

  it('files the reference into a collection and out of it, one box at a time', async () => {
    const { user, page } = renderPane(paper());
    await user.click(screen.getByRole('checkbox', { name: 'Sleep' }));
    await waitFor(() => expect(page.reload).toHaveBeenCalledTimes(1));
    await user.click(screen.getByRole('checkbox', { name: 'Trials' }));
    await waitFor(() => expect(page.reload).toHaveBeenCalledTimes(2));
    expect(desktop.calls.filter((c) => c.command === 'vault_collect_items').map((c) => c.args)).toEqual([
      { collectionId: 'c-sleep', itemIds: ['r1'], remove: false },
      { collectionId: 'c-trials', itemIds: ['r1'], remove: true },
    ]);
  });

  it('shows a failed collection change as its message, and says when there are no collections', async () => {
    desktop.handlers.vault_collect_items = () => {
      throw 'This collection no longer exists';
    };
    const { user, update } = renderPane(paper());
    await user.click(screen.getByRole('checkbox', { name: 'Sleep' }));
    expect(await screen.findByText('This collection no longer exists')).toBeInTheDocument();

    update(paper({ collection_ids: [] }), { collections: [] });
    expect(screen.getByText('No collections yet.')).toBeInTheDocument();
  });

  it("lists the reference's reviews of the signed-in account only", async () => {
    const links = [
      { item_id: 'r1', account: ME, job_id: '{7c9e6679-7425-40de-944b-e07fc1f90ae7}', title: 'Sleep review' },
      { item_id: 'r1', account: ME, job_id: 'j-2', title: '' },
      { item_id: 'r1', account: `${authSettings.domain}|auth0|someone-else`, job_id: 'j-3', title: 'Not mine' },
      { item_id: 'r2', account: ME, job_id: 'j-4', title: 'Another paper' },
    ];
    const open = paper();
    const { user } = renderPane(open, pageWith(open, { links }));
    await user.click(await screen.findByRole('tab', { name: 'Reviews (2)' }));

    const review = screen.getByRole('link', { name: 'Sleep review' });
    expect(review).toHaveAttribute('href', '/workspace?tab=results&kind=full-text&job=%7B7c9e6679-7425-40de-944b-e07fc1f90ae7%7D');
    expect(screen.getByRole('link', { name: 'Open review' })).toHaveAttribute('href', '/workspace?tab=results&kind=full-text&job=j-2');
    expect(screen.queryByText('Not mine')).not.toBeInTheDocument();
    expect(screen.queryByText('Another paper')).not.toBeInTheDocument();
  });

  it('lists no reviews for a signed-out user', async () => {
    const links = [{ item_id: 'r1', account: ME, job_id: 'j-1', title: 'Sleep review' }];
    const open = paper();
    const view = renderOnPage(<ReferencePane item={open} />, pageWith(open, { links }), { user: null });
    await act(async () => {});
    await view.user.click(screen.getByRole('tab', { name: 'Reviews (0)' }));
    expect(screen.getByText('Reviews that use this paper will appear here.')).toBeInTheDocument();
  });

  it('fills the title from a PDF that has a Title but no Author, without saving', async () => {
    pdf.state.info = { Title: 'Sleep spindles and memory consolidation' };
    const open = paper({ filename: 'ng.pdf' });
    const { user } = renderPane(open);
    expect(screen.getByRole('tab', { name: 'Read PDF' })).toHaveAttribute('aria-selected', 'true');

    await user.click(await screen.findByRole('button', { name: 'Fill title / authors from PDF' }));

    expect(screen.getByRole('tab', { name: 'Reference details' })).toHaveAttribute('aria-selected', 'true');
    expect(titleBox()).toHaveValue('Sleep spindles and memory consolidation');
    expect(screen.getByRole('textbox', { name: 'Authors' })).toHaveValue('Ng, A');
    expect(saveButton()).toBeEnabled();
    expect(desktop.commands()).not.toContain('vault_update');
    // Leaving the reader closed its document.
    expect(pdf.state.destroyed).toBe(1);
  });

  it('offers no fill button when the PDF says nothing about itself', async () => {
    const { user } = renderPane(paper({ filename: 'ng.pdf' }));
    expect(await screen.findByText('1 / 3')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Fill title / authors from PDF' })).not.toBeInTheDocument();
    await user.click(screen.getByRole('tab', { name: 'Reference details' }));
    expect(within(screen.getByRole('tabpanel')).getByRole('textbox', { name: /^Title/ })).toBeInTheDocument();
  });
});
