import { MantineProvider } from '@mantine/core';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../kit/api/client';
import { CreditsContext, type UserCredits } from '../../kit/session/credits-context';
import { bus, type ToastRequest } from '../../kit/events/event-dispatcher';
import InvitationPage from './InvitationPage';
import { InvitationsProvider, PendingInvites, personalPlanLabelOf, useInvitations, type Invitation } from '.';

const api = vi.hoisted(() => ({
  getMyInvitations: vi.fn(),
  acceptInvitation: vi.fn(),
  declineInvitation: vi.fn(),
}));
vi.mock('./invitation-calls', async (original) => ({ ...(await original<object>()), ...api }));
const session = vi.hoisted(() => ({ signOut: vi.fn(), user: { email: 'tess@uni.edu' } as { email?: string } | undefined }));
vi.mock('../../kit/session/SessionProvider', () => ({
  useSession: () => ({ getAccessToken: async () => 'token', signOut: session.signOut, user: session.user }),
}));

const acme: Invitation = { id: 'inv-1', organization_id: 'org-1', organization_name: 'Acme Lab', org_role: 'premium' };
const setup: Invitation = { id: 'inv-2', organization_id: 'org-2', organization_name: 'Beta Uni', org_role: 'org-admin' };

let toasts: ToastRequest[] = [];
const onToast = (t: ToastRequest) => toasts.push(t);
beforeEach(() => {
  toasts = [];
  bus().on('notification', onToast);
  session.user = { email: 'tess@uni.edu' };
  api.getMyInvitations.mockResolvedValue({ invitations: [acme, setup] });
});
afterEach(() => {
  bus().off('notification', onToast);
  vi.clearAllMocks();
});

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

function renderAt(path: string, credits: UserCredits | null = null, extra?: ReactNode) {
  const user = userEvent.setup();
  render(
    <MantineProvider env="test">
      <MemoryRouter initialEntries={[path]}>
        <CreditsContext.Provider value={{ credits, loading: false, refreshCredits: () => {} }}>
          <InvitationsProvider>
            <PendingInvites />
            <Routes>
              <Route path="/invite/:id" element={<InvitationPage />} />
              <Route path="*" element={extra ?? null} />
            </Routes>
            <Where />
          </InvitationsProvider>
        </CreditsContext.Provider>
      </MemoryRouter>
    </MantineProvider>,
  );
  return user;
}

describe('personal plan that joining ends', () => {
  it.each<[string, UserCredits, string | null]>([
    ['an active Premium subscriber', { subscription_plan: 'premium', subscription_status: 'active' }, 'Premium'],
    ['a trialing Plus one', { subscription_plan: 'student', subscription_status: 'trialing' }, 'Plus'],
    ['past due still pays', { subscription_plan: 'researcher', subscription_status: 'past_due' }, 'Professional'],
    ['a canceled plan', { subscription_plan: 'premium', subscription_status: 'canceled' }, null],
    ['already in an organisation', { subscription_plan: 'premium', subscription_status: 'active', org_role: 'researcher' }, null],
    ['no plan', { subscription_status: 'active' }, null],
  ])('%s', (_name, credits, label) => {
    expect(personalPlanLabelOf(credits)).toBe(label);
  });
});

