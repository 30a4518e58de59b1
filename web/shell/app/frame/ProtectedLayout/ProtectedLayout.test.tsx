import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeAuthClient } from '../../../../tests/fake-auth-client';
import { fakeService, reply } from '../../../../tests/fake-service';
import { renderApp, settle } from '../../../../tests/render';
import { getUserCredits } from '../../../kit/session/account-calls';
import type { UserCredits } from '../../../kit/session/credits-context';

afterEach(() => vi.unstubAllGlobals());

const NAMED: UserCredits = { first_name: 'Ada', last_name: 'Lovelace', role: 'student', monthly_limit: 500, credits_remaining: 200, purchased_credits: 0 };

function serve(account: UserCredits) {
  return fakeService({ 'GET user/credits': account, 'GET user/security': { mfa_enrolled: false }, 'GET billing/pricing': {} });
}

describe('top-bar credits meter', () => {
  it.each<[string, UserCredits, string[], string]>([
    ['a Plus user', NAMED, ['Buy credits', 'Upgrade'], '300 of 500 credits used'],
    ['a Premium user', { ...NAMED, role: 'premium' }, ['Buy credits'], '300 of 500 credits used'],
    ['an organisation member', { ...NAMED, role: 'free', org_role: 'researcher' }, [], '300 of 500 credits used'],
    ['an unlimited user', { ...NAMED, role: 'unlimited' }, ['Buy credits'], 'Unlimited plan'],
  ])('the meter and its buttons for %s', async (_, account, buttons, text) => {
    serve(account);
    renderApp('/workspace');
    const meter = await screen.findByRole('meter', { name: 'Credits used' });
    await waitFor(() => expect(meter).toHaveAttribute('aria-valuetext', text));
    const bar = within(document.querySelector('[data-credits-meter]') as HTMLElement);
    expect(bar.queryAllByRole('button').map((b) => b.textContent)).toEqual(buttons);
  });

  it('"Buy credits" opens the pack dialog', async () => {
    serve(NAMED);
    const { user } = renderApp('/workspace');
    await user.click(await screen.findByRole('button', { name: 'Buy credits' }));
    expect(await screen.findByRole('dialog', { name: 'Buy more credits' })).toBeInTheDocument();
  });

  it('the account menu follows the record', async () => {
    serve({ ...NAMED, organization_name: 'River Lab' });
    const { user } = renderApp('/workspace');
    await screen.findByRole('button', { name: 'Buy credits' });
    expect(screen.getByRole('button', { name: 'Account menu' })).toHaveTextContent('AL');
    await user.click(screen.getByRole('button', { name: 'Account menu' }));
    expect(await screen.findByText('Ada Lovelace')).toBeInTheDocument();
    expect(screen.getByText('Plus')).toBeInTheDocument();
    expect(screen.getByText('Org: River Lab')).toBeInTheDocument();
  });

  it("without the record the avatar takes the sign-in's names, not the e-mail address", async () => {
    fakeService({ 'GET user/credits': reply(500, { detail: 'down' }), 'GET user/security': { mfa_enrolled: false } });
    renderApp('/workspace', { client: fakeAuthClient({ user: { sub: 'auth0|t', email: 'tester@example.edu', given_name: 'Tess', family_name: 'Tester' } }) });
    const menu = await screen.findByRole('button', { name: 'Account menu' });
    await waitFor(() => expect(menu).toHaveTextContent('TT'));
  });
});

