// The page with its real sidebar and reading pane: the page's API reaches them, and their
// refused commands go through the page's licence agreement gate.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { resetBridgeForTests } from '../shell/kit/desktop/bridge';
import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop, type FakeHandler } from '../tests/fake-desktop';
import { renderApp } from '../tests/render';
import { CLOSE_REQUESTED } from '../shell/kit/desktop/window-close';
import { AGREEMENT_REQUIRED } from './page-api';
import { collection, item, snapshot } from './test-items';

let desktop: FakeDesktop;
const callsOf = (command: string) => desktop.calls.filter((call) => call.command === command);

// The route loads the page on demand; its first load (the whole page with its parts) is not what
// these cases time.
beforeAll(async () => {
  await import('./LibraryPage');
}, 60_000);
beforeEach(() => resetBridgeForTests());
afterEach(uninstallFakeDesktop);

describe('the page with its parts', () => {
  it('the sidebar narrows the list and the row opens the reading pane', async () => {
    desktop = installFakeDesktop({
      vault_list: () =>
        snapshot({
          items: [item({ id: 'a', title: 'Alpha trial', collection_ids: ['c1'] }), item({ id: 'b', title: 'Beta cohort' })],
          collections: [collection({ id: 'c1', name: 'Cardiology' })],
        }),
      vault_touch_collection: () => null,
      connector_status: () => ({ status: 'Ready', browsers: [], last_seen: 0 }),
    });
    const { user } = renderApp('/library');
    const sidebar = await screen.findByRole('navigation', { name: 'Library and collections' });

    await user.click(await within(sidebar).findByRole('button', { name: /^Cardiology/ }));
    await waitFor(() => expect(screen.queryByRole('checkbox', { name: 'Select Beta cohort' })).not.toBeInTheDocument());
    expect(callsOf('vault_touch_collection').map((c) => c.args)).toEqual([{ id: 'c1' }]);

    await user.click(screen.getByRole('button', { name: /^Alpha trial/ }));
    expect(screen.queryByText('Select a reference to read or edit it.')).not.toBeInTheDocument();
    await waitFor(() => expect(screen.getAllByText('Alpha trial').length).toBeGreaterThan(1));
  });

  it('a sidebar command refused for the agreement is run again once it is accepted', async () => {
    let accepted = false;
    desktop = installFakeDesktop({
      vault_list: () => snapshot({ collections: [collection({ id: 'c1', name: 'Cardiology' })] }),
      vault_pin_collection: () => {
        if (!accepted) throw AGREEMENT_REQUIRED;
        return null;
      },
      eula_accept: () => {
        accepted = true;
        return null;
      },
      connector_status: () => ({ status: 'Ready', browsers: [], last_seen: 0 }),
    });
    const { user } = renderApp('/library');
    await user.click(await screen.findByRole('button', { name: 'Pin collection' }));

    const dialog = await screen.findByRole('dialog', { name: 'Review the license agreement' });
    await user.click(within(dialog).getByRole('button', { name: 'Accept and continue' }));

    await waitFor(() => expect(callsOf('vault_pin_collection')).toHaveLength(2));
    expect(callsOf('eula_accept').map((c) => c.args)).toEqual([{ version: '2026-09-15' }]);
    expect(await screen.findByRole('button', { name: 'Unpin collection' })).toBeInTheDocument();
  });
});

