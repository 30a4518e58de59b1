import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../../tests/fake-service';
import { renderSignedIn } from '../../../../tests/render-signed-in';
import type { UserCredits } from '../../../kit/session/credits-context';
import { bus, type ToastRequest } from '../../../kit/events/event-dispatcher';
import { MFA_ACR_VALUE } from '../security';
import { planText, twoFactorView } from './account-view';
import AccountPage from './Account';

afterEach(() => vi.unstubAllGlobals());

const RECORD: UserCredits = {
  first_name: 'Ada',
  last_name: 'Lovelace',
  institution: 'River Lab',
  role: 'student',
  credits_remaining: 320,
  monthly_limit: 500,
  purchased_credits: 0,
  notify_shared_rerun: false,
};

function open(account: UserCredits, routes: Record<string, unknown> = {}) {
  const service = fakeService({ 'GET user/credits': account, 'GET user/security': { mfa_enrolled: false }, ...routes });
  return { service, ...renderSignedIn(<AccountPage />, { path: '/account' }) };
}

describe('account texts', () => {
  it.each<[string, UserCredits, ReturnType<typeof planText>]>([
    ['monthly only', RECORD, { member: null, credits: '320 of 500 monthly credits left', balance: 'Monthly 320' }],
    [
      'with purchased credits and an organisation',
      { ...RECORD, purchased_credits: 1200, organization_name: 'River Lab', purchased_credits_expire_at: '2027-02-10T12:00:00Z' },
      { member: 'Member of River Lab', credits: '320 of 500 monthly credits left, plus 1,200 purchased', balance: 'Monthly 320 · Purchased 1,200, expires 2/10/2027' },
    ],
    [
      'purchased without expiry',
      { ...RECORD, purchased_credits: 5 },
      { member: null, credits: '320 of 500 monthly credits left, plus 5 purchased', balance: 'Monthly 320 · Purchased 5' },
    ],
  ])('plan: %s', (_, credits, expected) => {
    expect(planText(credits, 'en-US')).toEqual(expected);
  });

  it.each<[string, boolean, { mfa_enrolled: boolean | null } | null, boolean, string | null, RegExp, boolean]>([
    ['loading', true, null, false, null, /^Checking your sign-in settings…$/, false],
    ['enrolled', false, { mfa_enrolled: true }, true, 'Enabled', /^Set up on this account\./, false],
    ['no answer from the service', false, { mfa_enrolled: null }, false, null, /^We could not check your two-factor status just now/, true],
    ['an organisation member, not enrolled', false, { mfa_enrolled: false }, true, 'Required', /^Accounts in an organization use a second step/, true],
    ['a failed request', false, null, false, null, /^Optional, and recommended/, true],
  ])('two-factor: %s', (_, loading, status, orgRole, badge, text, offer) => {
    const view = twoFactorView(loading, status, orgRole);
    expect(view.badge).toBe(badge);
    expect(view.text).toMatch(text);
    expect(view.offerSetUp).toBe(offer);
  });
});

