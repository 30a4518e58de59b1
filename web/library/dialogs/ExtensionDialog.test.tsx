import { act, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { settings } from '../../shell/kit/settings';
import { installFakeDesktop, uninstallFakeDesktop } from '../../tests/fake-desktop';
import type { ExtensionPhase } from '../data/extension-phase';
import { ExtensionDialog } from './ExtensionDialog';
import { fakeExtension, fakePage, renderOnPage } from './test-page';

afterEach(() => {
  uninstallFakeDesktop();
  vi.useRealTimers();
});

function pageIn(phase: ExtensionPhase, fields: Parameters<typeof fakeExtension>[0] = {}) {
  return fakePage({ extension: fakeExtension({ phase, ...fields }) });
}

async function openCodeSection(user: ReturnType<typeof renderOnPage>['user']) {
  await user.click(screen.getByRole('button', { name: 'Connect with a code' }));
  // The section unfolds with a transition.
  await screen.findByRole('textbox', { name: 'Browser name' });
}

describe('phases', () => {
  it.each([
    ['loading', 'Checking…', 'Get the extension', true],
    ['not_installed', 'Not installed', 'Get the extension', true],
    ['installed', 'Installed, not connected', 'Get it for another browser', false],
    ['connected', 'Connected', 'Add another browser', null],
    ['unavailable', 'Unavailable', 'Get the extension', null],
  ] as const)('%s: badge %s, store button %s', (phase, badge, store, installStep) => {
    installFakeDesktop();
    renderOnPage(<ExtensionDialog opened onClose={() => {}} />, pageIn(phase, { message: phase === 'unavailable' ? 'Port 23130 is in use.' : '' }));

    expect(screen.getByText(badge)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: store })).toBeInTheDocument();
    expect(screen.getByText('Chrome and Edge')).toBeInTheDocument();
    if (installStep === null) {
      expect(screen.queryByText('Approve the request here.')).not.toBeInTheDocument();
    } else {
      expect(screen.getByText('Click its icon, then Connect to Folvendrix Desktop.')).toBeInTheDocument();
      expect(screen.queryByText('Install the extension.') !== null).toBe(installStep);
    }
    expect(screen.queryByText('Port 23130 is in use.') !== null).toBe(phase === 'unavailable');
    expect(screen.queryByRole('button', { name: 'Connect with a code' }) !== null).toBe(phase !== 'unavailable');
    expect(screen.getByRole('button', { name: 'How it works' })).toBeInTheDocument();
  });

  it('opens the store listing in the system browser', async () => {
    const desktop = installFakeDesktop({ desktop_open_external: () => null });
    const { user } = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, pageIn('not_installed'));

    await user.click(screen.getByRole('button', { name: 'Get the extension' }));

    await waitFor(() => expect(desktop.calls.map((c) => c.args)).toEqual([{ url: settings.extensionStoreUrl }]));
  });
});

describe('status while open', () => {
  it('asks every 1,500 ms while open and stops when closed', () => {
    vi.useFakeTimers();
    installFakeDesktop();
    const page = pageIn('not_installed');
    const view = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, page);

    act(() => vi.advanceTimersByTime(1_499));
    expect(page.extension.refresh).toHaveBeenCalledTimes(0);
    act(() => vi.advanceTimersByTime(1 + 1_500 * 2));
    expect(page.extension.refresh).toHaveBeenCalledTimes(3);

    view.rerender(page, <ExtensionDialog opened={false} onClose={() => {}} />);
    act(() => vi.advanceTimersByTime(6_000));
    expect(page.extension.refresh).toHaveBeenCalledTimes(3);
  });
});

describe('paired browsers', () => {
  it('lists each with its date or "Connected earlier", and disconnects by id, then asks for the status', async () => {
    const desktop = installFakeDesktop({ connector_revoke: () => null });
    const created = Date.UTC(2025, 2, 14, 12) / 1000;
    const page = pageIn('connected', {
      browsers: [
        { id: 'b-1', name: 'Work Chrome', created },
        { id: 'b-2', name: 'Old Edge', created: 0 },
      ],
    });
    const { user } = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, page);

    const medium = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium' }).format(new Date(created * 1000));
    expect(screen.getByText(`Connected ${medium}`)).toBeInTheDocument();
    expect(screen.getByText('Connected earlier')).toBeInTheDocument();

    await user.click(screen.getAllByRole('button', { name: 'Disconnect' })[1]!);

    await waitFor(() => expect(page.extension.refresh).toHaveBeenCalledTimes(1));
    expect(desktop.calls.map((c) => [c.command, c.args])).toEqual([['connector_revoke', { id: 'b-2' }]]);
  });

  it('shows a failed disconnect as a notice that can be closed', async () => {
    installFakeDesktop({
      connector_revoke: () => {
        throw 'poisoned lock: another task failed inside';
      },
    });
    const { user } = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, pageIn('connected', { browsers: [{ id: 'b-1', name: 'Chrome', created: 0 }] }));

    await user.click(screen.getByRole('button', { name: 'Disconnect' }));
    const notice = await screen.findByText('poisoned lock: another task failed inside');
    await user.click(notice.closest('[role="alert"]')!.querySelector('button')!);

    expect(screen.queryByText('poisoned lock: another task failed inside')).not.toBeInTheDocument();
  });
});