describe('unsaved edits of the open reference', () => {
  const items = [item({ id: 'a', title: 'Alpha trial', collection_ids: ['c1'] }), item({ id: 'b', title: 'Beta cohort', abstract_text: 'Sleep.' })];

  async function editAlpha(handlers: Record<string, FakeHandler> = {}) {
    desktop = installFakeDesktop({
      vault_list: () => snapshot({ items, collections: [collection({ id: 'c1', name: 'Cardiology' })] }),
      vault_update: () => null,
      vault_touch_collection: () => null,
      connector_status: () => ({ status: 'Ready', browsers: [], last_seen: 0 }),
      ...handlers,
    });
    const app = renderApp('/library');
    await app.user.click(await screen.findByRole('button', { name: /^Alpha trial/ }));
    await app.user.type(await screen.findByRole('textbox', { name: /^Title/ }), ' (draft)');
    return app;
  }

  const titleBox = () => screen.getByRole('textbox', { name: /^Title/ });
  const openTitle = () => screen.getByRole('heading', { level: 2, name: /^(Alpha trial|Beta cohort)$/ }).textContent;
  const question = () => screen.findByRole('dialog', { name: 'Unsaved changes' });
  const answer = async (user: ReturnType<typeof renderApp>['user'], button: string) => {
    await user.click(within(await question()).getByRole('button', { name: button }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Unsaved changes' })).not.toBeInTheDocument());
  };

  it('opening another reference asks first: keep editing keeps the text, discard drops it', async () => {
    const { user } = await editAlpha();

    await user.click(screen.getByRole('button', { name: /^Beta cohort/ }));
    expect(await question()).toHaveTextContent('The changes you made to this reference are not saved yet.');
    await answer(user, 'Keep editing');
    expect(openTitle()).toBe('Alpha trial');
    expect(titleBox()).toHaveValue('Alpha trial (draft)');

    await user.click(screen.getByRole('button', { name: /^Beta cohort/ }));
    await answer(user, 'Discard');
    expect(openTitle()).toBe('Beta cohort');
    // nothing unsaved here: the way back is open at once, to the reference as stored
    await user.click(screen.getByRole('button', { name: /^Alpha trial/ }));
    expect(screen.queryByRole('dialog', { name: 'Unsaved changes' })).not.toBeInTheDocument();
    expect(titleBox()).toHaveValue('Alpha trial');
    expect(callsOf('vault_update')).toEqual([]);
  });

  it('saving from the question stores the edits, then opens the other; a failed save keeps the question and the text', async () => {
    let refusals = 1;
    const { user } = await editAlpha({
      vault_update: () => {
        if (refusals-- > 0) throw 'The library is busy. Try again.';
        return null;
      },
    });

    await user.click(screen.getByRole('button', { name: /^Beta cohort/ }));
    await user.click(within(await question()).getByRole('button', { name: 'Save details' }));
    expect(await within(await question()).findByText('The library is busy. Try again.')).toBeInTheDocument();
    expect(openTitle()).toBe('Alpha trial');

    await answer(user, 'Save details');
    expect(callsOf('vault_update').map((c) => (c.args as { item: { id: string; title: string } }).item)).toMatchObject([
      { id: 'a', title: 'Alpha trial (draft)' },
      { id: 'a', title: 'Alpha trial (draft)' },
    ]);
    expect(openTitle()).toBe('Beta cohort');
  });

  it.each([
    ['a filter change', async (user: ReturnType<typeof renderApp>['user']) => user.selectOptions(screen.getByLabelText('Show papers'), 'Needs fixing')],
    ['choosing a collection', async (user: ReturnType<typeof renderApp>['user']) => user.click(screen.getByRole('button', { name: /^Cardiology/ }))],
  ])('%s asks first as well, and happens once the edits are discarded', async (_name, leave) => {
    const { user } = await editAlpha();

    await leave(user);
    await answer(user, 'Keep editing');
    expect(screen.getByRole('checkbox', { name: 'Select Beta cohort' })).toBeInTheDocument();
    expect(titleBox()).toHaveValue('Alpha trial (draft)');

    await leave(user);
    await answer(user, 'Discard');
    expect(screen.queryByRole('checkbox', { name: 'Select Beta cohort' })).not.toBeInTheDocument();
    expect(screen.getByText('Select a reference to read or edit it.')).toBeInTheDocument();
  });
  // The frame asks the page only while it listens for the close request.
  const closeHeld = () => {
    const listens = callsOf('plugin:event|listen').filter((c) => (c.args as { event: string }).event === CLOSE_REQUESTED).length;
    const stops = callsOf('plugin:event|unlisten').filter((c) => (c.args as { event: string }).event === CLOSE_REQUESTED).length;
    return listens - stops;
  };

  it('closing the window asks first: keep editing keeps the window and the text, save details saves and then closes', async () => {
    const { user } = await editAlpha({ desktop_close_window: () => null });
    await waitFor(() => expect(closeHeld()).toBe(1));

    desktop.emit(CLOSE_REQUESTED, null);
    await answer(user, 'Keep editing');
    expect(titleBox()).toHaveValue('Alpha trial (draft)');
    expect(callsOf('desktop_close_window')).toEqual([]);

    desktop.emit(CLOSE_REQUESTED, null);
    await answer(user, 'Save details');
    await waitFor(() => expect(callsOf('desktop_close_window')).toHaveLength(1));
    expect(callsOf('vault_update').map((c) => (c.args as { item: { id: string; title: string } }).item)).toMatchObject([{ id: 'a', title: 'Alpha trial (draft)' }]);
    // Saved before the close was asked for.
    expect(desktop.commands().indexOf('vault_update')).toBeLessThan(desktop.commands().indexOf('desktop_close_window'));
  });

  it('closing the window after discard closes without saving; with nothing unsaved the close is not held', async () => {
    const { user } = await editAlpha({ desktop_close_window: () => null });
    await waitFor(() => expect(closeHeld()).toBe(1));
    desktop.emit(CLOSE_REQUESTED, null);
    await answer(user, 'Discard');
    await waitFor(() => expect(callsOf('desktop_close_window')).toHaveLength(1));
    expect(callsOf('vault_update')).toEqual([]);

    // Back to the stored title: nothing unsaved, nothing held.
    await user.click(screen.getByRole('button', { name: /^Beta cohort/ }));
    await waitFor(() => expect(closeHeld()).toBe(0));
  });

  it('"Download and install" asks first, and installs once the edits are saved', async () => {
    const { user } = await editAlpha({
      desktop_check_update: () => ({ version: '0.2.0', notes: 'Faster imports.' }),
      desktop_install_update: () => null,
      'plugin:app|version': () => '0.1.0',
    });
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    const updates = await screen.findByRole('dialog', { name: 'Folvendrix updates' });
    const install = await within(updates).findByRole('button', { name: 'Download and install' });

    await user.click(install);
    await answer(user, 'Keep editing');
    expect(callsOf('desktop_install_update')).toEqual([]);
    expect(titleBox()).toHaveValue('Alpha trial (draft)');

    await user.click(within(updates).getByRole('button', { name: 'Download and install' }));
    await answer(user, 'Save details');
    await waitFor(() => expect(callsOf('desktop_install_update').map((c) => c.args)).toEqual([{ version: '0.2.0' }]));
    expect(desktop.commands().indexOf('vault_update')).toBeLessThan(desktop.commands().indexOf('desktop_install_update'));
  });
});
