// The signed-in user's pending invitations for the whole layout, with accepting and declining.
import { Button, Group, Modal, Text } from '@mantine/core';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';

import { acceptInvitation, declineInvitation, getMyInvitations } from './invitation-calls';
import { ApiError } from '../../kit/api/client';
import { useCreditsOptional, type UserCredits } from '../../kit/session/credits-context';
import { planLabel } from '../billing/plans';
import { bus, type BusEventName } from '../../kit/events/event-dispatcher';
import { notifyError, notifySuccess } from '../../kit/notices/notify';
import { useSession } from '../../kit/session/SessionProvider';

export interface Invitation {
  id: string;
  organization_id?: string | null;
  organization_name?: string | null;
  organization_logo_url?: string | null;
  org_role: string;
}

export interface AcceptOptions {
  /** A path to open after joining. */
  goTo?: string;
}

export interface InvitationsValue {
  invites: Invitation[];
  loaded: boolean;
  busy: string | null;
  personalPlanLabel: string | null;
  accept: (invitation: Invitation, options?: AcceptOptions) => void;
  decline: (invitation: Invitation) => Promise<boolean>;
}

const InvitationsContext = createContext<InvitationsValue | null>(null);

export function useInvitations(): InvitationsValue {
  const value = useContext(InvitationsContext);
  if (!value) throw new Error('useInvitations must be used within InvitationsProvider');
  return value;
}

/** The optional variant, for pages that may render outside the signed-in layout. */
export function useInvitationsOptional(): InvitationsValue | null {
  return useContext(InvitationsContext);
}

const PAYING = new Set(['active', 'trialing', 'past_due']);

/** The personal plan that joining an organisation would end, or null. */
export function personalPlanLabelOf(credits: UserCredits | null | undefined): string | null {
  if (!credits?.subscription_plan || credits.org_role || !PAYING.has(credits.subscription_status ?? '')) return null;
  return planLabel(credits.subscription_plan);
}

const RELOAD_ON: readonly BusEventName[] = ['invitations_changed', 'membership_changed', 'ws_reconnected'];

export function InvitationsProvider({ children }: { children: ReactNode }) {
  const session = useSession();
  // The latest token source, so the list loads once on mount and on events, not on re-renders.
  const tokenSource = useRef(session.getAccessToken);
  tokenSource.current = session.getAccessToken;
  const getAccessToken = useCallback(() => tokenSource.current(), []);
  const credits = useCreditsOptional()?.credits ?? null;
  const navigate = useNavigate();
  const [invites, setInvites] = useState<Invitation[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [asking, setAsking] = useState<{ invitation: Invitation; options?: AcceptOptions } | null>(null);
  // The busy mark as of now, for calls made before the next render.
  const busyRef = useRef<string | null>(null);
  const personalPlanLabel = personalPlanLabelOf(credits);

  const load = useCallback(async () => {
    try {
      const token = await getAccessToken();
      const reply = await getMyInvitations<Invitation>(token);
      if (Array.isArray(reply?.invitations)) setInvites(reply.invitations);
    } catch {
      // A failed load keeps the list it had.
    } finally {
      setLoaded(true);
    }
  }, [getAccessToken]);

  useEffect(() => {
    void load();
    const reload = () => void load();
    for (const name of RELOAD_ON) bus().on(name, reload);
    return () => {
      for (const name of RELOAD_ON) bus().off(name, reload);
    };
  }, [load]);

  const report = useCallback(
    (error: unknown, title: string) => {
      if (error instanceof ApiError && error.status === 404) {
        void load();
        bus().emit('notification', { type: 'info', title: 'No longer open', message: 'That invitation is no longer open.' });
        return;
      }
      notifyError(title, error, 'Please try again.');
    },
    [load],
  );

  const join = useCallback(
    async (invitation: Invitation, options?: AcceptOptions) => {
      if (busyRef.current) return;
      busyRef.current = invitation.id;
      setBusy(invitation.id);
      try {
        const token = await getAccessToken();
        const reply = (await acceptInvitation(token, invitation.id)) as { organization_name?: string | null } | null;
        notifySuccess('Joined', `You're now part of ${reply?.organization_name ?? invitation.organization_name ?? 'the organization'}.`);
        setInvites((list) => list.filter((item) => item.id !== invitation.id));
        bus().emit('credits_changed');
        if (options?.goTo) navigate(options.goTo);
      } catch (error) {
        report(error, 'Could not join');
      } finally {
        busyRef.current = null;
        setBusy(null);
      }
    },
    [getAccessToken, navigate, report],
  );

  const accept = useCallback(
    (invitation: Invitation, options?: AcceptOptions) => {
      if (busyRef.current) return;
      if (personalPlanLabel) setAsking({ invitation, options });
      else void join(invitation, options);
    },
    [join, personalPlanLabel],
  );

  const decline = useCallback(
    async (invitation: Invitation) => {
      if (busyRef.current) return false;
      busyRef.current = invitation.id;
      setBusy(invitation.id);
      try {
        const token = await getAccessToken();
        await declineInvitation(token, invitation.id);
        setInvites((list) => list.filter((item) => item.id !== invitation.id));
        return true;
      } catch (error) {
        report(error, 'Could not decline');
        return false;
      } finally {
        busyRef.current = null;
        setBusy(null);
      }
    },
    [getAccessToken, report],
  );

  const value = useMemo<InvitationsValue>(() => ({ invites, loaded, busy, personalPlanLabel, accept, decline }), [invites, loaded, busy, personalPlanLabel, accept, decline]);

  const askedName = asking?.invitation.organization_name;
  return (
    <InvitationsContext.Provider value={value}>
      {children}
      <Modal opened={asking !== null} onClose={() => setAsking(null)} centered title={`Join ${askedName || 'this organization'}?`}>
        <Text size="sm">Your personal {personalPlanLabel} plan ends now. Unused time isn't refunded. Your organization's plan replaces it.</Text>
        <Group justify="flex-end" mt="lg">
          <Button variant="default" onClick={() => setAsking(null)}>
            Cancel
          </Button>
          <Button
            onClick={() => {
              const current = asking;
              setAsking(null);
              if (current) void join(current.invitation, current.options);
            }}
          >
            Join
          </Button>
        </Group>
      </Modal>
    </InvitationsContext.Provider>
  );
}
