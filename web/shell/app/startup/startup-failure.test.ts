import { fireEvent, screen, waitFor } from '@testing-library/dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { showStartupFailure } from './startup-failure';

beforeEach(() => {
  document.body.innerHTML = '<div id="root"><p>old</p></div>';
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  uninstallFakeDesktop();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('start-up failure page', () => {
  it('replaces the root with the page, shows the message as text and logs the error', () => {
    const error = new Error('Missing <img src=x onerror="window.__pwned=1">');

    showStartupFailure(error);

    expect(screen.getByRole('alert')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Something went wrong on our side' })).toBeInTheDocument();
    expect(screen.queryByText('old')).not.toBeInTheDocument();
    expect(screen.getByText('Missing <img src=x onerror="window.__pwned=1">').tagName).toBe('PRE');
    expect(document.querySelector('img')).toBeNull();
    expect(screen.getByText('Technical details')).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith('[Folvendrix startup]', error);
  });

  it("takes the first frame's outline away, so nothing of it shows around the page", () => {
    document.body.insertAdjacentHTML('afterbegin', '<div id="first-screen" aria-hidden="true"></div>');
    document.documentElement.setAttribute('data-first-screen', 'dark');

    showStartupFailure(new Error('x'));

    expect(document.getElementById('first-screen')).toBeNull();
    expect(document.documentElement).not.toHaveAttribute('data-first-screen');
  });

  it('shows a thrown string unchanged and the message alone, not the stack', () => {
    showStartupFailure('chunk gone');
    expect(document.querySelector('pre')?.textContent).toBe('chunk gone');

    const error = new Error('Failed to fetch dynamically imported module');
    showStartupFailure(error);
    expect(document.querySelector('pre')?.textContent).toBe('Failed to fetch dynamically imported module');
  });

  it('outside the desktop offers only "Try again"', () => {
    showStartupFailure(new Error('x'));

    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Try again']);
  });

  it('does nothing more when there is no root element', () => {
    document.body.innerHTML = '';

    expect(() => showStartupFailure(new Error('x'))).not.toThrow();
    expect(document.body.children).toHaveLength(0);
  });

  it.each([
    ['resolves', () => null, "You already have the current release. We're working on a fix; please check again a little later."],
    [
      'rejects with a message',
      () => {
        throw 'Could not reach the update server. Check your connection and try again.';
      },
      'Could not reach the update server. Check your connection and try again.',
    ],
  ])('in the desktop "Check for updates" calls desktop_recover_update; when it %s the status says so', async (_n, handler, text) => {
    let finish: () => void = () => {};
    const desktop = installFakeDesktop({
      desktop_recover_update: async () => {
        await new Promise<void>((resolve) => (finish = resolve));
        return handler();
      },
    });
    showStartupFailure(new Error('x'));
    const check = screen.getByRole('button', { name: 'Check for updates' });

    fireEvent.click(check);

    expect(check).toBeDisabled();
    expect(check.style.opacity).toBe('0.6');
    await waitFor(() => expect(desktop.commands()).toEqual(['desktop_recover_update']));
    expect(screen.getByText('Checking for updates. If one is found, Folvendrix installs it and restarts…')).toBeInTheDocument();
    finish();
    await waitFor(() => expect(screen.getByText(text)).toBeInTheDocument());
    expect(check).toBeEnabled();
    expect(check.style.opacity).toBe('1');
  });

  it('a rejection that is not a string (a garbled reply) shows the general text', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('<html>', { status: 200, headers: { 'Content-Type': 'application/json' } })),
    );
    window.__FOLVENDRIX_BRIDGE__ = { ipcBase: 'http://desktop-bridge.test/', eventName: 'folvendrix:event' };
    showStartupFailure(new Error('x'));

    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));

    await waitFor(() => expect(screen.getByText('Could not check for updates. Please try again.')).toBeInTheDocument());
  });
});
