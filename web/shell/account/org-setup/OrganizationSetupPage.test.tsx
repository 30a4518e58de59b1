import { MantineProvider } from '@mantine/core';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { ApiError } from '../../kit/api/client';
import { CreditsContext, type UserCredits } from '../../kit/session/credits-context';
import { STRIPE_HANDOFF_EVENT } from '../../kit/settings/constants';
import { bus, type ToastRequest } from '../../kit/events/event-dispatcher';
import { InvitationsProvider } from '../invitations';

const api = vi.hoisted(() => ({
  getOnboarding: vi.fn(),
  getSeats: vi.fn(),
  confirmBillingSetup: vi.fn(),
  startBillingSetup: vi.fn(),
  uploadOnboardingDocument: vi.fn(),
  getMyInvitations: vi.fn(),
  getContractDocuments: vi.fn(),
}));
vi.mock('./setup-calls', async (original) => ({ ...(await original<object>()), ...api }));
vi.mock('../org/org-calls', async (original) => ({ ...(await original<object>()), ...api }));
vi.mock('../invitations/invitation-calls', async (original) => ({ ...(await original<object>()), ...api }));
vi.mock('../../kit/session/SessionProvider', () => ({
  useSession: () => ({ getAccessToken: async () => 'token', user: { email: 'ada@uni.edu' }, signOut: vi.fn() }),
}));

const { default: OrganizationSetupPage } = await import('./OrganizationSetupPage');

const doc = (n: number) => ({ id: `d${n}`, original_filename: `signed-${n}.pdf`, size_bytes: 2048, created_at: '2026-05-01T10:00:00Z', uploaded_by_email: 'ada@uni.edu' });
const invited = (documents = 0) => ({
  id: 'ob1',
  status: 'invited',
  organization_id: null,
  organization_name: 'Acme Lab',
  documents: Array.from({ length: documents }, (_, i) => doc(i)),
});
const completed = { id: 'ob2', status: 'completed', organization_id: 'org-2', organization_name: 'Beta Uni', documents: [doc(1)] };

let toasts: ToastRequest[] = [];
const onToast = (t: ToastRequest) => toasts.push(t);
beforeEach(() => {
  toasts = [];
  bus().on('notification', onToast);
  api.getMyInvitations.mockResolvedValue({ invitations: [] });
});
afterEach(() => {
  bus().off('notification', onToast);
  vi.clearAllMocks();
  vi.useRealTimers();
  uninstallFakeDesktop();
});

function Where() {
  const location = useLocation();
  return <div data-testid="where">{location.pathname + location.search}</div>;
}

function renderPage(path = '/organization/setup', credits: UserCredits = { org_role: null }) {
  const user = userEvent.setup({ advanceTimers: (ms) => (vi.isFakeTimers() ? vi.advanceTimersByTime(ms) : undefined) });
  render(
    <MantineProvider env="test">
      <MemoryRouter initialEntries={[path]}>
        <CreditsContext.Provider value={{ credits, loading: false, refreshCredits: () => {} }}>
          <InvitationsProvider>
            <OrganizationSetupPage />
            <Where />
          </InvitationsProvider>
        </CreditsContext.Provider>
      </MemoryRouter>
    </MantineProvider>,
  );
  return user;
}