describe('the banner', () => {
  it('shows one card per invitation with its own wording', async () => {
    renderAt('/workspace');
    const banner = await screen.findByRole('region', { name: 'Organization invitations' });
    const cards = banner.querySelectorAll('.invitation-card');
    expect(cards).toHaveLength(2);
    expect(within(cards[0] as HTMLElement).getByText('Join Acme Lab')).toBeInTheDocument();
    expect(within(cards[0] as HTMLElement).getByText('Premium seat. Work you run as a member belongs to Acme Lab.')).toBeInTheDocument();
    expect(within(cards[1] as HTMLElement).getByText('Organization setup')).toBeInTheDocument();
    expect(within(cards[1] as HTMLElement).getByText('Set up Beta Uni on Folvendrix')).toBeInTheDocument();
    expect(within(cards[1] as HTMLElement).getByRole('button', { name: 'Accept and set up' })).toBeInTheDocument();
  });

  it.each(['/invite/abc', '/organization/setup'])('hides on %s', async (path) => {
    renderAt(path);
    await waitFor(() => expect(api.getMyInvitations).toHaveBeenCalled());
    await screen.findByTestId('where');
    expect(screen.queryByRole('region', { name: 'Organization invitations' })).toBeNull();
  });

  it('inline on a page that hides the banner', async () => {
    renderAt('/organization/setup', null, <PendingInvites variant="inline" />);
    expect(await screen.findByText('Join Acme Lab')).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Organization invitations' })).toBeNull();
  });
});

