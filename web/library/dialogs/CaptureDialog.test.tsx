import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../tests/fake-desktop';
import { snapshot } from '../test-items';
import { CaptureDialog } from './CaptureDialog';
import { ExtensionEntry } from './ExtensionEntry';
import { fakePage, renderOnPage } from './test-page';

afterEach(uninstallFakeDesktop);

function watchCalls(desktop: ReturnType<typeof installFakeDesktop>) {
  return desktop.calls.filter((c) => c.command === 'vault_watch').map((c) => c.args);
}

describe('capture downloads', () => {
  it.each([
    ['Watch Downloads', 'downloads'],
    ['Choose folder', 'choose'],
  ])('"%s" watches with the box\'s value, reloads and closes', async (button, source) => {
    const desktop = installFakeDesktop({ vault_watch: () => null });
    const onClose = vi.fn();
    const { user, page } = renderOnPage(<CaptureDialog opened onClose={onClose} />);

    await user.click(screen.getByRole('checkbox', { name: 'Also import PDFs already in the folder' }));
    await user.click(screen.getByRole('button', { name: button }));

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(watchCalls(desktop)).toEqual([{ source, includeExisting: true }]);
    expect(page.reload).toHaveBeenCalled();
    expect(vi.mocked(page.setBusy).mock.calls).toEqual([[true], [false]]);
    expect(page.setError).toHaveBeenCalledWith('');
  });

  it('shows the watched folder with "Stop capturing", and the library folder', async () => {
    const desktop = installFakeDesktop({ vault_watch: () => null });
    const page = fakePage({ snapshot: snapshot({ watch_folder: '/home/tester/Downloads', root: '/home/tester/.local/share/vault' }) });
    const { user } = renderOnPage(<CaptureDialog opened onClose={() => {}} />, page);

    expect(screen.getByText('Watching: /home/tester/Downloads')).toBeInTheDocument();
    expect(screen.getByText('Your library: /home/tester/.local/share/vault')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Stop capturing' }));

    await waitFor(() => expect(watchCalls(desktop)).toEqual([{ source: 'off', includeExisting: false }]));
  });

  it('offers no stop while nothing is watched, and no library line before the first snapshot', () => {
    installFakeDesktop();
    renderOnPage(<CaptureDialog opened onClose={() => {}} />, fakePage({ snapshot: null }));
    expect(screen.queryByRole('button', { name: 'Stop capturing' })).not.toBeInTheDocument();
    expect(screen.queryByText(/^Your library:/)).not.toBeInTheDocument();
  });

  it.each([
    ['Watch Downloads', 'No such file or directory (os error 2)'],
    ['Choose folder', 'Choose an incoming folder outside the managed vault'],
  ])('a failure of "%s" shows in the open dialog, which stays open', async (button, message) => {
    installFakeDesktop({
      vault_watch: () => {
        throw message;
      },
    });
    const onClose = vi.fn();
    const { user, page } = renderOnPage(<CaptureDialog opened onClose={onClose} />);

    await user.click(screen.getByRole('button', { name: button }));

    const dialog = screen.getByRole('dialog', { name: 'Capture downloads' });
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(message);
    // Not behind the dialog, where nobody reads it.
    expect(page.setError).not.toHaveBeenCalledWith(message);
    expect(onClose).not.toHaveBeenCalled();
    expect(page.reload).not.toHaveBeenCalled();
    expect(vi.mocked(page.setBusy).mock.calls).toEqual([[true], [false]]);
  });

  it('keeps "Also import PDFs already in the folder" while the page is shown, not on the next visit', async () => {
    installFakeDesktop();
    const page = fakePage();
    const shown = (dialog: boolean) => (
      <>
        <ExtensionEntry />
        {dialog ? <CaptureDialog opened onClose={() => {}} /> : null}
      </>
    );
    const view = renderOnPage(shown(true), page);
    await view.user.click(screen.getByRole('checkbox', { name: 'Also import PDFs already in the folder' }));

    view.rerender(page, shown(false));
    view.rerender(page, shown(true));
    expect(screen.getByRole('checkbox', { name: 'Also import PDFs already in the folder' })).toBeChecked();

    view.unmount();
    renderOnPage(shown(true), page);
    expect(screen.getByRole('checkbox', { name: 'Also import PDFs already in the folder' })).not.toBeChecked();
  });
});
