// The page with its real sidebar and reading pane: the page's API reaches them, and their
// refused commands go through the page's licence agreement gate.
import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { resetBridgeForTests } from '../shell/kit/desktop/bridge';
import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop } from '../tests/fake-desktop';
import { renderApp } from '../tests/render';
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
    expect(screen.getAllByText('Alpha trial').length).toBeGreaterThan(1);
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
