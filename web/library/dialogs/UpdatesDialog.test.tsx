import { screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../tests/fake-desktop';
import { forgetProgramVersionForTests } from './program-version';
import { fakePage, renderOnPage } from './test-page';
import { UpdatesDialog } from './UpdatesDialog';
import { VersionLine } from './VersionLine';

afterEach(() => {
  uninstallFakeDesktop();
  forgetProgramVersionForTests();
});

const OFFER = { version: '0.2.0', notes: 'Faster imports.\nA new reader.' };

describe('updates dialog', () => {
  it('checks as it opens and says so when there is nothing newer', async () => {
    const desktop = installFakeDesktop({ 'plugin:app|version': () => '0.1.0', desktop_check_update: () => null });
    renderOnPage(<UpdatesDialog opened onClose={() => {}} />);

    expect(await screen.findByText('You have the latest version.')).toBeInTheDocument();
    expect(await screen.findByText('Version 0.1.0')).toBeInTheDocument();
    expect(screen.getByText('Updates install when you close Folvendrix. Your library is kept.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeEnabled();
    expect(desktop.commands().filter((c) => c === 'desktop_check_update')).toHaveLength(1);
  });

  it('offers a newer version with its notes; a failed install keeps the offer and shows the failure', async () => {
    const desktop = installFakeDesktop({
      desktop_check_update: () => OFFER,
      desktop_install_update: () => {
        throw 'A newer update was published. Check again.';
      },
    });
    const { user } = renderOnPage(<UpdatesDialog opened onClose={() => {}} />);

    expect(await screen.findByText('Version 0.2.0')).toBeInTheDocument();
    expect(screen.getByText(/Faster imports\.\s+A new reader\./)).toHaveStyle({ whiteSpace: 'pre-wrap' });
    await user.click(screen.getByRole('button', { name: 'Download and install' }));

    expect(await screen.findByText('A newer update was published. Check again.')).toBeInTheDocument();
    expect(screen.getByText('Version 0.2.0')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Download and install' })).toBeEnabled();
    expect(desktop.calls.find((c) => c.command === 'desktop_install_update')?.args).toEqual({ version: '0.2.0' });
  });

  it('clears the offer once installed', async () => {
    installFakeDesktop({ desktop_check_update: () => OFFER, desktop_install_update: () => null });
    const { user } = renderOnPage(<UpdatesDialog opened onClose={() => {}} />);

    await user.click(await screen.findByRole('button', { name: 'Download and install' }));

    expect(await screen.findByText('Installed. Restart Folvendrix to use it.')).toBeInTheDocument();
    expect(screen.queryByText('Version 0.2.0')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeInTheDocument();
  });

  it('shows a failed check as its message, and a new check clears it', async () => {
    let answer: () => unknown = () => {
      throw 'unknown command desktop_check_update';
    };
    installFakeDesktop({ desktop_check_update: () => answer() });
    const { user } = renderOnPage(<UpdatesDialog opened onClose={() => {}} />);
    expect(await screen.findByText('unknown command desktop_check_update')).toBeInTheDocument();

    answer = () => OFFER;
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));

    expect(await screen.findByRole('button', { name: 'Download and install' })).toBeInTheDocument();
    expect(screen.queryByText('unknown command desktop_check_update')).not.toBeInTheDocument();
  });

  it('cannot be closed while a check runs', async () => {
    let finish: (value: null) => void = () => {};
    installFakeDesktop({ desktop_check_update: () => new Promise((resolve) => (finish = resolve)) });
    const closed: string[] = [];
    const { user } = renderOnPage(<UpdatesDialog opened onClose={() => closed.push('closed')} />);
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Close' })).not.toBeInTheDocument());

    await user.keyboard('{Escape}');
    expect(closed).toEqual([]);
    finish(null);
    expect(await screen.findByText('You have the latest version.')).toBeInTheDocument();
  });
});

describe('version line', () => {
  it('shows the version before the link, which opens the dialog', async () => {
    installFakeDesktop({ 'plugin:app|version': () => '0.1.0' });
    const { user, page } = renderOnPage(<VersionLine />);

    expect(await screen.findByText(/^Version 0\.1\.0 ·/)).toHaveTextContent('Version 0.1.0 · Check for updates');
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(page.openDialog).toHaveBeenCalledWith({ kind: 'updates' });
  });

  it('leaves the version out when the frame cannot tell it', async () => {
    const desktop = installFakeDesktop({
      'plugin:app|version': () => {
        throw 'no version';
      },
    });
    renderOnPage(<VersionLine />);

    await waitFor(() => expect(desktop.commands()).toEqual(['plugin:app|version']));
    expect(screen.getByRole('button', { name: 'Check for updates' }).parentElement).toHaveTextContent(/^Check for updates$/);
  });

  it('is not shown outside the desktop', () => {
    renderOnPage(<VersionLine />, fakePage({ desktop: false }));
    expect(screen.queryByRole('button', { name: 'Check for updates' })).not.toBeInTheDocument();
  });
});
