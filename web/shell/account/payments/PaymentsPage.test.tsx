import { MantineProvider } from '@mantine/core';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../kit/api/client';
import { CreditsContext, type UserCredits } from '../../kit/session/credits-context';
import { bus, type ToastRequest } from '../../kit/events/event-dispatcher';
import { fakeService } from '../../../tests/fake-service';
import { LOAD_FAULTS, RAW_SERVICE_TEXT } from '../../../tests/load-faults';

const api = vi.hoisted(() => ({
  checkoutPlan: vi.fn(),
  changePlan: vi.fn(),
  cancelPendingPlanChange: vi.fn(),
  getSeats: vi.fn(),
  organisationCheckout: vi.fn(),
  previewSeatChange: vi.fn(),
  changeOrganisationSeats: vi.fn(),
  setOrganisationCancelAtPeriodEnd: vi.fn(),
}));
vi.mock('../billing/billing-calls', async (original) => ({ ...(await original<object>()), ...api }));
vi.mock('../org/org-calls', async (original) => ({ ...(await original<object>()), ...api }));
const session = vi.hoisted(() => ({ isAuthenticated: true, signIn: vi.fn() }));
vi.mock('../../kit/session/SessionProvider', () => ({
  useSession: () => ({ isAuthenticated: session.isAuthenticated, isLoading: false, signIn: session.signIn, getAccessToken: async () => 'token' }),
}));
const redirect = vi.hoisted(() => ({ stripeRedirect: vi.fn() }));
vi.mock('../../kit/desktop/stripe-redirect', () => redirect);

const { default: PaymentsPage } = await import('./PaymentsPage');
const actual = await vi.importActual<typeof import('../org/org-calls')>('../org/org-calls');