describe('welcome dialog', () => {
  const client = () => fakeAuthClient({ user: { sub: 'auth0|new', email: 'new@example.org' } });

  it('asks a user without a first name, once per tab when skipped', async () => {
    serve({ ...NAMED, first_name: '' });
    const first = renderApp('/workspace', { client: client() });
    const dialog = await screen.findByRole('dialog', { name: 'Welcome to Folvendrix' });
    expect(within(dialog).getByText(/Protect your account:/)).toBeInTheDocument();
    await first.user.click(within(dialog).getByRole('button', { name: 'Skip for now' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Welcome to Folvendrix' })).toBeNull());
    expect(sessionStorage.getItem('folvendrix.welcome-skipped:auth0|new')).toBe('1');
    first.unmount();

    // The same tab: the skip holds.
    renderApp('/workspace', { client: client() });
    await screen.findByRole('meter', { name: 'Credits used' });
    await settle();
    expect(screen.queryByRole('dialog', { name: 'Welcome to Folvendrix' })).toBeNull();
  });

  it('a new tab (fresh session storage) asks again; saving a name closes it', async () => {
    const service = serve({ ...NAMED, first_name: null, org_role: 'researcher' });
    service.answer('PATCH user/profile', {});
    const { user } = renderApp('/workspace', { client: client() });
    const dialog = await screen.findByRole('dialog', { name: 'Welcome to Folvendrix' });
    expect(within(dialog).getByText(/Your organization requires two-factor sign-in/)).toBeInTheDocument();
    const save = within(dialog).getByRole('button', { name: 'Continue' });
    expect(save).toBeDisabled();
    await user.type(within(dialog).getByLabelText(/First name/), 'Grace');
    await user.click(save);
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Welcome to Folvendrix' })).toBeNull());
    expect(service.calls('PATCH user/profile')[0]!.body).toMatchObject({ first_name: 'Grace' });
  });

  it('the two-factor link asks for the multi-factor policy and returns here; enrolled users see none', async () => {
    serve({ ...NAMED, first_name: '' });
    const first = renderApp('/workspace?tab=discovery', { client: client() });
    const dialog = await screen.findByRole('dialog', { name: 'Welcome to Folvendrix' });
    await first.user.click(within(dialog).getByRole('button', { name: 'add two-factor sign-in' }));
    expect(first.client.loginWithRedirect).toHaveBeenCalledWith({
      authorizationParams: { acr_values: 'http://schemas.openid.net/pape/policies/2007/06/multi-factor' },
      appState: { returnTo: '/workspace?tab=discovery' },
    });
    first.unmount();

    const service = serve({ ...NAMED, first_name: '' });
    service.answer('GET user/security', { mfa_enrolled: true });
    renderApp('/workspace', { client: client() });
    const again = await screen.findByRole('dialog', { name: 'Welcome to Folvendrix' });
    await waitFor(() => expect(service.calls('GET user/security')).toHaveLength(1));
    await settle();
    expect(within(again).queryByText(/two-factor/)).toBeNull();
  });

  it('is not shown to a named user', async () => {
    serve(NAMED);
    renderApp('/workspace');
    await screen.findByRole('button', { name: 'Buy credits' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('deactivated banner', () => {
  it('shows after a reply marked account_deactivated, with a way to get in touch', async () => {
    const service = serve(NAMED);
    renderApp('/workspace');
    await screen.findByRole('button', { name: 'Buy credits' });
    expect(screen.queryByText('Account deactivated')).toBeNull();
    service.answer('GET user/credits', reply(403, { detail: 'This account has been deactivated.' }, { 'X-Error-Code': 'account_deactivated' }));
    await getUserCredits('token-1').catch(() => {});
    const banner = await screen.findByText('Account deactivated');
    const link = within(banner.closest('[data-deactivated-banner]') as HTMLElement).getByRole('link', { name: 'contact us' });
    expect(link).toHaveAttribute('href', '/contact');
  });
});

describe('skip link', () => {
  it('is the first Tab stop, before the top bar, and takes the keyboard into the page past it', async () => {
    serve(NAMED);
    const { user } = renderApp('/workspace');
    await screen.findByRole('button', { name: 'Buy credits' });
    await user.tab();
    const skip = screen.getByRole('link', { name: 'Skip to main content' });
    expect(skip).toHaveFocus();
    await user.tab();
    expect(screen.getByRole('link', { name: 'Folvendrix home' })).toHaveFocus();
    await user.tab({ shift: true });
    await user.keyboard('{Enter}');
    const main = screen.getByRole('main');
    expect(main).toHaveFocus();
    expect(window.location.hash).toBe('');
    await user.tab();
    expect(main).toContainElement(document.activeElement as HTMLElement);
    // Once left, the page's area is no Tab stop of its own.
    expect(main).not.toHaveAttribute('tabindex');
  });
});