describe('Account page', () => {
  it('shows the profile, plan and header from the record', async () => {
    open({ ...RECORD, organization_name: 'River Lab' });
    expect(await screen.findByRole('heading', { level: 1, name: 'Account' })).toBeInTheDocument();
    expect(screen.getByText('ada@example.org')).toBeInTheDocument();
    expect(await screen.findByLabelText(/First name/)).toHaveValue('Ada');
    const plan = screen.getByRole('region', { name: 'Plan' });
    expect(within(plan).getByText('student')).toBeInTheDocument();
    expect(within(plan).getByText('Member of River Lab')).toBeInTheDocument();
    expect(within(plan).getByRole('button', { name: 'Billing' })).toBeInTheDocument();
  });

  it('an organisation administrator manages the organisation instead', async () => {
    const { user, location } = open({ ...RECORD, org_role: 'org-admin' });
    const plan = await screen.findByRole('region', { name: 'Plan' });
    await user.click(await within(plan).findByRole('button', { name: 'Manage organization' }));
    expect(location.current?.pathname).toBe('/admin');
  });

  it('a record without the e-mail preference shows it on', async () => {
    const { notify_shared_rerun: _, ...record } = RECORD;
    open(record);
    const toggle = await screen.findByRole('switch', { name: 'Email me when an editor reruns a shared review' });
    await waitFor(() => expect(toggle).toBeEnabled());
    expect(toggle).toBeChecked();
  });

  it('a failed e-mail preference drops back and says so under "Account"', async () => {
    const seen: ToastRequest[] = [];
    bus().on('notification', (t) => seen.push(t));
    const { service, user } = open(RECORD, { 'PATCH user/preferences': reply(500, { detail: 'Preferences are read-only right now.' }) });
    const toggle = await screen.findByRole('switch', { name: 'Email me when an editor reruns a shared review' });
    await waitFor(() => expect(toggle).toBeEnabled());
    expect(toggle).not.toBeChecked();
    await user.click(toggle);
    await waitFor(() => expect(seen).toContainEqual({ type: 'error', title: 'Account', message: 'Preferences are read-only right now.' }));
    expect(toggle).not.toBeChecked();
    expect(service.calls('PATCH user/preferences')[0]!.body).toEqual({ notify_shared_rerun: true });
  });

  it('a saved e-mail preference shows the answer and reloads the record', async () => {
    const { service, user } = open(RECORD, { 'PATCH user/preferences': { notify_shared_rerun: true } });
    const toggle = await screen.findByRole('switch', { name: 'Email me when an editor reruns a shared review' });
    await waitFor(() => expect(toggle).toBeEnabled());
    await user.click(toggle);
    await waitFor(() => expect(service.calls('GET user/credits')).toHaveLength(2));
    expect(toggle).toBeChecked();
  });

  it('two-factor set-up asks the provider for the multi-factor policy and comes back here', async () => {
    const { user, client } = open(RECORD, { 'GET user/security': { mfa_enrolled: null } });
    expect(await screen.findByText('We could not check your two-factor status just now. Try again in a moment.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Set up two-factor sign-in' }));
    expect(client.loginWithRedirect).toHaveBeenCalledWith({ authorizationParams: { acr_values: MFA_ACR_VALUE }, appState: { returnTo: '/account' } });
  });

  it('a failed record says so at the top, claims no setting, and "Try again" brings the page', async () => {
    const { service, user } = open(RECORD, { 'GET user/credits': reply(503, { detail: 'Service unavailable' }) });
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent("We couldn't load your account");
    expect(notice).not.toHaveTextContent('Service unavailable');
    expect(screen.queryByRole('switch')).toBeNull();
    for (const card of ['Profile', 'Notifications', 'Plan'])
      expect(within(screen.getByRole('region', { name: card })).getByText('Shown once your account has loaded.')).toBeInTheDocument();

    service.answer('GET user/credits', RECORD);
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByLabelText(/First name/)).toHaveValue('Ada');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('switch', { name: 'Email me when an editor reruns a shared review' })).not.toBeChecked();
  });

  it('credit history pages come 50 at a time with the cursor', async () => {
    const { service, user } = open(RECORD, {
      'GET user/credits/history': (request: { query: URLSearchParams }) =>
        request.query.get('cursor')
          ? { transactions: [], next_cursor: null }
          : {
              transactions: [{ id: 't1', created_at: '2026-03-05T12:00:00Z', kind: 'debit', amount: -3, balance_monthly_after: 1, balance_purchased_after: 0 }],
              next_cursor: 'a b/c',
            },
    });
    await user.click(await screen.findByRole('button', { name: 'Movements' }));
    await user.click(await screen.findByRole('button', { name: 'Load more' }));
    await waitFor(() => expect(service.calls('GET user/credits/history')).toHaveLength(2));
    const [first, second] = service.calls('GET user/credits/history');
    expect(first!.query.get('limit')).toBe('50');
    expect(second!.query.get('cursor')).toBe('a b/c');
  });
});
