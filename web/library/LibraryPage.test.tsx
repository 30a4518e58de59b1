import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { resetBridgeForTests } from '../shell/kit/desktop/bridge';
import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop, type FakeHandler } from '../tests/fake-desktop';
import { renderApp, settle } from '../tests/render';
import type { ImportSummary, VaultSnapshot } from '../shell/kit/desktop/vault-commands';
import { LAYOUT_STORAGE_KEY } from './layout/pane-layout';
import { AGREEMENT_REQUIRED, useLibraryPage } from './page-api';
import { collection, item, manyItems, snapshot } from './test-items';

// The sidebar, reading pane and dialogs are parts of their own; here they are probes that show
// what the page gives them and act through the page's API.
vi.mock('./slots', () => {
  function CollectionsSidebar() {
    const page = useLibraryPage();
    return (
      <nav aria-label="Collections">
        <output aria-label="Selected collection">{page.selectedCollection || 'All papers'}</output>
        <button type="button" onClick={() => page.selectCollection('')}>
          All papers
        </button>
        {page.snapshot?.collections.map((c) => (
          <button key={c.id} type="button" onClick={() => page.selectCollection(c.id)}>
            {`Open ${c.name}`}
          </button>
        ))}
        <button
          type="button"
          onClick={() => {
            page.withAgreement(() => Promise.reject(AGREEMENT_REQUIRED)).catch((e: unknown) => page.setError(String(e)));
          }}
        >
          Probe a refused command
        </button>
      </nav>
    );
  }
  const Dialog = ({ opened, name }: { opened: boolean; name: string }) => (opened ? <div role="dialog" aria-label={name} /> : null);
  return {
    CollectionsSidebar,
    ReferencePane: ({ item: open }: { item: { title: string } }) => <article aria-label="Open reference">{open.title}</article>,
    CitationDialog: ({ mode }: { mode: string }) => <Dialog opened name={`citation dialog (${mode})`} />,
    CaptureDialog: ({ opened }: { opened: boolean }) => <Dialog opened={opened} name="capture dialog" />,
    ExtensionDialog: ({ opened }: { opened: boolean }) => <Dialog opened={opened} name="extension dialog" />,
    UpdatesDialog: ({ opened }: { opened: boolean }) => <Dialog opened={opened} name="updates dialog" />,
    ExtensionPrompt: () => <aside aria-label="Extension prompt" />,
    preloadParts: () => {},
  };
});

const summary = (fields: Partial<ImportSummary> = {}): ImportSummary => ({ added: 0, duplicates: 0, linked: 0, errors: [], ...fields });

let desktop: FakeDesktop;

function library(initial: VaultSnapshot, handlers: Record<string, FakeHandler> = {}) {
  let current = initial;
  desktop = installFakeDesktop({
    vault_list: () => current,
    connector_status: () => ({ status: 'Ready', browsers: [], last_seen: 0 }),
    ...handlers,
  });
  return {
    set: (next: VaultSnapshot) => {
      current = next;
    },
  };
}

const callsOf = (command: string) => desktop.calls.filter((call) => call.command === command);

async function listening(event: string, times = 1) {
  await waitFor(() => {
    const subscribed = desktop.calls.filter((c) => c.command === 'plugin:event|listen' && (c.args as { event: string }).event === event);
    expect(subscribed.length).toBeGreaterThanOrEqual(times);
  });
  await settle();
}

async function openLibrary(path = '/library', options: Parameters<typeof renderApp>[1] = {}) {
  const app = renderApp(path, options);
  await screen.findByRole('heading', { level: 1, name: 'Folvendrix Library' });
  return app;
}

function rows() {
  const list = screen.queryByRole('list', { name: 'References' });
  return list ? within(list).getAllByRole('listitem') : [];
}

beforeEach(() => resetBridgeForTests());
afterEach(() => {
  uninstallFakeDesktop();
  vi.useRealTimers();
});

