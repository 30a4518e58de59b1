import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../../tests/fake-service';
import { renderSignedIn } from '../../../../tests/render-signed-in';
import { bus, type ToastRequest } from '../../../kit/events/event-dispatcher';
import type { BillingSummary } from './billing-view';
import BillingPage from './Billing';

afterEach(() => vi.unstubAllGlobals());

const SUMMARY: BillingSummary = {
  plan: 'Plus',
  cancel_at_period_end: false,
  current_period_end: '2026-04-01T12:00:00Z',
  can_change_tier: true,
  can_cancel: true,
  has_billing_portal: true,
  org: null,
  credits: { monthly_remaining: 0, monthly_limit: 0, purchased: 0, total_available: 0 },
};

function toasts(): ToastRequest[] {
  const seen: ToastRequest[] = [];
  bus().on('notification', (t) => seen.push(t));
  return seen;
}

function open(routes: Record<string, unknown>) {
  const service = fakeService({ 'GET billing/pricing': {}, 'GET user/credits': {}, ...routes });
  return { service, ...renderSignedIn(<BillingPage />, { path: '/billing' }) };
}

describe('Billing page', () => {
  it('a failed summary offers "Try again", which recovers', async () => {
    let fail = true;
    const { service, user } = open({ 'GET billing/summary': () => (fail ? reply(503, { detail: 'down' }) : SUMMARY) });
    expect(await screen.findByText("We couldn't load your billing details")).toBeInTheDocument();
    expect(screen.getByText(/nothing has been cancelled or charged/)).toBeInTheDocument();
    fail = false;
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Current plan')).toBeInTheDocument();
    expect(screen.queryByText("We couldn't load your billing details")).toBeNull();
    expect(service.calls('GET billing/summary')).toHaveLength(2);
  });

  it.each<[string, BillingSummary, string[], string[]]>([
    ['an active plan', SUMMARY, ['Change plan', 'Cancel subscription', 'Open billing settings', 'Buy more credits'], ['Choose a plan', 'Resume subscription']],
    ['no plan', { ...SUMMARY, plan: null, can_change_tier: false, can_cancel: false, has_billing_portal: false }, ['Choose a plan'], ['Change plan', 'Open billing settings']],
    ['cancelling', { ...SUMMARY, cancel_at_period_end: true, can_cancel: false, can_change_tier: false }, ['Resume subscription'], ['Cancel subscription']],
    [
      'covered by an organisation',
      { ...SUMMARY, org: { name: 'River Lab', covers_this_user: true } },
      ['Buy more credits'],
      ['Change plan', 'Cancel subscription', 'Choose a plan'],
    ],
  ])('%s shows the right buttons', async (_, summary, shown, hidden) => {
    open({ 'GET billing/summary': summary });
    await screen.findByText('Current plan');
    for (const name of shown) expect(screen.getByRole('button', { name })).toBeInTheDocument();
    for (const name of hidden) expect(screen.queryByRole('button', { name })).toBeNull();
  });

  it('a limit of 0 draws an empty bar and no purchased row', async () => {
    open({ 'GET billing/summary': SUMMARY });
    const bar = await screen.findByRole('progressbar', { name: 'Monthly allowance left' });
    expect(bar).toHaveAttribute('aria-valuenow', '0');
    expect(screen.queryByText('Purchased credits')).toBeNull();
  });

  it('"Cancel this change" posts, says so, asks the record to reload and loads the summary again', async () => {
    let pending: string | null = 'premium';
    const reloads = vi.fn();
    bus().on('credits_changed', reloads);
    const seen = toasts();
    const { service, user } = open({
      'GET billing/summary': () => ({ ...SUMMARY, pending_plan_key: pending }),
      'POST billing/cancel-pending-tier-change': () => {
        pending = null;
        return {};
      },
    });
    const notice = (await screen.findByText('Plan change scheduled')).closest('[role="alert"]') as HTMLElement;
    expect(within(notice).getByText(/at the end of this period/)).toBeInTheDocument();
    await user.click(within(notice).getByRole('button', { name: 'Cancel this change' }));
    await waitFor(() => expect(screen.queryByText('Plan change scheduled')).toBeNull());
    expect(service.calls('POST billing/cancel-pending-tier-change')[0]!.body).toEqual({});
    expect(service.calls('GET billing/summary')).toHaveLength(2);
    expect(seen).toContainEqual({ type: 'success', title: 'Scheduled change cancelled', message: '' });
    expect(reloads).toHaveBeenCalled();
    bus().off('credits_changed', reloads);
  });

  it('cancelling asks first and posts cancel: true only when confirmed', async () => {
    const { service, user } = open({ 'GET billing/summary': { ...SUMMARY, pending_plan_key: 'premium' }, 'POST billing/cancel': {} });
    await user.click(await screen.findByRole('button', { name: 'Cancel subscription' }));
    const dialog = await screen.findByRole('dialog', { name: 'Cancel your subscription?' });
    expect(within(dialog).getByText(/until April 1, 2026, .*free tier\. Your scheduled plan change will also be cancelled\./)).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Keep my plan' }));
    expect(service.calls('POST billing/cancel')).toHaveLength(0);

    await user.click(screen.getByRole('button', { name: 'Cancel subscription' }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Cancel your subscription?' })).getByRole('button', { name: 'Cancel subscription' }));
    await waitFor(() => expect(service.calls('POST billing/cancel')).toHaveLength(1));
    expect(service.calls('POST billing/cancel')[0]!.body).toEqual({ cancel: true });
  });

  it('"Resume subscription" posts cancel: false', async () => {
    const { service, user } = open({ 'GET billing/summary': { ...SUMMARY, cancel_at_period_end: true }, 'POST billing/cancel': {} });
    await user.click(await screen.findByRole('button', { name: 'Resume subscription' }));
    await waitFor(() => expect(service.calls('POST billing/cancel')[0]?.body).toEqual({ cancel: false }));
  });

  it.each([
    ['https://evil.example/p', 'Please try again in a moment.'],
    ['http://billing.stripe.com/p/session/x', 'Please try again in a moment.'],
    ['javascript:alert(1)', 'Please try again in a moment.'],
  ])('a portal address %s opens nothing and says "Something went wrong"', async (url, message) => {
    const seen = toasts();
    const { service, user } = open({ 'GET billing/summary': SUMMARY, 'POST billing/portal': { url } });
    await user.click(await screen.findByRole('button', { name: 'Open billing settings' }));
    await waitFor(() => expect(seen).toContainEqual({ type: 'error', title: 'Something went wrong', message }));
    expect(service.calls('POST billing/portal')[0]!.query.get('scope')).toBe('user');
    expect(seen.find((t) => t.title === 'Opening billing settings')).toBeUndefined();
    // No reload after a failed action.
    expect(service.calls('GET billing/summary')).toHaveLength(1);
  });

  it('a refused action shows the service message', async () => {
    const seen = toasts();
    const { user } = open({ 'GET billing/summary': SUMMARY, 'POST billing/portal': reply(409, { detail: 'No billing account yet.' }) });
    await user.click(await screen.findByRole('button', { name: 'Open billing settings' }));
    await waitFor(() => expect(seen).toContainEqual({ type: 'error', title: 'Something went wrong', message: 'No billing account yet.' }));
  });
});

describe('a double click sends one request', () => {
  const pressDialog = (name: string) => async () => within(await screen.findByRole('dialog')).findByRole('button', { name });
  it.each([
    [
      'Cancel subscription, confirmed',
      SUMMARY,
      'POST billing/cancel',
      async (user: ReturnType<typeof renderSignedIn>['user']) => {
        await user.click(await screen.findByRole('button', { name: 'Cancel subscription' }));
        return pressDialog('Cancel subscription')();
      },
    ],
    ['Resume subscription', { ...SUMMARY, cancel_at_period_end: true }, 'POST billing/cancel', async () => screen.findByRole('button', { name: 'Resume subscription' })],
    [
      'Cancel this change',
      { ...SUMMARY, pending_plan_key: 'premium' },
      'POST billing/cancel-pending-tier-change',
      async () => screen.findByRole('button', { name: 'Cancel this change' }),
    ],
    ['Open billing settings', SUMMARY, 'POST billing/portal', async () => screen.findByRole('button', { name: 'Open billing settings' })],
  ] as const)(
    '%s',
    async (_, summary, request, press) => {
      const held: Array<() => void> = [];
      const service = fakeService({
        'GET billing/pricing': {},
        'GET user/credits': {},
        'GET billing/summary': summary,
        [request]: () => new Promise<unknown>((resolve) => held.push(() => resolve(reply(500, { detail: 'held' })))),
      });
      const { user } = renderSignedIn(<BillingPage />, { path: '/billing', transitions: true });
      const button = await press(user);
      await user.dblClick(button);
      await waitFor(() => expect(service.calls(request).length).toBeGreaterThan(0));
      for (const release of held) release();
      await waitFor(() => expect(held.length).toBeGreaterThan(0));
      expect(service.calls(request)).toHaveLength(1);
      // The dialog's transitions run here; room for a loaded machine.
    },
    30_000,
  );
});