describe('the set-up page', () => {
  it('dropping 4 PDFs on 8 documents uploads 2 and says why the rest stay out', async () => {
    api.getOnboarding.mockResolvedValue({ onboardings: [invited(8)] });
    api.uploadOnboardingDocument.mockImplementation(async (_t: string, _id: string, file: File) => ({ ...doc(100), id: file.name, original_filename: file.name }));
    renderPage();
    const drop = await screen.findByRole('button', { name: /Drop the signed agreement here/ });
    const files = [1, 2, 3, 4].map((n) => new File(['%PDF'], `new-${n}.pdf`, { type: 'application/pdf' }));
    fireEvent.drop(drop, { dataTransfer: { files } });

    expect(await screen.findByText('Only 10 documents are allowed. 2 files not added.')).toBeInTheDocument();
    await waitFor(() => expect(api.uploadOnboardingDocument).toHaveBeenCalledTimes(2));
    expect(await screen.findByText("You've reached the 10-document limit.")).toBeInTheDocument();
  });

  it('a completed set-up whose seats answer 403 says the admin was invited', async () => {
    api.getOnboarding.mockResolvedValue({ onboardings: [completed] });
    api.getSeats.mockRejectedValue(new ApiError(403, 'Not an admin of this organization'));
    renderPage();
    expect(await screen.findByText('Your organization is set up. Its admin was invited.')).toBeInTheDocument();
  });

  it('a completed set-up with an open invitation asks to accept it first', async () => {
    api.getOnboarding.mockResolvedValue({ onboardings: [completed] });
    api.getMyInvitations.mockResolvedValue({ invitations: [{ id: 'inv-9', organization_id: 'org-2', organization_name: 'Beta Uni', org_role: 'org-admin' }] });
    renderPage();
    expect(await screen.findByText('Your organization is ready. Accept the invitation above, then add billing here.')).toBeInTheDocument();
    expect(screen.getByText('Set up Beta Uni on Folvendrix')).toBeInTheDocument();
    expect(api.getSeats).not.toHaveBeenCalled();
  });

  it('a "done" return whose first payment stays pending polls about five times, then shows the banner and clears the query', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    api.getOnboarding.mockResolvedValue({ onboardings: [] });
    api.confirmBillingSetup.mockResolvedValue({ first_payment_pending: true, awaiting_billing: false });
    api.getSeats.mockResolvedValue({ first_payment_pending: true, awaiting_billing: false });
    const changed = vi.fn();
    bus().on('credits_changed', changed);
    renderPage('/organization/setup?billing=done&session_id=cs_test_1');

    expect(await screen.findByText('Confirming your billing details')).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(12_500);
    });
    expect(await screen.findByText('Billing is set up. Your organization activates as soon as the first payment clears.')).toBeInTheDocument();
    expect(api.confirmBillingSetup).toHaveBeenCalledWith('token', 'cs_test_1');
    expect(api.getSeats.mock.calls.length).toBeGreaterThanOrEqual(4);
    expect(api.getSeats.mock.calls.length).toBeLessThanOrEqual(6);
    expect(screen.getByTestId('where')).toHaveTextContent(/^\/organization\/setup$/);
    expect(changed).toHaveBeenCalled();
    bus().off('credits_changed', changed);
  });

  it('a "canceled" return says so and clears the query', async () => {
    api.getOnboarding.mockResolvedValue({ onboardings: [] });
    renderPage('/organization/setup?billing=canceled');
    expect(await screen.findByText('Billing setup was canceled.')).toBeInTheDocument();
    expect(screen.getByTestId('where')).toHaveTextContent(/^\/organization\/setup$/);
  });

  it('with nothing waiting, offers sales with the signed-in address', async () => {
    api.getOnboarding.mockResolvedValue({ onboardings: [] });
    renderPage();
    expect(await screen.findByText("There's no organization setup waiting for ada@uni.edu.")).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Contact sales' })).toHaveAttribute('href', '/contact?topic=sales');
  });

  it('in the desktop the hand-off shows "Finish in your browser" instead of the generic notice', async () => {
    const desktop = installFakeDesktop({ desktop_open_external: () => null });
    api.getOnboarding.mockResolvedValue({ onboardings: [completed] });
    api.getSeats.mockResolvedValue({ awaiting_billing: true, billing_collection: 'charge_automatically' });
    api.startBillingSetup.mockResolvedValue({ url: 'https://checkout.stripe.com/c/setup/cs_1' });
    const handOffs: boolean[] = [];
    const watch = (event: Event) => handOffs.push(event.defaultPrevented);
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Add a bank account (recommended)' }));

    expect(await screen.findByText('Finish in your browser')).toBeInTheDocument();
    window.addEventListener(STRIPE_HANDOFF_EVENT, watch);
    expect(toasts.map((t) => t.title)).not.toContain('Continue in your browser');
    await waitFor(() => expect(desktop.calls.map((c) => c.command)).toContain('desktop_open_external'));
    const changed = vi.fn();
    bus().on('credits_changed', changed);
    window.dispatchEvent(new Event('focus'));
    expect(changed).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: 'Start again' }));
    expect(screen.queryByText('Finish in your browser')).toBeNull();
    bus().off('credits_changed', changed);
    window.removeEventListener(STRIPE_HANDOFF_EVENT, watch);
  });

  it('a verification link off the payment hosts is not shown', async () => {
    api.getOnboarding.mockResolvedValue({ onboardings: [completed] });
    api.getSeats.mockResolvedValue({ awaiting_billing: true, bank_verification_pending: true, bank_verification_url: 'https://evil.example/verify' });
    renderPage();
    const notice = await screen.findByText('Verifying your bank account');
    expect(within(notice.closest('[role="alert"]') as HTMLElement).queryByRole('link')).toBeNull();
  });
});
