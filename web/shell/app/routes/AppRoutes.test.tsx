import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { fakeService } from '../../../tests/fake-service';
import { renderApp, settle } from '../../../tests/render';

// The library route loads its page on demand; that first load is not what these cases time.
beforeAll(async () => {
  await import('../../../library/LibraryPage');
}, 60_000);

afterEach(() => {
  uninstallFakeDesktop();
  vi.unstubAllGlobals();
});

describe('start-up and the route frame', () => {
  it('waits for the identity provider, then renders and marks the document as started', async () => {
    const { client } = renderApp('/workspace', { held: true });

    expect(screen.getByRole('status', { name: 'Opening your workspace' })).toBeInTheDocument();
    client.release();

    expect(await screen.findByRole('heading', { level: 1, name: 'Workspace' })).toBeInTheDocument();
    await waitFor(() => expect(document.title).toBe('Workspace | Folvendrix'));
    expect(document.documentElement.dataset.folvendrixStarted).toBe('1');
  });

  it('"/" goes to the workspace in a browser', async () => {
    const { location } = renderApp('/');

    expect(await screen.findByRole('heading', { level: 1, name: 'Workspace' })).toBeInTheDocument();
    expect(location.current?.pathname).toBe('/workspace');
  });

  it('"/" inside the desktop goes to the library at once, without waiting for the identity provider', async () => {
    installFakeDesktop();
    const { location } = renderApp('/', { held: true });

    expect(await screen.findByRole('heading', { level: 1, name: 'Folvendrix Library' })).toBeInTheDocument();
    expect(location.current?.pathname).toBe('/library');
    expect(screen.queryByRole('status', { name: 'Opening your workspace' })).not.toBeInTheDocument();
  });

  it('"/" with a query inside the desktop waits like any other address', () => {
    installFakeDesktop();
    renderApp('/?code=abc&state=xyz', { held: true });

    expect(screen.getByRole('status', { name: 'Opening your workspace' })).toBeInTheDocument();
  });

  it.each(['/nothing-here', '/library/missing/deeper', '/get-papers'])('%s in a browser is the not-found page', async (path) => {
    const { user, location } = renderApp(path);

    expect(await screen.findByRole('heading', { name: '404' })).toBeInTheDocument();
    expect(screen.getByText("We couldn't find that page.")).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'Folvendrix' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Back to workspace' }));
    expect(location.current?.pathname).toBe('/workspace');
  });

  it('"/get-papers" exists inside the desktop, behind the sign-in, and names itself in the title', async () => {
    installFakeDesktop();
    document.title = 'Library | Folvendrix';
    renderApp('/get-papers');

    expect(await screen.findByRole('heading', { level: 1, name: 'Get papers' })).toBeInTheDocument();
    await waitFor(() => expect(document.title).toBe('Get papers | Folvendrix'));
  });

  it.each([
    ['/library', 'Folvendrix Library'],
    ['/vault', 'Folvendrix Library'],
    ['/contact', 'Get in touch'],
    ['/terms', 'Folvendrix Terms of Service'],
    ['/eula', 'Folvendrix Desktop End User License Agreement'],
    ['/payments', 'Choose your plan'],
    ['/payments/success', "You're all set"],
    ['/payments/cancel', 'Checkout canceled'],
  ])('public page %s opens signed out, without the signed-in layout', async (path, title) => {
    renderApp(path, { user: null });

    expect(await screen.findByRole('heading', { level: 1, name: title })).toBeInTheDocument();
    expect(document.querySelector('[data-signed-in-layout]')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Sign in' })).not.toBeInTheDocument();
  });

  it.each([
    ['/billing', 'Billing'],
    ['/account', 'Account'],
    ['/notifications', 'Notifications'],
    ['/admin/platform', 'Platform admin'],
    ['/organization/setup', 'Set up your organization'],
    ['/invite/inv-7', 'This invitation is no longer open'],
  ])('signed-in page %s sits in the signed-in layout with its own frame', async (path, title) => {
    // The platform console opens for staff only.
    if (path === '/admin/platform') fakeService({ 'GET user/credits': { role: 'admin', credits_remaining: 0, is_active: true } });
    renderApp(path);

    const heading = await screen.findByRole('heading', { level: 1, name: title });
    expect(heading.closest('main')).toHaveClass('protected-layout__main');
    expect(document.querySelector('[data-signed-in-layout]')).not.toBeNull();
    expect(screen.getByRole('link', { name: 'Folvendrix home' })).toHaveAttribute('href', '/workspace');
  });
});

describe('sign-in gate', () => {
  it('a signed-out visitor sees the sign-in screen, whose button signs in and returns to this path', async () => {
    const { client, user } = renderApp('/account', { user: null });

    expect(await screen.findByRole('heading', { name: 'Your research workspace' })).toBeInTheDocument();
    expect(screen.getByText('Sign in to access your reviews, screening and results.')).toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'My library' })).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Sign in' }));

    expect(client.loginWithRedirect).toHaveBeenCalledWith({ appState: { returnTo: '/account' } });
  });

  it('inside the desktop the sign-in screen leads back to the library without signing in', async () => {
    installFakeDesktop();
    const { client, user, location } = renderApp('/workspace', { user: null });

    await screen.findByRole('heading', { name: 'Your research workspace' });
    await user.click(screen.getByRole('link', { name: 'My library' }));

    expect(await screen.findByRole('heading', { level: 1, name: 'Folvendrix Library' })).toBeInTheDocument();
    expect(location.current?.pathname).toBe('/library');
    expect(client.loginWithRedirect).not.toHaveBeenCalled();
  });

  it('a redirect that cannot start ends the busy state and says so', async () => {
    const { client, user } = renderApp('/workspace', { user: null });
    client.loginWithRedirect.mockRejectedValueOnce(new Error('offline'));

    await user.click(await screen.findByRole('button', { name: 'Sign in' }));

    expect(await screen.findByRole('alert')).toHaveTextContent("Couldn't open sign-in. Check your connection and try again.");
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeEnabled();
  });

  it('a provider error at start shows the verification screen, whose sign-out forgets the pending marker', async () => {
    sessionStorage.setItem('folvendrix_pending_verification', '1');
    const { client, user } = renderApp('/workspace', { startError: { error: 'access_denied', error_description: 'verify' } });

    expect(await screen.findByRole('heading', { name: 'Verify your email to continue' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: "I've verified — sign in" }));
    expect(client.loginWithRedirect).toHaveBeenLastCalledWith({ appState: { returnTo: '/workspace' } });

    await user.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(sessionStorage.getItem('folvendrix_pending_verification')).toBeNull();
    expect(client.logout).toHaveBeenCalledWith({ logoutParams: { returnTo: window.location.origin } });
  });
});