describe('loading the library', () => {
  it('shows six placeholder rows until the first library arrives, then the rows', async () => {
    let answer: (value: VaultSnapshot) => void = () => {};
    library(snapshot(), { vault_list: () => new Promise<VaultSnapshot>((resolve) => (answer = resolve)) });
    await openLibrary();

    const loading = await screen.findByRole('status', { name: 'Loading your library' });
    expect(loading).toHaveAttribute('aria-busy', 'true');
    expect(loading.children).toHaveLength(6);

    await act(async () => answer(snapshot({ items: manyItems(2) })));
    expect(await screen.findByText('Paper 1')).toBeInTheDocument();
    expect(screen.queryByRole('status', { name: 'Loading your library' })).not.toBeInTheDocument();
  });

  it("takes the window's first-frame outline away once drawn, before its library arrives", async () => {
    document.body.insertAdjacentHTML('afterbegin', '<div id="first-screen" aria-hidden="true"></div>');
    document.documentElement.setAttribute('data-first-screen', 'light');
    document.documentElement.style.setProperty('--first-sidebar', '231px');
    library(snapshot(), { vault_list: () => new Promise<VaultSnapshot>(() => {}) });

    await openLibrary();

    expect(document.getElementById('first-screen')).toBeNull();
    expect(document.documentElement).not.toHaveAttribute('data-first-screen');
    expect(document.documentElement.style.getPropertyValue('--first-sidebar')).toBe('');
  });

  it('keeps the reply of the latest request: changes told while a load is on its way are fetched once, right after it', async () => {
    const replies: Array<(value: VaultSnapshot) => void> = [];
    library(snapshot(), { vault_list: () => new Promise<VaultSnapshot>((resolve) => replies.push(resolve)) });
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    await openLibrary();
    await listening('vault-changed');

    act(() => desktop.emit('vault-changed', summary()));
    act(() => desktop.emit('vault-changed', summary()));
    await act(async () => vi.advanceTimersByTime(12_000));
    await settle();
    expect(replies).toHaveLength(1);

    await act(async () => replies[0]!(snapshot({ items: [item({ id: 'old', title: 'Older library' })] })));
    expect(await screen.findByText('Older library')).toBeInTheDocument();
    await waitFor(() => expect(replies).toHaveLength(2));
    await act(async () => replies[1]!(snapshot({ items: [item({ id: 'new', title: 'Newer library' })] })));
    expect(await screen.findByText('Newer library')).toBeInTheDocument();
    await settle();

    expect(screen.queryByText('Older library')).not.toBeInTheDocument();
    expect(replies).toHaveLength(2);
  });

  it("a quiet reload on its way holds back a change's reload, whose failure is then shown", async () => {
    const replies: Array<{ resolve: (value: VaultSnapshot) => void; reject: (message: string) => void }> = [];
    library(snapshot({ items: manyItems(1) }), {
      vault_list: () => new Promise<VaultSnapshot>((resolve, reject) => replies.push({ resolve, reject })),
      vault_pick_import: () => summary({ added: 1 }),
    });
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { user } = await openLibrary();
    await act(async () => replies[0]!.resolve(snapshot({ items: manyItems(1) })));
    expect(await screen.findByText('Paper 1')).toBeInTheDocument();

    await act(async () => vi.advanceTimersByTime(4_000));
    await waitFor(() => expect(replies).toHaveLength(2));
    await user.click(screen.getByRole('button', { name: /Import PDFs/ }));
    await settle();
    expect(replies).toHaveLength(2);

    await act(async () => replies[1]!.reject('database is locked'));
    await waitFor(() => expect(replies).toHaveLength(3));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    await act(async () => replies[2]!.reject('The library could not be read.'));
    expect(await screen.findByRole('alert')).toHaveTextContent('The library could not be read.');
  });

  it('shows a failing first load, but never a failing quiet reload', async () => {
    let calls = 0;
    library(snapshot(), {
      vault_list: () => {
        calls += 1;
        if (calls === 1) throw 'The library could not be opened.';
        if (calls === 2) return snapshot({ items: manyItems(1) });
        throw 'database is locked';
      },
    });
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    await openLibrary();

    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Needs attention');
    expect(alert).toHaveTextContent('The library could not be opened.');
    await act(async () => screen.getByRole('button', { name: 'Close' }).click());

    // every 4 seconds while visible, quietly
    await act(async () => vi.advanceTimersByTime(4_000));
    expect(await screen.findByText('Paper 1')).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(4_000));
    await waitFor(() => expect(calls).toBe(3));
    await settle();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('drops vanished references from the selection and falls back to All papers when the collection vanished', async () => {
    const items = manyItems(3, { collection_ids: ['c1'] });
    const vault = library(snapshot({ items, collections: [collection({ id: 'c1', name: 'Cardiology' })] }));
    const { user } = await openLibrary();
    await user.click(await screen.findByRole('button', { name: 'Open Cardiology' }));
    expect(screen.getByRole('status', { name: 'Selected collection' })).toHaveTextContent('c1');
    await user.click(screen.getByRole('checkbox', { name: 'Select Paper 1' }));
    await user.click(screen.getByRole('checkbox', { name: 'Select Paper 2' }));
    expect(screen.getByText('2 selected')).toBeInTheDocument();

    // elsewhere: Paper 1 deleted, the collection deleted
    vault.set(snapshot({ items: items.slice(1).map((it) => ({ ...it, collection_ids: [] })) }));
    await listening('vault-changed');
    act(() => desktop.emit('vault-changed', summary()));

    await waitFor(() => expect(screen.getByRole('status', { name: 'Selected collection' })).toHaveTextContent('All papers'));
    expect(screen.getByText('1 selected')).toBeInTheDocument();
    expect(screen.getByRole('checkbox', { name: 'Select Paper 2' })).toBeChecked();
  });
});

describe('the list', () => {
  it('pages 250 references 100 at a time, and a filter change returns to page 1', async () => {
    const items = manyItems(250).map((it, at) => (at % 2 ? { ...it, filename: '', size: 0 } : it));
    library(snapshot({ items }));
    const { user } = await openLibrary();

    expect(await screen.findByText('1–100 of 250')).toBeInTheDocument();
    expect(rows()).toHaveLength(100);
    expect(screen.getByRole('button', { name: '3' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '4' })).not.toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: '3' }));
    expect(screen.getByText('201–250 of 250')).toBeInTheDocument();
    expect(rows()).toHaveLength(50);
    expect(rows()[0]).toHaveTextContent('Paper 201');

    await user.selectOptions(screen.getByLabelText('Show papers'), 'Has PDF');
    expect(screen.getByText('1–100 of 125')).toBeInTheDocument();
    expect(rows()[0]).toHaveTextContent('Paper 1');

    await user.selectOptions(screen.getByLabelText('Show papers'), 'Abstract only (no PDF)');
    expect(screen.queryByText(/ of 125/)).not.toBeInTheDocument();
    expect(screen.getByText('No matching papers')).toBeInTheDocument();
  });

  it('a search returns to page 1 and keeps the selection; a filter change clears it and the open item', async () => {
    library(snapshot({ items: manyItems(150) }));
    const { user } = await openLibrary();
    await user.click(await screen.findByRole('checkbox', { name: 'Select Paper 1' }));
    await user.click(screen.getByRole('button', { name: '2' }));
    await user.click(screen.getByRole('button', { name: /^Paper 101/ }));
    expect(screen.getByRole('article', { name: 'Open reference' })).toHaveTextContent('Paper 101');

    await user.type(screen.getByLabelText('Search your library'), 'paper');
    expect(screen.getByText('1–100 of 150')).toBeInTheDocument();
    expect(screen.getByText('1 selected')).toBeInTheDocument();

    await user.selectOptions(screen.getByLabelText('Show papers'), 'Has PDF');
    expect(screen.queryByText(/selected$/)).not.toBeInTheDocument();
    expect(screen.queryByRole('article', { name: 'Open reference' })).not.toBeInTheDocument();
    expect(screen.getByText('Keep the paper. Keep the context.')).toBeInTheDocument();
  });

  it('rows show what each reference is, its size and its collections', async () => {
    library(
      snapshot({
        items: [
          item({ id: 'a', title: 'Trial', authors: 'Smith, Jane', year: '2020', filename: 't.pdf', size: 2_621_440, collection_ids: ['c2', 'c1'] }),
          item({ id: 'b', title: 'Blog post', url: 'https://example.org/post' }),
          item({ id: 'c', title: 'Unnamed', filename: 'scan-0042.pdf', size: 104_858 }),
        ],
        collections: [collection({ id: 'c1', name: 'Cardiology' }), collection({ id: 'c2', name: 'Trials' })],
      }),
    );
    await openLibrary();

    const [trial, post, scan] = await waitFor(() => {
      expect(rows()).toHaveLength(3);
      return rows();
    });
    expect(trial).toHaveTextContent('Smith, Jane · 2020');
    expect(trial).toHaveTextContent('PDF · No abstract · 2.5 MB');
    // tags follow the order of the library's collections
    expect(
      within(trial!)
        .getAllByTitle(/./)
        .map((tag) => tag.textContent),
    ).toEqual(['Cardiology', 'Trials']);
    expect(post).toHaveTextContent('Web page');
    expect(post).not.toHaveTextContent('MB');
    expect(scan).toHaveTextContent('scan-0042.pdf');
    expect(scan).toHaveTextContent('PDF · No abstract · 0.1 MB');
  });

  it('the select-all box counts the shown list and selects all of its pages', async () => {
    library(snapshot({ items: manyItems(120) }));
    const { user } = await openLibrary();
    const box = await screen.findByRole('checkbox', { name: 'Select all 120 papers' });

    await user.click(screen.getByRole('checkbox', { name: 'Select Paper 3' }));
    const some = screen.getByRole('checkbox', { name: '1 of 120 selected' });
    expect(some).not.toBeChecked();
    expect(some).toHaveAttribute('data-indeterminate', 'true');

    await user.click(some);
    expect(screen.getByRole('checkbox', { name: '120 of 120 selected' })).toBeChecked();
    expect(screen.getByText('120 selected')).toBeInTheDocument();

    await user.click(screen.getByRole('checkbox', { name: '120 of 120 selected' }));
    expect(box).not.toBeChecked();
    expect(screen.queryByRole('toolbar', { name: 'Selected references' })).not.toBeInTheDocument();
  });

  it.each([
    ['an empty library', {}, '', 'Add your first papers', 'Drop PDFs here, or choose them.', true],
    [
      'an empty collection',
      { items: manyItems(1), collections: [collection({ id: 'c1', name: 'Empty' })] },
      'c1',
      'This collection is empty',
      'Select papers in All papers, then Add to collection.',
      false,
    ],
  ])('%s shows its empty state', async (_name, fields, open, title, text, firstPapers) => {
    library(snapshot(fields));
    const { user } = await openLibrary();
    if (open) await user.click(await screen.findByRole('button', { name: 'Open Empty' }));

    expect(await screen.findByText(title)).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Choose PDFs' })).toBeEnabled();
    expect(screen.queryByRole('complementary', { name: 'Extension prompt' }) !== null).toBe(firstPapers);
    expect(screen.queryByRole('button', { name: 'Or capture downloads automatically' }) !== null).toBe(firstPapers);
  });
});