describe('accepting and declining', () => {
  it('a Premium subscriber is asked first and then joins', async () => {
    api.acceptInvitation.mockResolvedValue({ organization_name: 'Acme Lab' });
    const changed = vi.fn();
    bus().on('credits_changed', changed);
    const user = renderAt('/workspace', { subscription_plan: 'premium', subscription_status: 'active' });
    const card = (await screen.findByText('Join Acme Lab')).closest('.invitation-card') as HTMLElement;
    expect(within(card).getByText("Your personal Premium plan ends when you join. Unused time isn't refunded.")).toBeInTheDocument();
    await user.click(within(card).getByRole('button', { name: 'Accept invitation' }));

    const dialog = await screen.findByRole('dialog', { name: 'Join Acme Lab?' });
    expect(within(dialog).getByText("Your personal Premium plan ends now. Unused time isn't refunded. Your organization's plan replaces it.")).toBeInTheDocument();
    expect(api.acceptInvitation).not.toHaveBeenCalled();
    await user.click(within(dialog).getByRole('button', { name: 'Join' }));

    await waitFor(() => expect(screen.queryByText('Join Acme Lab')).toBeNull());
    expect(api.acceptInvitation).toHaveBeenCalledWith('token', 'inv-1');
    expect(toasts).toContainEqual({ type: 'success', title: 'Joined', message: "You're now part of Acme Lab." });
    expect(changed).toHaveBeenCalledTimes(1);
    bus().off('credits_changed', changed);
  });

  it('a canceled subscriber joins without being asked', async () => {
    api.acceptInvitation.mockResolvedValue({ organization_name: 'Acme Lab' });
    const user = renderAt('/workspace', { subscription_plan: 'premium', subscription_status: 'canceled' });
    await user.click(await screen.findByRole('button', { name: 'Accept invitation' }));
    await waitFor(() => expect(api.acceptInvitation).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a withdrawn invitation says "No longer open" and the reload drops it', async () => {
    api.acceptInvitation.mockRejectedValue(new ApiError(404, 'Invitation not found'));
    api.getMyInvitations.mockResolvedValueOnce({ invitations: [acme, setup] }).mockResolvedValueOnce({ invitations: [setup] });
    const user = renderAt('/workspace');
    await user.click(await screen.findByRole('button', { name: 'Accept invitation' }));

    await waitFor(() => expect(screen.queryByText('Join Acme Lab')).toBeNull());
    expect(toasts).toContainEqual({ type: 'info', title: 'No longer open', message: 'That invitation is no longer open.' });
    expect(api.getMyInvitations).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['accept', 'Accept invitation', 'Could not join', new ApiError(409, 'You already belong to an organization.'), 'You already belong to an organization.'],
    ['decline', 'Decline', 'Could not decline', new Error('boom'), 'Please try again.'],
  ])('a failed %s keeps the card and says why', async (_name, button, title, error, message) => {
    api.acceptInvitation.mockRejectedValue(error);
    api.declineInvitation.mockRejectedValue(error);
    const user = renderAt('/workspace');
    const card = (await screen.findByText('Join Acme Lab')).closest('.invitation-card') as HTMLElement;
    await user.click(within(card).getByRole('button', { name: button }));

    await waitFor(() => expect(toasts).toContainEqual({ type: 'error', title, message }));
    expect(screen.getByText('Join Acme Lab')).toBeInTheDocument();
    expect(api.getMyInvitations).toHaveBeenCalledTimes(1);
  });

  it('only one runs at a time: a decline during an accept answers false', async () => {
    let finish: (v: unknown) => void = () => {};
    api.acceptInvitation.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    let second: Promise<boolean> | null = null;
    function Probe() {
      const { accept, decline, invites, busy } = useInvitations();
      return (
        <>
          <button onClick={() => accept(invites[0]!)}>first</button>
          <button onClick={() => (second = decline(invites[1]!))}>second</button>
          <span data-testid="busy">{busy ?? ''}</span>
        </>
      );
    }
    const user = renderAt('/workspace', null, <Probe />);
    await screen.findByText('Join Acme Lab');
    await user.click(screen.getByRole('button', { name: 'first' }));
    await user.click(screen.getByRole('button', { name: 'second' }));

    expect(await second).toBe(false);
    expect(api.declineInvitation).not.toHaveBeenCalled();
    expect(screen.getByTestId('busy')).toHaveTextContent('inv-1');
    finish({ organization_name: 'Acme Lab' });
    await waitFor(() => expect(screen.getByTestId('busy')).toHaveTextContent(''));
  });

  it('the list reloads on the in-page events', async () => {
    renderAt('/workspace');
    await waitFor(() => expect(api.getMyInvitations).toHaveBeenCalledTimes(1));
    bus().emit('invitations_changed');
    bus().emit('ws_reconnected');
    await waitFor(() => expect(api.getMyInvitations).toHaveBeenCalledTimes(3));
  });
});

describe('the invitation page', () => {
  it('an administrator invitation: facts, and accepting leads to the set-up', async () => {
    api.acceptInvitation.mockResolvedValue({ organization_name: 'Beta Uni' });
    const user = renderAt('/invite/inv-2');
    expect(await screen.findByRole('heading', { name: 'Set up Beta Uni on Folvendrix' })).toBeInTheDocument();
    expect(screen.getByText('Organization admin')).toBeInTheDocument();
    expect(screen.getByText('tess@uni.edu')).toBeInTheDocument();
    expect(document.title).toBe('Invitation | Folvendrix');
    await user.click(screen.getByRole('button', { name: 'Accept and set up' }));
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent('/organization/setup'));
  });

  it('a member invitation with an unknown seat role shows the role as given', async () => {
    api.getMyInvitations.mockResolvedValue({ invitations: [{ ...acme, org_role: 'visiting' }] });
    renderAt('/invite/inv-1');
    expect(await screen.findByText('visiting member')).toBeInTheDocument();
    expect(screen.getByText('Your account becomes managed by Acme Lab. Projects you run as a member belong to Acme Lab.')).toBeInTheDocument();
  });

  it('declining on the page says so', async () => {
    api.declineInvitation.mockResolvedValue(undefined);
    const user = renderAt('/invite/inv-1');
    await user.click(await screen.findByRole('button', { name: 'Decline' }));
    expect(await screen.findByRole('heading', { name: 'Invitation declined' })).toBeInTheDocument();
    expect(screen.getByText("You won't be added to Acme Lab.")).toBeInTheDocument();
  });

  it.each<[string, { email?: string } | undefined, string]>([
    ['with the signed-in address', { email: 'tess@uni.edu' }, 'tess@uni.edu'],
    ['without one', {}, 'another account'],
  ])('an id that is not pending, %s', async (_name, who, shown) => {
    session.user = who;
    const user = renderAt('/invite/nope');
    expect(await screen.findByRole('heading', { name: 'This invitation is no longer open' })).toBeInTheDocument();
    expect(screen.getByText(new RegExp(`You're signed in as ${shown}\\.`))).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(session.signOut).toHaveBeenCalledTimes(1);
  });
});