describe('signed-in layout', () => {
  it('the menu drawer opens from its tab, marks the current entry and closes when an entry is chosen', async () => {
    const { user, location } = renderApp('/workspace?tab=discovery');
    const tab = await screen.findByRole('button', { name: 'Menu' });

    expect(tab).toHaveAttribute('aria-controls', 'app-menu-drawer');
    await user.click(tab);
    const nav = screen.getByRole('navigation', { name: 'Main' });
    expect(within(nav).getByRole('link', { name: 'Discovery' })).toHaveAttribute('aria-current', 'page');
    expect(within(nav).getByRole('link', { name: 'Projects' })).not.toHaveAttribute('aria-current');
    expect(within(nav).queryByRole('link', { name: 'My library' })).not.toBeInTheDocument();

    await user.click(within(nav).getByRole('link', { name: 'Account settings' }));
    expect(location.current?.pathname).toBe('/account');
    expect(tab).toHaveAttribute('aria-expanded', 'false');
  });

  it('"Sign Out" in the account menu clears what the page keeps and signs out to the origin', async () => {
    localStorage.setItem('folvendrix:extraction-draft:j1', '{}');
    const { client, user } = renderApp('/workspace');

    await user.click(await screen.findByRole('button', { name: 'Account menu' }));
    expect(await screen.findByText('ada@example.org')).toBeInTheDocument();
    await user.click(await screen.findByRole('menuitem', { name: 'Sign Out' }));

    expect(localStorage.getItem('folvendrix:extraction-draft:j1')).toBeNull();
    expect(client.logout).toHaveBeenCalledWith({ logoutParams: { returnTo: window.location.origin } });
  });

  it('inside the desktop the top bar links to the library', async () => {
    installFakeDesktop();
    renderApp('/workspace');

    expect(await screen.findByRole('link', { name: 'My library' })).toHaveAttribute('href', '/library');
    expect(document.querySelector('.protected-layout--desktop')).not.toBeNull();
  });
});

describe('route errors', () => {
  it('a page that fails to render shows the card; inside the desktop it offers the update check', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const desktop = installFakeDesktop({
      desktop_recover_update: () => {
        throw 'The update could not be installed or its signature was invalid. Your library has not been changed.';
      },
    });
    const placeholders = await import('../../account/contact/ContactPage');
    vi.spyOn(placeholders, 'default').mockImplementation(() => {
      throw new Error('render failed');
    });
    const { user } = renderApp('/contact');
    await settle();

    const card = await screen.findByRole('heading', { name: 'Something went wrong on our side' });
    expect(card).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reload the page' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));

    await waitFor(() => expect(screen.getByText('The update could not be installed or its signature was invalid. Your library has not been changed.')).toBeInTheDocument());
    expect(desktop.commands()).toEqual(['desktop_recover_update']);
    vi.restoreAllMocks();
  });
});