describe('connecting with a code', () => {
  it('sends the trimmed name, shows only the latest code, and copies it', async () => {
    const codes = ['FIRST-CODE-1111', 'SECOND-CODE-2222'];
    const desktop = installFakeDesktop({ connector_pair: () => codes.shift() });
    const { user } = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, pageIn('installed'));
    await openCodeSection(user);

    const name = screen.getByRole('textbox', { name: 'Browser name' });
    expect(name).toHaveValue('My browser');
    await user.clear(name);
    await user.type(name, '  Laptop Firefox  ');
    await user.click(screen.getByRole('button', { name: 'Create code' }));
    expect(await screen.findByRole('textbox', { name: 'Connection code' })).toHaveValue('FIRST-CODE-1111');
    await user.click(screen.getByRole('button', { name: 'Create code' }));

    await waitFor(() => expect(screen.getByRole('textbox', { name: 'Connection code' })).toHaveValue('SECOND-CODE-2222'));
    expect(screen.getAllByRole('textbox', { name: 'Connection code' })).toHaveLength(1);
    expect(screen.getByRole('textbox', { name: 'Connection code' })).toHaveAttribute('readonly');
    expect(screen.getByText('Shown once. Disconnect the browser if you do not use it.')).toBeInTheDocument();
    expect(desktop.calls.map((c) => c.args)).toEqual([{ name: 'Laptop Firefox' }, { name: 'Laptop Firefox' }]);

    await user.click(screen.getByRole('button', { name: 'Copy' }));
    expect(await screen.findByRole('button', { name: 'Copied' })).toBeInTheDocument();
    await expect(navigator.clipboard.readText()).resolves.toBe('SECOND-CODE-2222');
  });

  it('reads "Copy" again when the clipboard refuses', async () => {
    installFakeDesktop({ connector_pair: () => 'THE-CODE' });
    const { user } = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, pageIn('not_installed'));
    await openCodeSection(user);
    await user.click(screen.getByRole('button', { name: 'Create code' }));
    await screen.findByRole('textbox', { name: 'Connection code' });
    vi.spyOn(navigator.clipboard, 'writeText').mockRejectedValue(new Error('denied'));

    await user.click(screen.getByRole('button', { name: 'Copy' }));

    await waitFor(() => expect(navigator.clipboard.writeText).toHaveBeenCalled());
    expect(screen.getByRole('button', { name: 'Copy' })).toBeInTheDocument();
  });

  it('forgets the code once the extension connects, and when the dialog closes', async () => {
    installFakeDesktop({ connector_pair: () => 'THE-CODE' });
    const waiting = pageIn('installed');
    const view = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, waiting);
    await openCodeSection(view.user);
    await view.user.click(screen.getByRole('button', { name: 'Create code' }));
    await screen.findByRole('textbox', { name: 'Connection code' });

    view.rerender(pageIn('connected', { browsers: [{ id: 'b', name: 'My browser', created: 0 }] }));
    await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Connection code' })).not.toBeInTheDocument());

    view.rerender(waiting);
    await view.user.click(screen.getByRole('button', { name: 'Create code' }));
    await screen.findByRole('textbox', { name: 'Connection code' });
    view.rerender(waiting, <ExtensionDialog opened={false} onClose={() => {}} />);
    view.rerender(waiting, <ExtensionDialog opened onClose={() => {}} />);
    if (!screen.queryByRole('textbox', { name: 'Browser name' })) await openCodeSection(view.user);
    expect(screen.queryByRole('textbox', { name: 'Connection code' })).not.toBeInTheDocument();
  });

  it.each([
    ['a blank name', 'installed', '   '],
    ['the status still loading', 'loading', 'My browser'],
  ] as const)('cannot create a code with %s', async (_, phase, typed) => {
    installFakeDesktop();
    const { user } = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, pageIn(phase));
    await openCodeSection(user);
    const name = screen.getByRole('textbox', { name: 'Browser name' });
    await user.clear(name);
    if (typed) await user.type(name, typed);

    expect(screen.getByRole('button', { name: 'Create code' })).toBeDisabled();
  });

  it('shows a refused pairing as the error text', async () => {
    installFakeDesktop({
      connector_pair: () => {
        throw 'Too many browsers are connected. Disconnect one first.';
      },
    });
    const { user } = renderOnPage(<ExtensionDialog opened onClose={() => {}} />, pageIn('installed'));
    await openCodeSection(user);
    await user.click(screen.getByRole('button', { name: 'Create code' }));

    expect(await screen.findByText('Too many browsers are connected. Disconnect one first.')).toBeInTheDocument();
    expect(screen.queryByRole('textbox', { name: 'Connection code' })).not.toBeInTheDocument();
  });
});
