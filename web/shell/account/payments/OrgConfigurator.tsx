import { Alert, Badge, Box, Button, Card, Center, Group, Loader, Modal, NumberInput, Stack, Text, TextInput, Title } from '@mantine/core';
import { Elements, PaymentElement, useElements, useStripe } from '@stripe/react-stripe-js';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';

import { changeOrganisationSeats, organisationCheckout, previewSeatChange, setOrganisationCancelAtPeriodEnd, type SeatCounts } from '../billing/billing-calls';
import { getSeats } from '../org/org-calls';
import { couldNotLoad, LoadFailed, useLoad } from '../../kit/components/LoadFailed';
import type { ProfileValue } from '../../kit/session/use-profile';
import { usePricing } from '../billing/pricing';
import { bus } from '../../kit/events/event-dispatcher';
import { notifyError, notifySuccess } from '../../kit/notices/notify';
import type { OrgSeats } from '../org/seats';
import { useSession } from '../../kit/session/SessionProvider';
import {
  baselineSeats,
  isReducing,
  isUnchanged,
  monthlyDifference,
  plural,
  seatCount,
  seatTotal,
  tierDirection,
  tierFor,
  usd,
  type Direction,
  type Seats,
} from './payment-helpers';
import { loadPaymentScript, PAYMENT_SCRIPT_UNREACHABLE, paymentsConfigured, STRIPE_APPEARANCE } from './stripe';

const ADJUSTABLE = new Set(['active', 'past_due', 'incomplete', 'trialing']);

interface CheckoutReply {
  client_secret: string;
  monthly_total: number;
  annual_license: number | null;
  license_tier?: string;
}

interface Preview {
  current_monthly_total: number;
  new_monthly_total: number;
  annual_license: number | null;
  current_license_tier?: string | null;
  new_license_tier?: string | null;
}

interface CurrentPlan {
  tier: string | null;
  status: string | null;
  periodEnd: string | null;
  cancelAtPeriodEnd: boolean;
}

const body = (seats: Seats): SeatCounts => ({ researcher_seats: seats.researcher, student_seats: seats.student, org_admin_seats: seats.extraAdmins });

export interface OrgConfiguratorProps {
  profile: ProfileValue;
  /** Where "Back to plans" goes for an organisation administrator. */
  backTo?: string;
  onBack?: () => void;
}

// Why adjusting stays off: a change sent without the current seats could reset them.
const PLAN_NOT_LOADED = "We couldn't fetch your organization's current seats, so we've disabled changes to avoid accidentally resetting them. Please retry.";