let toasts: ToastRequest[] = [];
const onToast = (t: ToastRequest) => toasts.push(t);
beforeEach(() => {
  toasts = [];
  session.isAuthenticated = true;
  bus().on('notification', onToast);
});
afterEach(() => {
  bus().off('notification', onToast);
  vi.clearAllMocks();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function renderPage(credits: UserCredits | null, refresh = vi.fn()) {
  const user = userEvent.setup({ advanceTimers: (ms) => (vi.isFakeTimers() ? vi.advanceTimersByTime(ms) : undefined) });
  render(
    <MantineProvider env="test">
      <MemoryRouter initialEntries={['/payments']}>
        <CreditsContext.Provider value={{ credits, loading: false, refreshCredits: refresh }}>
          <PaymentsPage />
        </CreditsContext.Provider>
      </MemoryRouter>
    </MantineProvider>,
  );
  return user;
}

const card = (key: string) => document.querySelector<HTMLElement>(`[data-plan="${key}"]`)!;
const button = (key: string) => within(card(key)).getByRole('button');
const plus: UserCredits = { role: 'student', subscription_plan: 'student', subscription_status: 'active' };

describe('the plan list', () => {
  it('a Plus subscriber sees the current plan and switches to the others', () => {
    renderPage(plus);
    expect(button('student')).toHaveTextContent('Current plan');
    expect(button('student')).toBeDisabled();
    expect(within(card('student')).getByText('Current plan', { selector: '.mantine-Badge-label' })).toBeInTheDocument();
    expect(button('premium')).toHaveTextContent('Switch to Premium');
    expect(button('free')).toHaveTextContent('Switch to Free');
    expect(button('enterprise')).toHaveTextContent('Contact sales');
  });

  it('a canceled subscriber is offered checkout again', () => {
    renderPage({ ...plus, subscription_status: 'canceled' });
    expect(button('student')).toHaveTextContent('Choose Plus');
  });

  it('a pending change shows its start and cancels instead of choosing', async () => {
    api.cancelPendingPlanChange.mockResolvedValue({});
    const user = renderPage({ ...plus, pending_plan_key: 'premium', pending_plan_effective_at: '2026-08-01T12:00:00Z' });
    expect(within(card('premium')).getByText(/^Starts August 1, 2026$/)).toBeInTheDocument();
    await user.click(button('premium'));
    await waitFor(() => expect(toasts).toContainEqual({ type: 'success', title: 'Change cancelled', message: "You'll stay on your current plan." }));
    expect(api.changePlan).not.toHaveBeenCalled();
  });

  it('signed out, a plan starts sign-up and returns here', async () => {
    session.isAuthenticated = false;
    const user = renderPage(null);
    expect(screen.getByText("You'll create an account (or sign in) after picking a plan.")).toBeInTheDocument();
    await user.click(button('student'));
    expect(session.signIn).toHaveBeenCalledWith({ returnTo: '/payments', authorizationParams: { screen_hint: 'signup' } });
  });

  it.each([
    ['Plus to Premium', plus, 'premium', 'Upgrade your plan?', 'Upgrade now', { pending: false, subscription_plan: 'premium' }, 'Plan updated'],
    [
      'Premium to Plus',
      { ...plus, subscription_plan: 'premium' },
      'student',
      'Schedule a downgrade?',
      'Schedule change',
      { pending: true, effective_at: '2026-08-01T12:00:00Z' },
      'Change scheduled',
    ],
    ['Plus to Free', plus, 'free', 'Schedule a downgrade?', 'Schedule change', { pending: true, effective_at: '2026-08-01T12:00:00Z' }, 'Change scheduled'],
  ])('%s asks first, then says what the service did', async (_name, credits, target, title, confirm, reply, notice) => {
    api.changePlan.mockResolvedValue(reply);
    const refresh = vi.fn();
    const user = renderPage(credits, refresh);
    await user.click(button(target));
    const dialog = await screen.findByRole('dialog', { name: title });
    if (title === 'Upgrade your plan?') expect(dialog).not.toHaveTextContent('Nothing is charged now');
    await user.click(within(dialog).getByRole('button', { name: confirm }));

    await waitFor(() => expect(toasts.map((t) => t.title)).toContain(notice));
    expect(api.changePlan).toHaveBeenCalledWith('token', target);
    expect(refresh).toHaveBeenCalled();
    if (notice === 'Change scheduled') expect(within(card(target)).getByText(/^Starts /)).toBeInTheDocument();
    else expect(button(target)).toHaveTextContent('Current plan');
  });

  it('checkout hands the URL to the payment redirect and the card stays busy', async () => {
    api.checkoutPlan.mockResolvedValue({ url: 'https://checkout.stripe.com/c/pay/cs_1' });
    const user = renderPage({ role: 'free' });
    await user.click(button('student'));
    await waitFor(() => expect(redirect.stripeRedirect).toHaveBeenCalledWith('https://checkout.stripe.com/c/pay/cs_1'));
    expect(button('student')).toHaveAttribute('data-loading', 'true');
  });

  it.each([
    [
      'a refused address',
      () => {
        redirect.stripeRedirect.mockImplementation(() => {
          throw new Error('Redirect blocked');
        });
        return { url: 'https://evil.example/pay' };
      },
      'Could not start checkout. Please try again.',
    ],
    [
      'a service error',
      () => {
        throw new ApiError(402, 'Your card was declined.');
      },
      'Your card was declined.',
    ],
  ])('a failed checkout (%s) says why and frees the card', async (_name, reply, message) => {
    api.checkoutPlan.mockImplementation(async () => reply());
    const user = renderPage({ role: 'free' });
    await user.click(button('student'));
    await waitFor(() => expect(toasts).toContainEqual({ type: 'error', title: 'Checkout failed', message }));
    expect(button('student')).not.toHaveAttribute('data-loading');
  });

  it('a checkout held 45 seconds times out with its own message', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    api.checkoutPlan.mockReturnValue(new Promise(() => {}));
    const user = renderPage({ role: 'free' });
    await user.click(button('premium'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(45_000);
    });
    expect(toasts).toContainEqual({ type: 'error', title: 'Checkout failed', message: 'Checkout is taking longer than expected. Please try again in a moment.' });
  });
});

describe('who has nothing to buy', () => {
  it.each([
    [{ role: 'admin' }, 'You have full access'],
    [{ org_role: 'researcher', organization_name: 'Acme Lab' }, "You're all set"],
  ])('%j', (credits, heading) => {
    renderPage(credits);
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Go to your workspace' })).toHaveAttribute('href', '/workspace');
  });
});

describe('the organisation configurator', () => {
  const admin: UserCredits = { org_role: 'org-admin', org_subscription_status: 'active', organization_name: 'Acme Lab' };
  const seatsField = (name: string) => screen.getByRole('textbox', { name });

  it.each([
    [49, 'Fewer than 50 people', '$5,000 / year'],
    [50, '50 to 250 people', '$30,000 / year'],
    [251, 'More than 250 people', '$60,000 / year'],
  ])('%i seats give the %s tier', async (n, label, fee) => {
    const user = renderPage({ role: 'free' });
    await user.click(button('enterprise'));
    await user.clear(seatsField('Researcher seats'));
    await user.type(seatsField('Researcher seats'), String(n));
    expect(screen.getByText(`${label} · ${n} seats`)).toBeInTheDocument();
    expect(screen.getByText(fee)).toBeInTheDocument();
  });

  it('creating: the name is needed, and the checkout leads to the payment step without a key', async () => {
    api.organisationCheckout.mockResolvedValue({ client_secret: 'pi_1_secret', monthly_total: 350, annual_license: 5000, license_tier: 'small' });
    const user = renderPage({ role: 'free' });
    await user.click(button('enterprise'));
    const go = screen.getByRole('button', { name: 'Create organization & continue' });
    expect(go).toBeDisabled();
    await user.type(screen.getByRole('textbox', { name: /Organization name/ }), '  Acme Lab ');
    await user.click(go);

    expect(await screen.findByRole('heading', { name: 'Complete your payment' })).toBeInTheDocument();
    expect(api.organisationCheckout).toHaveBeenCalledWith('token', { researcher_seats: 1, student_seats: 0, org_admin_seats: 0, organization_name: 'Acme Lab' });
    expect(screen.getByText('Acme Lab — the license is charged today; seats bill monthly.')).toBeInTheDocument();
    expect(screen.getByText('Annual license (small)')).toBeInTheDocument();
    expect(screen.getByText('Stripe publishable key not set')).toBeInTheDocument();
  });

  it('signed out it asks to sign in, even with no name', async () => {
    session.isAuthenticated = false;
    const user = renderPage(null);
    await user.click(button('enterprise'));
    await user.click(screen.getByRole('button', { name: 'Sign in to continue' }));
    expect(session.signIn).toHaveBeenCalledWith({ returnTo: '/payments' });
  });

  it('adjusting starts from the current seats: 3 administrator seats give 2 extra', async () => {
    api.getSeats.mockResolvedValue({
      seats_researcher: 10,
      seats_student: 5,
      seats_org_admin: 3,
      license_tier: 'small',
      subscription_status: 'active',
      current_period_end: '2026-12-01T00:00:00Z',
    });
    renderPage(admin);
    expect(await screen.findByRole('button', { name: 'No changes' })).toBeDisabled();
    expect(seatsField('Additional org-admin seats')).toHaveValue('2');
    expect(screen.getByText('Fewer than 50 people license — $5,000/yr · active')).toBeInTheDocument();
  });

  it('a failed seats load allows no change', async () => {
    api.getSeats.mockRejectedValue(new Error('down'));
    renderPage(admin);
    expect(await screen.findByText("Couldn't load your current plan")).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Update plan' })).toBeDisabled();
  });

  it.each(LOAD_FAULTS)('after %s the current plan says why changes are off, and "Retry" asks for the seats alone', async (_, fault) => {
    const key = 'GET organizations/seats';
    const service = fakeService({ [key]: fault });
    api.getSeats.mockImplementation(actual.getSeats);
    const user = renderPage(admin);
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent("Couldn't load your current plan");
    expect(notice).not.toHaveTextContent(RAW_SERVICE_TEXT);
    expect(screen.getByRole('button', { name: 'Update plan' })).toBeDisabled();
    service.answer(key, { seats_researcher: 3, seats_student: 0, seats_org_admin: 1, license_tier: 'small', subscription_status: 'active' });
    const since = service.sent.length;
    await user.click(within(notice).getByRole('button', { name: 'Retry' }));
    expect(await screen.findByRole('button', { name: 'No changes' })).toBeDisabled();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(service.sent.slice(since).map((r) => `${r.method} ${r.endpoint}`)).toEqual([key]);
  });

  it('a preview of 750 to 700 shows the decrease; a failed one allows no change', async () => {
    api.getSeats.mockResolvedValue({ seats_researcher: 3, seats_student: 0, seats_org_admin: 1, license_tier: 'small', subscription_status: 'active' });
    api.previewSeatChange.mockRejectedValueOnce(new Error('stripe down')).mockResolvedValueOnce({
      current_monthly_total: 750,
      new_monthly_total: 700,
      annual_license: 5000,
      current_license_tier: 'small',
      new_license_tier: 'small',
    });
    api.changeOrganisationSeats.mockResolvedValue({});
    const user = renderPage(admin);
    const field = await screen.findByRole('textbox', { name: 'Researcher seats' });
    await waitFor(() => expect(field).toHaveValue('3'));
    await user.clear(field);
    await user.type(field, '2');
    expect(screen.getByText("You're reducing seats below your current plan — we'll ask you to confirm before applying.")).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Update plan' }));

    const dialog = await screen.findByRole('dialog', { name: 'Confirm your plan change' });
    expect(await within(dialog).findByText("Couldn't calculate your new charges")).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Yes, reduce seats' })).toBeDisabled();
    await user.click(within(dialog).getByRole('button', { name: 'Retry preview' }));
    await waitFor(() => expect(dialog.querySelector('[data-difference]')?.textContent).toBe(' ($-50/mo)'));
    expect(within(dialog).getByText('$750 → $700', { exact: false })).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Yes, reduce seats' }));

    await waitFor(() => expect(api.changeOrganisationSeats).toHaveBeenCalledWith('token', { researcher_seats: 2, student_seats: 0, org_admin_seats: 0 }));
    expect(toasts.map((t) => t.title)).toContain('Plan updated');
  });
});