describe('starting a review', () => {
  const items = [
    item({ id: 'id1', title: 'Alpha trial', filename: 'a.pdf', abstract_text: 'A' }),
    item({ id: 'id2', title: 'Beta trial', filename: 'b.pdf' }),
    item({ id: 'id3', title: 'Gamma cohort', filename: 'c.pdf', abstract_text: 'G' }),
    item({ id: 'id4', title: 'Delta notes' }),
  ];

  async function chooseThreeShowTwo() {
    library(snapshot({ items }));
    const app = await openLibrary('/library', {});
    for (const title of ['Alpha trial', 'Beta trial', 'Gamma cohort']) {
      await app.user.click(await screen.findByRole('checkbox', { name: `Select ${title}` }));
    }
    await app.user.type(screen.getByLabelText('Search your library'), 'trial');
    await app.user.click(screen.getByRole('button', { name: 'Start a review' }));
    return app;
  }

  it('with 3 selected and a search that shows 2 of them, goes to the review address with the 2', async () => {
    const { user, location } = await chooseThreeShowTwo();

    expect(screen.getByText('From 2 selected')).toBeInTheDocument();
    expect(screen.getByRole('menuitem', { name: /With abstracts \(1\)/ })).toBeEnabled();
    await user.click(screen.getByRole('menuitem', { name: 'With PDFs (2)' }));

    expect(`${location.current?.pathname}${location.current?.search}`).toBe('/workspace?tab=screening&vault=id1,id2&content=pdf');
  });

  it('signed out, signs in with the review address as the place to return to', async () => {
    library(snapshot({ items }));
    const { user, client } = await openLibrary('/library', { user: null });
    await user.click(await screen.findByRole('button', { name: 'Start a review' }));

    expect(screen.getByText('From 4 shown')).toBeInTheDocument();
    await user.click(screen.getByRole('menuitem', { name: 'With abstracts (2)' }));

    expect(client.loginWithRedirect).toHaveBeenCalledWith({ appState: { returnTo: '/workspace?tab=screening&vault=id1,id3&content=abstract' } });
  });

  it('while the sign-in state is still loading, goes to the review address instead of signing in', async () => {
    library(snapshot({ items }));
    const { user, client, location } = await openLibrary('/library', { held: true });
    await user.click(await screen.findByRole('button', { name: 'Start a review' }));
    await user.click(screen.getByRole('menuitem', { name: 'With abstracts (2)' }));

    expect(client.loginWithRedirect).not.toHaveBeenCalled();
    expect(`${location.current?.pathname}${location.current?.search}`).toBe('/workspace?tab=screening&vault=id1,id3&content=abstract');
  });

  it('an entry with nothing to take is disabled and says why', async () => {
    library(snapshot({ items: [item({ id: 'x', title: 'Delta notes' })] }));
    const { user } = await openLibrary();
    await user.click(await screen.findByRole('button', { name: 'Start a review' }));

    expect(screen.getByRole('menuitem', { name: /With PDFs \(0\)/ })).toBeDisabled();
    expect(screen.getByText('None of these papers has a PDF')).toBeInTheDocument();
    expect(screen.getByText('None of these papers has an abstract')).toBeInTheDocument();
  });
});