/** Seats, the licence tier they fall in, and paying or adjusting the organisation's plan. */
export function OrgConfigurator({ profile, backTo, onBack }: OrgConfiguratorProps) {
  const session = useSession();
  const { isAuthenticated, signIn } = session;
  // The latest token source; the current plan loads once on entry, not again on re-renders.
  const tokenSource = useRef(session.getAccessToken);
  tokenSource.current = session.getAccessToken;
  const getAccessToken = useCallback(() => tokenSource.current(), []);
  const navigate = useNavigate();
  const pricing = usePricing();
  const credits = profile.credits;
  const adjust = credits?.org_role === 'org-admin' && ADJUSTABLE.has(credits.org_subscription_status ?? '');
  const creatingOrg = !credits?.org_role;
  const tiers = pricing.license_tiers;

  const [seats, setSeats] = useState<Seats>({ researcher: 1, student: 0, extraAdmins: 0 });
  const [entries, setEntries] = useState({ researcher: '1', student: '0', extraAdmins: '0' });
  const [orgName, setOrgName] = useState('');
  const [busy, setBusy] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [previewLoading, setPreviewLoading] = useState(false);
  const [previewFailed, setPreviewFailed] = useState(false);
  const [checkout, setCheckout] = useState<CheckoutReply | null>(null);
  const [baseline, setBaseline] = useState<Seats | null>(null);
  const [plan, setPlan] = useState<CurrentPlan | null>(null);
  const [planLoading, setPlanLoading] = useState(adjust);
  const [planFailure, setPlanFailure] = useState<unknown>(null);
  const planFailed = planFailure !== null;
  const [cancelBusy, setCancelBusy] = useState(false);
  const [askCancel, setAskCancel] = useState(false);

  const back = useCallback(() => {
    if (onBack) onBack();
    else navigate(backTo ?? '/workspace');
  }, [onBack, backTo, navigate]);

  const loadPlan = useCallback(async () => {
    setPlanLoading(true);
    setPlanFailure(null);
    try {
      const token = await getAccessToken();
      const record = (await getSeats(token)) as OrgSeats;
      const base = baselineSeats(record);
      setBaseline(base);
      setSeats(base);
      setEntries({ researcher: String(base.researcher), student: String(base.student), extraAdmins: String(base.extraAdmins) });
      setPlan({
        tier: record.license_tier ?? null,
        status: record.subscription_status ?? null,
        periodEnd: record.current_period_end ?? null,
        cancelAtPeriodEnd: record.cancel_at_period_end === true,
      });
    } catch (error) {
      setPlanFailure(error ?? new Error('no answer'));
    } finally {
      setPlanLoading(false);
    }
  }, [getAccessToken]);

  useEffect(() => {
    if (adjust) void loadPlan();
  }, [adjust, loadPlan]);

  const total = seatTotal(seats);
  const tier = tierFor(total, tiers);
  const direction: Direction = adjust ? tierDirection(plan?.tier, tier, tiers) : 'same';
  const reducing = isReducing(seats, baseline);
  const unchanged = isUnchanged(seats, baseline);

  const setField = (field: keyof Seats) => (value: string | number) => {
    setEntries((current) => ({ ...current, [field]: String(value) }));
    setSeats((current) => ({ ...current, [field]: seatCount(value) }));
  };

  async function requestPreview() {
    setPreview(null);
    setPreviewFailed(false);
    setPreviewLoading(true);
    try {
      const token = await getAccessToken();
      setPreview((await previewSeatChange(token, body(seats))) as Preview);
    } catch {
      setPreviewFailed(true);
    } finally {
      setPreviewLoading(false);
    }
  }

  async function press() {
    if (adjust) {
      setConfirmOpen(true);
      void requestPreview();
      return;
    }
    if (!isAuthenticated) {
      void signIn({ returnTo: '/payments' });
      return;
    }
    setBusy(true);
    try {
      const token = await getAccessToken();
      const request = creatingOrg ? { ...body(seats), organization_name: orgName.trim() } : body(seats);
      setCheckout((await organisationCheckout(token, request)) as CheckoutReply);
    } catch (error) {
      notifyError('Checkout failed', error, 'Could not start checkout. Please try again.');
    } finally {
      setBusy(false);
    }
  }

  async function confirmAdjust() {
    setBusy(true);
    setConfirmOpen(false);
    try {
      const token = await getAccessToken();
      await changeOrganisationSeats(token, body(seats));
      notifySuccess(
        'Plan updated',
        direction === 'up'
          ? 'Your seat capacity was updated. Any prorated seat and license increases were charged today.'
          : direction === 'down'
            ? 'Your seat capacity was updated. Your license tier will adjust at your next renewal (no refund this year).'
            : "Your seat capacity was updated. Any prorated seat increase was charged today; this year's license fee is unchanged.",
      );
      bus().emit('credits_changed');
      back();
    } catch (error) {
      notifyError('Update failed', error, 'Could not update your plan.');
    } finally {
      setBusy(false);
    }
  }

  async function setCancel(cancel: boolean) {
    setAskCancel(false);
    setCancelBusy(true);
    try {
      const token = await getAccessToken();
      const reply = await setOrganisationCancelAtPeriodEnd(token, cancel);
      setPlan((current) => (current ? { ...current, cancelAtPeriodEnd: reply.cancel_at_period_end === true } : current));
      if (cancel) notifySuccess('Cancellation scheduled', 'Your plan stays active until the end of the current period, then ends.');
      else notifySuccess('Subscription resumed', 'Your plan will keep renewing.');
    } catch (error) {
      notifyError('Update failed', error, 'Could not update your subscription.');
    } finally {
      setCancelBusy(false);
    }
  }

  if (checkout) {
    const name = creatingOrg ? orgName.trim() : (credits?.organization_name ?? '');
    return <PaymentStep checkout={checkout} organizationName={name} onBack={() => setCheckout(null)} />;
  }

  const label = adjust
    ? planLoading
      ? 'Loading current plan…'
      : unchanged
        ? 'No changes'
        : 'Update plan'
    : !isAuthenticated
      ? 'Sign in to continue'
      : creatingOrg
        ? 'Create organization & continue'
        : 'Continue';
  const disabled = busy || (adjust ? unchanged || planLoading || planFailed || baseline === null : isAuthenticated && (total === 0 || (creatingOrg && orgName.trim() === '')));
  const currentTier = tiers.find((t) => t.id === plan?.tier);
  const costs = pricing.seat_costs;

  return (
    <Card className="org-config" padding="xl" radius="lg" withBorder>
      <Stack gap="md">
        <Button variant="subtle" size="xs" onClick={back} style={{ alignSelf: 'flex-start' }}>
          Back to plans
        </Button>
        <div>
          <Title order={1} size="h2">
            {adjust ? 'Adjust your plan' : 'Configure your Enterprise plan'}
          </Title>
          <Text c="dimmed" mt={6}>
            {adjust
              ? "Set your seat capacity. Seat changes are prorated and charged today. This year's annual license is already paid — moving up a tier only adds the prorated difference for the rest of the year, and moving down applies at your next renewal (no refund)."
              : 'Seats are billed monthly; the annual license is charged today and renews yearly. As your team grows into a larger tier, only the prorated difference is added.'}
          </Text>
        </div>
        {adjust && planFailed && <LoadFailed title="Couldn't load your current plan" error={planFailure} reason={PLAN_NOT_LOADED} retryLabel="Retry" onRetry={loadPlan} />}
        {adjust && plan && !planFailed && (
          <Box className="org-config__box">
            <Text fw={600}>Current plan</Text>
            <Text size="sm">
              {currentTier ? `${currentTier.label} license — ${usd(currentTier.annual_fee)}/yr · ${plan.status ?? 'active'}` : `Organization license · ${plan.status ?? 'active'}`}
            </Text>
            {plan.periodEnd && (
              <Text size="sm" c={plan.cancelAtPeriodEnd ? 'orange.8' : undefined}>
                {plan.cancelAtPeriodEnd ? 'Ends' : 'Renews'} {new Date(plan.periodEnd).toLocaleDateString()}
              </Text>
            )}
            {plan.cancelAtPeriodEnd ? (
              <Button mt="xs" size="xs" color="green" loading={cancelBusy} onClick={() => void setCancel(false)}>
                Resume plan
              </Button>
            ) : (
              <Button mt="xs" size="xs" color="red" variant="light" loading={cancelBusy} onClick={() => setAskCancel(true)}>
                Cancel plan
              </Button>
            )}
          </Box>
        )}
        {isAuthenticated && creatingOrg && !adjust && (
          <TextInput
            label="Organization name"
            description="We'll create your organization and make you its admin"
            placeholder="e.g. Dept. of Epidemiology, State University"
            value={orgName}
            onChange={(e) => setOrgName(e.currentTarget.value)}
          />
        )}
        <NumberInput
          label="Researcher seats"
          description={`${usd(costs.researcher)} / month each`}
          min={0}
          allowDecimal={false}
          value={entries.researcher}
          onChange={setField('researcher')}
        />
        <NumberInput label="Student seats" description={`${usd(costs.student)} / month each`} min={0} allowDecimal={false} value={entries.student} onChange={setField('student')} />
        <NumberInput
          label="Additional org-admin seats"
          description={`${usd(costs.org_admin)} / month each — one org-admin is included with your license`}
          min={0}
          allowDecimal={false}
          value={entries.extraAdmins}
          onChange={setField('extraAdmins')}
        />
        {tier && (
          <Box className="org-config__box" data-tier={tier.id}>
            <Group justify="space-between" align="flex-start">
              <div>
                <Text fw={600}>Organization license</Text>
                <Text size="sm">
                  {tier.label} · {total} {plural(total, 'seat', 'seats')}
                </Text>
              </div>
              <Badge color="orange" size="lg">
                {usd(tier.annual_fee)} / year
              </Badge>
            </Group>
            {adjust && (
              <Text size="xs" c="dimmed" mt={6}>
                Billed once a year — this year's license is already paid, so adjusting seats never re-bills the full license fee.
              </Text>
            )}
          </Box>
        )}
        {tier && (
          <Box className="org-config__summary">
            <Text fw={600}>{adjust ? 'Your updated monthly seats + annual license' : 'Your monthly seats + annual license'}</Text>
            <Text size="sm">
              {seats.researcher} {plural(seats.researcher, 'researcher', 'researchers')} × {usd(costs.researcher)}/mo
            </Text>
            <Text size="sm">
              + {seats.student} {plural(seats.student, 'student', 'students')} × {usd(costs.student)}/mo
            </Text>
            {seats.extraAdmins > 0 && (
              <Text size="sm">
                + {seats.extraAdmins} {plural(seats.extraAdmins, 'extra org-admin', 'extra org-admins')} × {usd(costs.org_admin)}/mo
              </Text>
            )}
            <Text size="sm">
              + {usd(tier.annual_fee)}/yr license {adjust ? '(billed yearly — already paid this year)' : '(charged today, renews yearly)'}
            </Text>
          </Box>
        )}
        {adjust && tier && direction === 'up' && (
          <Text size="sm">
            This moves you into the {tier.label} license. This year's license is already paid — you're only charged the prorated difference to the new tier for the rest of the
            year, then {usd(tier.annual_fee)}/yr going forward.
          </Text>
        )}
        {adjust && tier && direction === 'down' && (
          <Text size="sm">
            This moves you into the {tier.label} license. Nothing is refunded — you keep the license you already paid for this year, and the lower {usd(tier.annual_fee)}/yr rate
            takes effect at your next renewal.
          </Text>
        )}
        {adjust && reducing && (
          <Text size="sm" c="orange">
            You're reducing seats below your current plan — we'll ask you to confirm before applying.
          </Text>
        )}
        <Button fullWidth size="md" disabled={disabled} loading={busy} onClick={() => void press()}>
          {label}
        </Button>
      </Stack>

      <Modal opened={confirmOpen} onClose={() => setConfirmOpen(false)} centered title="Confirm your plan change">
        <Stack gap="sm">
          {baseline &&
            (
              [
                ['Researcher seats', baseline.researcher, seats.researcher],
                ['Student seats', baseline.student, seats.student],
                ['Extra org-admin seats', baseline.extraAdmins, seats.extraAdmins],
              ] as const
            )
              .filter(([, from, to]) => from !== to)
              .map(([name, from, to]) => (
                <Text size="sm" key={name}>
                  {name}: {from} → <strong>{to}</strong>
                </Text>
              ))}
          {previewLoading && <Loader size="sm" aria-label="Calculating your new charges" />}
          {previewFailed && (
            <Alert color="red" title="Couldn't calculate your new charges">
              <Text size="sm">We couldn't get an exact price preview from Stripe just now. We won't apply the change until we can show you what you'll be charged.</Text>
              <Button mt="sm" size="xs" variant="outline" color="red" onClick={() => void requestPreview()}>
                Retry preview
              </Button>
            </Alert>
          )}
          {preview && <PreviewBox preview={preview} />}
          <Text size="sm">
            Seat changes take effect immediately — Stripe charges any prorated increase for the rest of this billing period today, then bills the new monthly amount each cycle.
            Reductions lower your monthly bill going forward.
          </Text>
          <Text size="sm">
            {direction === 'up' && tier
              ? `Your license moves to the ${tier.label} tier. This year's license is already paid, so you're only charged the prorated difference to the new tier for the rest of the year; it then renews at ${usd(tier.annual_fee)}/yr.`
              : direction === 'down' && tier
                ? `Your license moves to the ${tier.label} tier. Nothing is refunded — you keep the license you already paid for this year, and the lower ${usd(tier.annual_fee)}/yr rate takes effect at your next renewal.`
                : "Your annual license tier is unchanged, so this year's license fee isn't affected."}
          </Text>
          <Group justify="flex-end">
            <Button variant="default" onClick={() => setConfirmOpen(false)}>
              Cancel
            </Button>
            <Button color={reducing ? 'orange' : undefined} disabled={previewLoading || previewFailed || !preview} onClick={() => void confirmAdjust()}>
              {reducing ? 'Yes, reduce seats' : 'Confirm & pay'}
            </Button>
          </Group>
        </Stack>
      </Modal>

      <Modal opened={askCancel} onClose={() => setAskCancel(false)} centered title="Cancel your plan?">
        <Text size="sm">
          Your organization keeps full access until the end of the current billing period, then the plan ends and seats are deactivated. You can resume any time before then.
        </Text>
        <Group justify="flex-end" mt="lg">
          <Button variant="default" onClick={() => setAskCancel(false)}>
            Keep plan
          </Button>
          <Button color="red" onClick={() => void setCancel(true)}>
            Cancel plan
          </Button>
        </Group>
      </Modal>
    </Card>
  );
}

