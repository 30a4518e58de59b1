import { Alert, Button, Loader, Modal, Stack, Text, Title } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Link, useSearchParams } from 'react-router';

import { confirmBillingSetup, getOnboarding } from './setup-calls';
import { getSeats } from '../org/org-calls';
import { useCreditsOptional } from '../../kit/session/credits-context';
import { LoadFailed } from '../../kit/components/LoadFailed';
import { contactSalesPath } from '../billing/plans';
import { bus } from '../../kit/events/event-dispatcher';
import { notifyError } from '../../kit/notices/notify';
import { useLiveReload } from '../../kit/events/useLiveReload';
import { usePageMeta } from '../../kit/events/usePageMeta';
import { PendingInvites, useInvitations } from '../invitations';
import type { OrgSeats } from '../org';
import { useSession } from '../../kit/session/SessionProvider';
import '../../kit/components/ConsoleShell/console.css';
import { ActivationCard, SetupCard } from './SetupCards';
import { CONFIRM_POLL_LIMIT_MS, CONFIRM_POLL_MS, confirmBanner, openInvitationFor, type Onboarding } from './setup-rules';

const LIST_EVENTS = ['onboarding_changed', 'invitations_changed', 'membership_changed', 'ws_reconnected'] as const;
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** "/organization/setup": the signed agreement, the review, billing and the ready organisation. */
export default function OrganizationSetupPage() {
  usePageMeta('Organization setup | Folvendrix');
  const session = useSession();
  const tokenSource = useRef(session.getAccessToken);
  tokenSource.current = session.getAccessToken;
  const getAccessToken = useCallback(() => tokenSource.current(), []);
  const email = session.user?.email ?? null;
  // The layout's credits provider; until it is mounted there, the activation card waits.
  const provided = useCreditsOptional();
  const credits = provided?.credits ?? null;
  const creditsLoading = provided ? provided.loading : true;
  const { invites, loaded: invitesLoaded } = useInvitations();
  const [onboardings, setOnboardings] = useState<Onboarding[]>([]);
  const [state, setState] = useState<'loading' | 'ready' | 'failed'>('loading');
  const [banner, setBanner] = useState<{ tone: 'info' | 'success'; text: string } | null>(null);
  const [confirming, setConfirming] = useState(false);
  // Bumped after each billing return so the cards load their state afresh.
  const [generation, setGeneration] = useState(0);
  const [params, setParams] = useSearchParams();
  const handled = useRef(false);

  const load = useCallback(async () => {
    try {
      const token = await getAccessToken();
      const reply = (await getOnboarding(token)) as { onboardings?: Onboarding[] };
      setOnboardings(Array.isArray(reply?.onboardings) ? reply.onboardings : []);
      setState('ready');
    } catch (error) {
      setState('failed');
      notifyError("Couldn't load your organization setup", error, 'Please try again in a moment.');
    }
  }, [getAccessToken]);

  useEffect(() => {
    void load();
  }, [load]);
  useLiveReload(LIST_EVENTS, () => void load(), 300);

  const billing = params.get('billing');
  const sessionId = params.get('session_id');
  useEffect(() => {
    const clear = () => setParams({}, { replace: true });
    if (billing === 'canceled') {
      setBanner({ tone: 'info', text: 'Billing setup was canceled.' });
      clear();
      setGeneration((n) => n + 1);
      return;
    }
    if (billing !== 'done' || !sessionId || handled.current) return;
    handled.current = true;
    setConfirming(true);
    void (async () => {
      try {
        const token = await getAccessToken();
        let seats = (await confirmBillingSetup(token, sessionId)) as OrgSeats;
        const since = Date.now();
        while (seats.first_payment_pending === true && seats.awaiting_billing !== true && Date.now() - since < CONFIRM_POLL_LIMIT_MS) {
          await wait(CONFIRM_POLL_MS);
          seats = (await getSeats(token)) as OrgSeats;
        }
        setBanner(confirmBanner(seats));
      } catch (error) {
        notifyError("Couldn't confirm billing setup", error, 'If you finished on Stripe, it can take a few minutes to show here.');
      } finally {
        bus().emit('credits_changed');
        clear();
        setConfirming(false);
        setGeneration((n) => n + 1);
      }
    })();
  }, [billing, sessionId, getAccessToken, setParams]);

  const hasCompletedOrg = onboardings.some((item) => item.status === 'completed' && item.organization_id);
  const showActivation = !creditsLoading && credits?.org_role === 'org-admin' && state === 'ready' && !hasCompletedOrg;

  let body;
  if (state === 'loading') {
    body = (
      <div style={{ minHeight: '30vh', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
        <Loader aria-label="Loading your organization setup" />
      </div>
    );
  } else if (state === 'failed') {
    body = <LoadFailed title="We couldn't load your organization setup" error={null} reason="This is a connection problem. Nothing has been lost." onRetry={load} />;
  } else if (onboardings.length === 0 && !showActivation) {
    body =
      invites.length > 0 ? null : (
        <section className="setup-card">
          <Text>There's no organization setup waiting for {email || 'your account'}.</Text>
          <Button component={Link} to={contactSalesPath} variant="light" style={{ alignSelf: 'flex-start' }}>
            Contact sales
          </Button>
        </section>
      );
  } else {
    body = (
      <Stack gap="lg" key={generation}>
        {onboardings.map((onboarding) => (
          <SetupCard
            key={onboarding.id}
            onboarding={onboarding}
            invitationOpen={openInvitationFor(onboarding, invites, invitesLoaded)}
            email={email}
            getAccessToken={getAccessToken}
            onChange={(next) => setOnboardings((list) => list.map((item) => (item.id === next.id ? next : item)))}
          />
        ))}
        {showActivation && <ActivationCard name={credits?.organization_name ?? null} getAccessToken={getAccessToken} />}
      </Stack>
    );
  }

  return (
    <div className="console-page org-setup-page" style={{ maxWidth: 884, margin: '0 auto' }}>
      <Stack gap="lg">
        <div className="setup-ask">
          <Title order={1}>Set up your organization</Title>
          <Text>Upload your signed agreement so our team can create your organization.</Text>
        </div>
        <PendingInvites variant="inline" />
        {banner && (
          <Alert color={banner.tone === 'success' ? 'green' : 'blue'} data-billing-banner={banner.tone}>
            {banner.text}
          </Alert>
        )}
        {body}
      </Stack>
      <Modal opened={confirming} onClose={() => {}} withCloseButton={false} closeOnClickOutside={false} closeOnEscape={false} centered title="Confirming your billing details">
        <Stack align="center" gap="sm">
          <Loader />
          <Text size="sm" role="status" aria-live="polite">
            This takes a few seconds. Please keep this page open.
          </Text>
        </Stack>
      </Modal>
    </div>
  );
}