describe('bulk actions', () => {
  const items = [
    item({ id: 'p1', title: 'With PDF', filename: 'p.pdf', size: 10 }),
    item({ id: 'r1', title: 'Reference only', collection_ids: ['c1'] }),
    item({ id: 'r2', title: 'Another reference' }),
  ];
  const collections = [collection({ id: 'c1', name: 'Zoology' }), collection({ id: 'c2', name: 'anatomy' })];

  async function select(user: ReturnType<typeof renderApp>['user'], ...titles: string[]) {
    for (const title of titles) await user.click(await screen.findByRole('checkbox', { name: `Select ${title}` }));
  }

  it.each([
    [
      ['With PDF', 'Reference only'],
      'Delete 2 references?',
      'This removes these references from your library for good, including 1 PDF stored on this computer. Past reviews keep their own copies.',
      'Delete 2 references',
      'Deleted 2 references and their PDFs.',
    ],
    [
      ['Reference only'],
      'Delete 1 reference?',
      'This removes the reference from your library for good. Past reviews keep their own copies.',
      'Delete reference',
      'Deleted 1 reference and their PDFs.',
    ],
  ])('deleting %j', async (titles, title, text, button, done) => {
    library(snapshot({ items, collections }), { vault_delete_items: (args) => (args as { ids: string[] }).ids.length });
    const { user } = await openLibrary();
    await select(user, ...titles);
    await user.click(screen.getByRole('button', { name: 'Delete' }));

    const dialog = await screen.findByRole('dialog', { name: title });
    expect(dialog).toHaveTextContent(text);
    await user.click(within(dialog).getByRole('button', { name: button }));

    expect(await screen.findByText(done)).toBeInTheDocument();
    expect(callsOf('vault_delete_items').map((c) => c.args)).toEqual([{ ids: items.filter((it) => titles.includes(it.title)).map((it) => it.id) }]);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(screen.queryByRole('toolbar', { name: 'Selected references' })).not.toBeInTheDocument();
  });

  it('adds the selection to the chosen collection and keeps the selection', async () => {
    library(snapshot({ items, collections }), { vault_collect_items: () => null });
    const { user } = await openLibrary();
    await select(user, 'With PDF', 'Another reference');
    await user.click(screen.getByRole('button', { name: 'Add to collection' }));

    const dialog = await screen.findByRole('dialog', { name: 'Add to collection' });
    expect(dialog).toHaveTextContent('Add 2 selected references to a collection.');
    const add = within(dialog).getByRole('button', { name: 'Add selected references' });
    expect(add).toBeDisabled();
    await user.click(within(dialog).getByRole('combobox', { name: 'Collection' }));
    // by name, whatever the case
    const list = await screen.findByRole('listbox');
    expect(
      within(list)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['anatomy', 'Zoology']);
    await user.click(within(list).getByRole('option', { name: 'Zoology' }));
    await user.click(add);

    expect(await screen.findByText('Added to collection.')).toBeInTheDocument();
    expect(callsOf('vault_collect_items').map((c) => c.args)).toEqual([{ collectionId: 'c1', itemIds: ['p1', 'r2'], remove: false }]);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(screen.getByText('2 selected')).toBeInTheDocument();
  });

  it('the add dialog presets the open collection, shows a failure inside, and says when there is none', async () => {
    library(snapshot({ items, collections }), {
      vault_collect_items: () => {
        throw 'Collection not found';
      },
    });
    const { user } = await openLibrary();
    await user.click(await screen.findByRole('button', { name: 'Open Zoology' }));
    await select(user, 'Reference only');
    await user.click(screen.getByRole('button', { name: 'Add to collection' }));
    const dialog = await screen.findByRole('dialog', { name: 'Add to collection' });
    expect(within(dialog).getByRole('combobox', { name: 'Collection' })).toHaveValue('Zoology');

    await user.click(within(dialog).getByRole('button', { name: 'Add selected references' }));
    expect(await within(dialog).findByText('Collection not found')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Add to collection' })).toBeInTheDocument();
  });

  it('says to create a collection first when there is none', async () => {
    library(snapshot({ items }));
    const { user } = await openLibrary();
    await select(user, 'With PDF');
    await user.click(screen.getByRole('button', { name: 'Add to collection' }));

    const dialog = await screen.findByRole('dialog', { name: 'Add to collection' });
    expect(dialog).toHaveTextContent('Add 1 selected reference to a collection.');
    expect(within(dialog).getByText('Create a collection first.')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Add selected references' })).toBeDisabled();
  });

  it('removes the selection from the open collection', async () => {
    library(snapshot({ items, collections }), { vault_collect_items: () => null });
    const { user } = await openLibrary();
    await user.click(await screen.findByRole('button', { name: 'Open Zoology' }));
    await select(user, 'Reference only');
    await user.click(screen.getByRole('button', { name: 'Remove from collection' }));

    expect(await screen.findByText('Removed from this collection. References remain in All papers.')).toBeInTheDocument();
    expect(callsOf('vault_collect_items').map((c) => c.args)).toEqual([{ collectionId: 'c1', itemIds: ['r1'], remove: true }]);
  });
});

describe('the selection holds only the references the list shows', () => {
  // Three references of one collection, none with a PDF or an abstract, so all "Need fixing".
  const items = ['Alpha', 'Beta', 'Gamma'].map((title, at) => item({ id: `x${at + 1}`, title, collection_ids: ['c1'] }));
  const collections = [collection({ id: 'c1', name: 'Zoology' })];

  function vaultOf(handlers: Record<string, FakeHandler> = {}) {
    return library(snapshot({ items, collections }), { vault_delete_items: (args) => (args as { ids: string[] }).ids.length, ...handlers });
  }

  async function tick(user: ReturnType<typeof renderApp>['user'], ...titles: string[]) {
    for (const title of titles) await user.click(await screen.findByRole('checkbox', { name: `Select ${title}` }));
  }

  /** Delete in the bar asks about, and deletes, exactly `titles`. */
  async function deletes(user: ReturnType<typeof renderApp>['user'], ...titles: string[]) {
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog', { name: `Delete ${titles.length} reference${titles.length === 1 ? '' : 's'}?` });
    await user.click(within(dialog).getByRole('button', { name: /^Delete/ }));
    await waitFor(() => expect(callsOf('vault_delete_items')).toHaveLength(1));
    expect(callsOf('vault_delete_items')[0]!.args).toEqual({ ids: items.filter((it) => titles.includes(it.title)).map((it) => it.id) });
  }

  it('references removed from the open collection leave the selection', async () => {
    const vault = vaultOf({
      vault_collect_items: (args) => {
        const { itemIds } = args as { itemIds: string[] };
        vault.set(snapshot({ items: items.map((it) => (itemIds.includes(it.id) ? { ...it, collection_ids: [] } : it)), collections }));
        return null;
      },
    });
    const { user } = await openLibrary();
    await user.click(await screen.findByRole('button', { name: 'Open Zoology' }));
    await tick(user, 'Alpha', 'Beta');
    await user.click(screen.getByRole('button', { name: 'Remove from collection' }));

    expect(await screen.findByText('Removed from this collection. References remain in All papers.')).toBeInTheDocument();
    expect(screen.getByRole('checkbox', { name: 'Select all 1 paper' })).toBeInTheDocument();
    expect(screen.queryByRole('toolbar', { name: 'Selected references' })).not.toBeInTheDocument();
  });

  it('a reference that no longer passes the filter leaves the selection', async () => {
    const vault = vaultOf();
    const { user } = await openLibrary();
    await user.selectOptions(await screen.findByLabelText('Show papers'), 'Needs fixing');
    await tick(user, 'Alpha', 'Beta');

    // fixed elsewhere: Alpha gets its abstract
    vault.set(snapshot({ items: items.map((it) => (it.id === 'x1' ? { ...it, abstract_text: 'Found.' } : it)), collections }));
    await listening('vault-changed');
    act(() => desktop.emit('vault-changed', summary()));

    expect(await screen.findByRole('checkbox', { name: '1 of 2 selected' })).toBeInTheDocument();
    await deletes(user, 'Beta');
  });

  it('a search drops the references it hides, and clearing it does not bring them back', async () => {
    vaultOf();
    const { user } = await openLibrary();
    await tick(user, 'Alpha', 'Beta');
    await user.type(screen.getByLabelText('Search your library'), 'bet');
    expect(screen.getByRole('checkbox', { name: '1 of 1 selected' })).toBeInTheDocument();

    await user.clear(screen.getByLabelText('Search your library'));
    expect(screen.getByRole('checkbox', { name: '1 of 3 selected' })).toBeInTheDocument();
    expect(screen.getByRole('checkbox', { name: 'Select Alpha' })).not.toBeChecked();
    await deletes(user, 'Beta');
  });
});

describe('importing', () => {
  it('shows the summary: the saved count, the first 6 errors and a count of the rest', async () => {
    const errors = Array.from({ length: 8 }, (_, at) => `bad-${at + 1}.pdf: not a PDF`);
    library(snapshot(), { vault_pick_import: () => summary({ added: 2, duplicates: 3, linked: 1, errors }) });
    const { user } = await openLibrary();
    await user.click(screen.getByRole('button', { name: 'Import PDFs' }));

    // A partial import is one notice: what was saved, then what failed; no success beside it.
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Needs attention');
    expect(within(alert).getByText(/bad-1/).textContent).toBe(
      ['2 items saved locally · 3 already in your library, 1 added to this collection.', ...errors.slice(0, 6), '2 more files could not be imported.'].join('\n'),
    );
    expect(screen.getAllByText(/saved locally/)).toHaveLength(1);
    expect(callsOf('vault_pick_import').map((c) => c.args)).toEqual([{ folder: false, collectionId: null }]);
    // the import is followed by a reload
    await waitFor(() => expect(callsOf('vault_list').length).toBeGreaterThanOrEqual(2));
  });

  it.each([
    ['an import where every file failed', () => summary({ added: 0, errors: ['a.pdf: not a PDF'] })],
    [
      'an import that failed outright',
      () => {
        throw 'The folder could not be read (os error 13)';
      },
    ],
  ])('%s shows the failure alone, with no success from this or an earlier import', async (_, outcome) => {
    let answer: () => unknown = () => summary({ added: 1 });
    library(snapshot(), { vault_pick_import: () => answer() });
    const { user } = await openLibrary();
    await user.click(screen.getByRole('button', { name: 'Import PDFs' }));
    expect(await screen.findByText('1 item saved locally.')).toBeInTheDocument();
    answer = outcome;
    await user.click(screen.getByRole('button', { name: 'Import PDFs' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/not a PDF|os error 13/);
    expect(screen.queryByText(/saved locally/)).toBeNull();
  });

  it('"Import folder" picks a folder into the open collection; a failure is shown unchanged', async () => {
    library(snapshot({ collections: [collection({ id: 'c1', name: 'Zoology' })] }), {
      vault_pick_import: () => {
        throw 'The folder could not be read (os error 13)';
      },
    });
    const { user } = await openLibrary();
    await user.click(await screen.findByRole('button', { name: 'Open Zoology' }));
    await user.click(screen.getByRole('button', { name: 'More' }));
    await user.click(screen.getByRole('menuitem', { name: 'Import folder' }));

    expect(await screen.findByRole('alert')).toHaveTextContent('The folder could not be read (os error 13)');
    expect(callsOf('vault_pick_import').map((c) => c.args)).toEqual([{ folder: true, collectionId: 'c1' }]);
  });

  it('a drop imports into the collection selected at that moment', async () => {
    library(snapshot({ collections: [collection({ id: 'c1', name: 'Zoology' })] }), { vault_import: () => summary({ added: 1 }) });
    const { user } = await openLibrary();
    await user.click(await screen.findByRole('button', { name: 'Open Zoology' }));
    // the drop listener was renewed for the new collection
    await listening('folvendrix://drag-drop', 2);

    act(() => desktop.emit('folvendrix://drag-enter', { paths: ['/home/u/a.pdf'], position: { x: 1, y: 1 } }));
    expect(await screen.findByText('Drop to save PDFs in your library')).toBeInTheDocument();
    act(() => desktop.emit('folvendrix://drag-drop', { paths: ['/home/u/a.pdf', '/home/u/papers'], position: { x: 1, y: 1 } }));

    expect(await screen.findByText('1 item saved locally.')).toBeInTheDocument();
    expect(callsOf('vault_import').map((c) => c.args)).toEqual([{ paths: ['/home/u/a.pdf', '/home/u/papers'], collectionId: 'c1' }]);
    expect(screen.queryByText('Drop to save PDFs in your library')).not.toBeInTheDocument();
  });

  it('a drop while a dialog is open imports nothing and says to finish first', async () => {
    library(snapshot({ items: [item({ id: 'a', title: 'Alpha' })] }), { vault_import: () => summary({ added: 1 }) });
    const { user } = await openLibrary();
    await listening('folvendrix://drag-drop');
    await user.click(await screen.findByRole('checkbox', { name: 'Select Alpha' }));
    await user.click(screen.getByRole('button', { name: 'Add to collection' }));

    act(() => desktop.emit('folvendrix://drag-over', { position: { x: 1, y: 1 } }));
    expect(screen.queryByText('Drop to save PDFs in your library')).not.toBeInTheDocument();
    act(() => desktop.emit('folvendrix://drag-drop', { paths: ['/home/u/a.pdf'], position: { x: 1, y: 1 } }));

    const notice = await screen.findByText('Finish the current step first');
    expect(notice.closest('[data-toast-type]')).toHaveAttribute('data-toast-type', 'info');
    expect(notice.closest('[data-toast-type]')).toHaveTextContent('Library');
    await settle();
    expect(callsOf('vault_import')).toHaveLength(0);
  });

  it('a second drop during an import is refused as an import in progress', async () => {
    let finish: (value: ImportSummary) => void = () => {};
    library(snapshot(), { vault_import: () => new Promise<ImportSummary>((resolve) => (finish = resolve)) });
    await openLibrary();
    await listening('folvendrix://drag-drop');

    act(() => desktop.emit('folvendrix://drag-drop', { paths: ['/a.pdf'], position: { x: 0, y: 0 } }));
    await waitFor(() => expect(callsOf('vault_import')).toHaveLength(1));
    act(() => desktop.emit('folvendrix://drag-drop', { paths: ['/b.pdf'], position: { x: 0, y: 0 } }));

    expect(await screen.findByText('Import in progress')).toBeInTheDocument();
    await act(async () => finish(summary({ added: 1 })));
    expect(await screen.findByText('1 item saved locally.')).toBeInTheDocument();
    expect(callsOf('vault_import')).toHaveLength(1);
  });
});

describe('the licence agreement', () => {
  function gated(accept: FakeHandler = () => null) {
    let accepted = false;
    library(snapshot(), {
      eula_accept: (args) => {
        const result = accept(args, { command: 'eula_accept', args, headers: {} });
        accepted = true;
        return result;
      },
      vault_pick_import: () => {
        if (!accepted) throw AGREEMENT_REQUIRED;
        return summary({ added: 3 });
      },
    });
  }

  it('a refused command shows the agreement; accepting records its version and runs the command again', async () => {
    gated();
    const { user } = await openLibrary();
    await user.click(screen.getByRole('button', { name: 'Import PDFs' }));

    const dialog = await screen.findByRole('dialog', { name: 'Review the license agreement' });
    expect(within(dialog).getByRole('heading', { level: 1 })).toHaveTextContent('Folvendrix Desktop End User License Agreement');
    expect(within(dialog).getByText('Last Updated: September 15, 2026')).toBeInTheDocument();
    expect(within(within(dialog).getByRole('main')).getAllByRole('heading', { level: 2 })).toHaveLength(16);
    await user.click(within(dialog).getByRole('button', { name: 'Accept and continue' }));

    expect(await screen.findByText('3 items saved locally.')).toBeInTheDocument();
    expect(callsOf('eula_accept').map((c) => c.args)).toEqual([{ version: '2026-09-15' }]);
    expect(callsOf('vault_pick_import')).toHaveLength(2);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('declining leaves the refusal as the message; an out-of-date agreement is shown in the dialog', async () => {
    gated(() => {
      throw 'This license agreement is out of date. Restart Folvendrix and review the current version.';
    });
    const { user } = await openLibrary();
    await user.click(screen.getByRole('button', { name: 'Import PDFs' }));
    const dialog = await screen.findByRole('dialog', { name: 'Review the license agreement' });

    await user.click(within(dialog).getByRole('button', { name: 'Accept and continue' }));
    expect(await within(dialog).findByText('This license agreement is out of date. Restart Folvendrix and review the current version.')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Not now' }));

    expect(await screen.findByRole('alert')).toHaveTextContent(AGREEMENT_REQUIRED);
    expect(callsOf('vault_pick_import')).toHaveLength(1);
  });

  it('the page lends the gate to its parts: their refused call opens the same dialog', async () => {
    gated();
    const { user } = await openLibrary();
    await user.click(screen.getByRole('button', { name: 'Probe a refused command' }));

    expect(await screen.findByRole('dialog', { name: 'Review the license agreement' })).toBeInTheDocument();
  });
});

describe('the page frame', () => {
  it('outside the desktop: a notice, the native actions disabled, and no command called', async () => {
    const fetch = vi.spyOn(globalThis, 'fetch');
    await openLibrary();

    expect(screen.getByText(/The library works in Folvendrix Desktop\./)).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Open the workspace' })).toHaveAttribute('href', '/workspace');
    for (const name of ['Capture downloads', 'Import PDFs', 'More']) expect(screen.getByRole('button', { name })).toBeDisabled();
    expect(screen.queryByRole('status', { name: 'Loading your library' })).not.toBeInTheDocument();
    await settle();
    expect(fetch.mock.calls.filter(([url]) => String(url).includes('desktop-bridge'))).toHaveLength(0);
  });

  it('the header: product link, workspace link, capture state and the More menu dialogs', async () => {
    library(snapshot({ watch_folder: '/home/u/Downloads' }));
    const { user } = await openLibrary('/vault');

    expect(screen.getByRole('link', { name: 'Folvendrix Library' })).toHaveAttribute('href', '/library');
    expect(screen.getByRole('link', { name: 'Research workspace' })).toHaveAttribute('href', '/workspace');
    await user.click(await screen.findByRole('button', { name: 'Capture downloads · On' }));
    expect(screen.getByRole('dialog', { name: 'capture dialog' })).toBeInTheDocument();

    for (const [entry, dialog] of [
      ['Import citations', 'citation dialog (citations)'],
      ['Add reference', 'citation dialog (manual)'],
      ['Save from your browser', 'extension dialog'],
    ]) {
      await user.click(screen.getByRole('button', { name: 'More' }));
      await user.click(screen.getByRole('menuitem', { name: entry }));
      expect(screen.getByRole('dialog', { name: dialog })).toBeInTheDocument();
    }
  });

  it('opens the reference named in the address, and shows the reading placeholder for an unknown one', async () => {
    library(snapshot({ items: [item({ id: 'a', title: 'Alpha' }), item({ id: 'b', title: 'Beta' })] }));
    const { user } = await openLibrary('/library?item=b');

    expect(await screen.findByRole('article', { name: 'Open reference' })).toHaveTextContent('Beta');
    expect(screen.getByRole('button', { name: /^Beta/ })).toHaveAttribute('aria-current', 'true');
    await user.click(screen.getByRole('button', { name: /^Alpha/ }));
    expect(screen.getByRole('article', { name: 'Open reference' })).toHaveTextContent('Alpha');
  });

  it('titles with markup stay text', async () => {
    library(snapshot({ items: [item({ id: 'x', title: '<img src=x onerror=alert(1)>' })] }));
    await openLibrary();

    expect(await screen.findByText('<img src=x onerror=alert(1)>')).toBeInTheDocument();
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });
});

describe('the pane handles', () => {
  it('fit the stored layout to the page, and keyboard changes are fitted and stored', async () => {
    localStorage.setItem(LAYOUT_STORAGE_KEY, JSON.stringify({ sidebar: 215, listShare: 0.5 }));
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.hasAttribute('data-library-grid') ? 1000 : 0;
    });
    library(snapshot());
    const { user } = await openLibrary();

    const list = screen.getByRole('separator', { name: 'Resize the paper list' });
    const sidebar = screen.getByRole('separator', { name: 'Resize the collections sidebar' });
    const grid = document.querySelector<HTMLElement>('[data-library-grid]')!;
    expect(grid.style.getPropertyValue('--library-list')).toBe('363px');
    expect(list).toHaveAttribute('aria-valuenow', '363');
    expect(list).toHaveAttribute('aria-valuemax', '363');
    expect(list).toHaveAttribute('title', 'Drag to resize · double-click to reset');

    list.focus();
    await user.keyboard('{Shift>}{ArrowLeft}{/Shift}');
    expect(list).toHaveAttribute('aria-valuenow', '299');
    expect(JSON.parse(localStorage.getItem(LAYOUT_STORAGE_KEY)!)).toEqual({ sidebar: 215, listShare: 0.299 });

    sidebar.focus();
    await user.keyboard('{Home}');
    expect(sidebar).toHaveAttribute('aria-valuenow', '160');
    await user.keyboard('{End}');
    // the widest sidebar squeezes the list to its minimum and still leaves the reading pane 420
    expect(sidebar).toHaveAttribute('aria-valuenow', '298');
    expect(list).toHaveAttribute('aria-valuenow', '280');
    await user.dblClick(sidebar);
    expect(sidebar).toHaveAttribute('aria-valuenow', '215');
    expect(JSON.parse(localStorage.getItem(LAYOUT_STORAGE_KEY)!)).toEqual({ sidebar: 215, listShare: 0.28 });
  });
});

describe('a double click sends one command', () => {
  const items = ['Alpha', 'Beta'].map((title, at) => item({ id: `d${at + 1}`, title, collection_ids: ['c1'] }));
  const collections = [collection({ id: 'c1', name: 'Zoology' })];
  type User = ReturnType<typeof renderApp>['user'];
  const tickAlpha = async (user: User) => user.click(await screen.findByRole('checkbox', { name: 'Select Alpha' }));

  it.each([
    ['Import PDFs', 'vault_pick_import', async () => screen.findByRole('button', { name: 'Import PDFs' })],
    [
      'Delete, confirmed',
      'vault_delete_items',
      async (user: User) => {
        await tickAlpha(user);
        await user.click(screen.getByRole('button', { name: 'Delete' }));
        return within(await screen.findByRole('dialog', { name: 'Delete 1 reference?' })).getByRole('button', { name: /^Delete/ });
      },
    ],
    [
      'Remove from collection',
      'vault_collect_items',
      async (user: User) => {
        await user.click(await screen.findByRole('button', { name: 'Open Zoology' }));
        await tickAlpha(user);
        return screen.getByRole('button', { name: 'Remove from collection' });
      },
    ],
  ] as const)('%s', async (_, command, press) => {
    const held: Array<() => void> = [];
    const hold = (answer: unknown) => () => new Promise((resolve) => held.push(() => resolve(answer)));
    library(snapshot({ items, collections }), {
      vault_pick_import: hold(summary({ added: 1 })),
      vault_delete_items: hold(1),
      vault_collect_items: hold(null),
    });
    const { user } = await openLibrary();
    const button = await press(user);
    await user.dblClick(button);
    await waitFor(() => expect(callsOf(command).length).toBeGreaterThan(0));
    await settle();
    for (const release of held) release();
    await settle();
    expect(callsOf(command)).toHaveLength(1);
  });
});