function PreviewBox({ preview }: { preview: Preview }) {
  const difference = monthlyDifference(preview.current_monthly_total, preview.new_monthly_total);
  const tierMoves = preview.current_license_tier && preview.new_license_tier && preview.current_license_tier !== preview.new_license_tier;
  return (
    <Box className="org-config__box" data-preview="">
      <Group justify="space-between">
        <Text size="sm">Monthly seats</Text>
        <Text size="sm">
          {usd(preview.current_monthly_total)} → {usd(preview.new_monthly_total)}
          {difference && (
            <Text span size="sm" c={difference.increase ? 'orange.8' : 'teal.8'} data-difference="">
              {difference.text}
            </Text>
          )}
        </Text>
      </Group>
      <Group justify="space-between">
        <Text size="sm">Annual license</Text>
        <Text size="sm">
          {preview.annual_license === null ? '—' : `${usd(preview.annual_license)}/yr`}
          {tierMoves && (
            <Text span size="sm" c="orange">
              {` (tier ${preview.current_license_tier} → ${preview.new_license_tier})`}
            </Text>
          )}
        </Text>
      </Group>
    </Box>
  );
}

function PaymentStep({ checkout, organizationName, onBack }: { checkout: CheckoutReply; organizationName: string; onBack: () => void }) {
  return (
    <Card className="org-config" padding="xl" radius="lg" withBorder>
      <Stack gap="md">
        <Title order={1} size="h2">
          Complete your payment
        </Title>
        <Text c="dimmed">{organizationName ? `${organizationName} — ` : ''}the license is charged today; seats bill monthly.</Text>
        <Box className="org-config__box">
          <Group justify="space-between">
            <Text size="sm">Monthly seats</Text>
            <Text size="sm" fw={600}>
              {usd(checkout.monthly_total)}/mo
            </Text>
          </Group>
          {checkout.annual_license !== null && (
            <Group justify="space-between">
              <Text size="sm">Annual license{checkout.license_tier ? ` (${checkout.license_tier})` : ''}</Text>
              <Text size="sm" fw={600}>
                {usd(checkout.annual_license)}/yr
              </Text>
            </Group>
          )}
        </Box>
        {paymentsConfigured() ? (
          <CardForm clientSecret={checkout.client_secret} />
        ) : (
          <Alert color="orange" title="Stripe publishable key not set">
            Set the build setting STRIPE_PUBLISHABLE_KEY (VITE_STRIPE_PUBLISHABLE_KEY in the front end's environment file, web/.env) and restart the development server.
          </Alert>
        )}
        <Button variant="subtle" size="xs" onClick={onBack} style={{ alignSelf: 'flex-start' }}>
          Back
        </Button>
      </Stack>
    </Card>
  );
}

function CardForm({ clientSecret }: { clientSecret: string }) {
  const script = useLoad(loadPaymentScript);
  const { reload } = script;
  useEffect(() => {
    void reload();
  }, [reload]);
  const { state } = script;
  if (state.status === 'failed') {
    return <LoadFailed title={couldNotLoad('the payment form')} error={state.error} reason={PAYMENT_SCRIPT_UNREACHABLE} onRetry={reload} />;
  }
  if (state.status === 'loading') {
    return (
      <Center py="lg">
        <Loader aria-label="Loading the payment form" />
      </Center>
    );
  }
  return (
    <Elements stripe={state.data} options={{ clientSecret, appearance: STRIPE_APPEARANCE }}>
      <PayForm />
    </Elements>
  );
}

function PayForm() {
  const stripe = useStripe();
  const elements = useElements();
  const [paying, setPaying] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function pay() {
    if (!stripe || !elements) return;
    setError(null);
    setPaying(true);
    // On success the provider leaves the page for the return address.
    const result = await stripe.confirmPayment({ elements, confirmParams: { return_url: `${window.location.origin}/payments/success` } });
    if (result?.error) setError(result.error.message || 'Payment could not be completed.');
    setPaying(false);
  }

  return (
    <Stack gap="md">
      <PaymentElement />
      {error && (
        <Alert color="red" role="alert">
          {error}
        </Alert>
      )}
      <Button fullWidth size="md" disabled={!stripe || !elements} loading={paying} onClick={() => void pay()}>
        Pay &amp; activate
      </Button>
    </Stack>
  );
}
