import { screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { settings } from '../../shell/kit/settings';
import { installFakeDesktop, uninstallFakeDesktop } from '../../tests/fake-desktop';
import type { ExtensionPhase } from '../data/extension-phase';
import { ExtensionEntry } from './ExtensionEntry';
import { ExtensionPrompt } from './ExtensionPrompt';
import { fakeExtension, fakePage, renderOnPage } from './test-page';

afterEach(uninstallFakeDesktop);

const page = (phase: ExtensionPhase, desktop = true) => fakePage({ desktop, extension: fakeExtension({ phase }) });

describe('sidebar entry', () => {
  it.each([
    ['loading', ''],
    ['connected', 'Connected'],
    ['installed', 'Connect'],
    ['not_installed', 'Get it'],
    ['unavailable', 'Unavailable'],
  ] as const)('%s reads "Browser extension" and "%s", and opens the dialog', async (phase, text) => {
    const view = renderOnPage(<ExtensionEntry />, page(phase));
    const entry = screen.getByRole('button', { name: new RegExp(`^Browser extension${text ? ` ${text}` : ''}$`) });

    await view.user.click(entry);
    expect(view.page.openDialog).toHaveBeenCalledWith({ kind: 'extension' });
  });

  it('explains itself in a tooltip', async () => {
    const { user } = renderOnPage(<ExtensionEntry />, page('installed'));
    await user.hover(screen.getByRole('button', { name: /^Browser extension/ }));
    expect(await screen.findByText('Save references and PDFs from your browser')).toBeInTheDocument();
  });

  it('is not shown outside the desktop', () => {
    renderOnPage(<ExtensionEntry />, page('installed', false));
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });
});

describe('empty-state prompt', () => {
  it.each(['connected', 'loading'] as const)('is not shown while %s', (phase) => {
    renderOnPage(<ExtensionPrompt />, page(phase));
    expect(screen.queryByText('Save from your browser')).not.toBeInTheDocument();
  });

  it('asks an installed extension only to connect', async () => {
    const view = renderOnPage(<ExtensionPrompt />, page('installed'));
    expect(screen.getByText('Add papers and PDFs from any publisher page, in one click.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Get the extension' })).not.toBeInTheDocument();
    await view.user.click(screen.getByRole('button', { name: 'Connect it' }));
    expect(view.page.openDialog).toHaveBeenCalledWith({ kind: 'extension' });
  });

  it.each(['not_installed', 'unavailable'] as const)('%s: offers the store listing and connecting', async (phase) => {
    const desktop = installFakeDesktop({ desktop_open_external: () => null });
    const view = renderOnPage(<ExtensionPrompt />, page(phase));

    expect(screen.getByRole('button', { name: 'Connect it' })).toBeInTheDocument();
    await view.user.click(screen.getByRole('button', { name: 'Get the extension' }));
    await waitFor(() => expect(desktop.calls.map((c) => c.args)).toEqual([{ url: settings.extensionStoreUrl }]));
  });
});
