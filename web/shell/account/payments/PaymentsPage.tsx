import { Badge, Button, Card, Group, Loader, Modal, SimpleGrid, Text, ThemeIcon, Title } from '@mantine/core';
import { useEffect, useState } from 'react';
import { Link } from 'react-router';

import { cancelPendingPlanChange, changePlan, checkoutPlan } from '../billing/billing-calls';
import { useProfile, type ProfileValue } from '../../kit/session/use-profile';
import { plans, type PlanEntry } from '../billing/plan-config';
import { usePricing } from '../billing/pricing';
import { stripeRedirect } from '../../kit/desktop/stripe-redirect';
import { notifyError, notifySuccess } from '../../kit/notices/notify';
import { usePageMeta } from '../../kit/events/usePageMeta';
import { BackLink } from '../legal/LegalPages';
import { useSession } from '../../kit/session/SessionProvider';
import { OrgConfigurator } from './OrgConfigurator';
import { TimeoutError, changeNotice, changeWording, longDate, planTitle, withTimeout, type ChangeReply } from './payment-helpers';
import './payments.css';

export const TOKEN_TIMEOUT_MS = 20_000;
export const CHECKOUT_TIMEOUT_MS = 45_000;
const TOKEN_TIMEOUT_MESSAGE = 'Could not confirm your session. Please refresh the page and try again.';
const CHECKOUT_TIMEOUT_MESSAGE = 'Checkout is taking longer than expected. Please try again in a moment.';
const PAYING = new Set(['active', 'trialing', 'past_due']);

const Tick = ({ size = 16 }: { size?: number }) => (
  <svg viewBox="0 0 24 24" width={size} height={size} aria-hidden="true">
    <path d="M5 12.5l4.5 4.5L19 7.5" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);

function DoneCard({ title, text }: { title: string; text: string }) {
  return (
    <Card className="payments-done" padding="xl" radius="lg" withBorder>
      <ThemeIcon size={56} radius={56} color="teal" variant="light">
        <Tick size={28} />
      </ThemeIcon>
      <Title order={1} size="h2">
        {title}
      </Title>
      <Text c="dimmed">{text}</Text>
      <Button component={Link} to="/workspace">
        Go to your workspace
      </Button>
    </Card>
  );
}

/** "/payments": the plans, the organisation configurator, or a short answer for who has nothing to buy. */
export default function PaymentsPage() {
  usePageMeta('Plans | Folvendrix');
  const profile = useProfile();
  const credits = profile.credits;
  const [view, setView] = useState<'plans' | 'enterprise'>('plans');

  let face;
  if (profile.loading) {
    face = (
      <div className="payments-center">
        <Loader aria-label="Loading your plan" />
      </div>
    );
  } else if (credits?.role === 'admin') {
    face = <DoneCard title="You have full access" text="Platform administrators have unlimited access, so there's no plan to purchase here." />;
  } else if (credits?.org_role && credits.org_role !== 'org-admin') {
    face = (
      <DoneCard
        title="You're all set"
        text={`You're part of ${credits.organization_name || 'your organization'}, and your access is covered by your organization's plan. Happy researching!`}
      />
    );
  } else if (credits?.org_role === 'org-admin') {
    face = <OrgConfigurator profile={profile} backTo="/workspace" />;
  } else {
    face = (
      <div className="ChooseAPlanViews">
        <div key={view} className="ChooseAPlanLayer ChooseAPlanLayer--enter">
          {view === 'plans' ? <PlanList profile={profile} onEnterprise={() => setView('enterprise')} /> : <OrgConfigurator profile={profile} onBack={() => setView('plans')} />}
        </div>
      </div>
    );
  }
  return (
    <div className="ChooseAPlanContainer">
      <BackLink to="/workspace">Back to workspace</BackLink>
      <div className="ChooseAPlanContent">{face}</div>
    </div>
  );
}

function PlanList({ profile, onEnterprise }: { profile: ProfileValue; onEnterprise: () => void }) {
  const { isAuthenticated, signIn, getAccessToken } = useSession();
  const pricing = usePricing();
  const credits = profile.credits;
  const [selected, setSelected] = useState<string>('premium');
  const [busyKey, setBusyKey] = useState<string | null>(null);
  const [optimistic, setOptimistic] = useState<string | null>(null);
  const [pending, setPending] = useState<{ plan: string; at: string | null } | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);

  const pendingKey = credits?.pending_plan_key ?? null;
  const pendingAt = credits?.pending_plan_effective_at ?? null;
  useEffect(() => {
    setPending(pendingKey ? { plan: pendingKey, at: pendingAt } : null);
  }, [pendingKey, pendingAt]);
  useEffect(() => {
    if (optimistic && credits?.subscription_plan === optimistic) setOptimistic(null);
  }, [optimistic, credits?.subscription_plan]);

  const current = optimistic ?? credits?.subscription_plan ?? null;
  const hasActivePlan = Boolean(current) && !credits?.org_role && PAYING.has(credits?.subscription_status ?? '');

  async function checkout(plan: PlanEntry) {
    setBusyKey(plan.key);
    try {
      const token = await withTimeout(getAccessToken(), TOKEN_TIMEOUT_MS, TOKEN_TIMEOUT_MESSAGE);
      const reply = await withTimeout(checkoutPlan(token, plan.key), CHECKOUT_TIMEOUT_MS, CHECKOUT_TIMEOUT_MESSAGE);
      stripeRedirect(reply.url);
      // Leaving for the provider (or handed to the browser): the card stays busy.
    } catch (error) {
      notifyError('Checkout failed', error, error instanceof TimeoutError ? error.message : 'Could not start checkout. Please try again.');
      setBusyKey(null);
    }
  }

  async function applyChange(key: string) {
    setConfirming(null);
    setBusyKey(key);
    try {
      const token = await getAccessToken();
      const reply = (await changePlan(token, key)) as ChangeReply;
      if (reply?.pending) setPending({ plan: key, at: reply.effective_at ?? null });
      else if (reply?.subscription_plan) setOptimistic(reply.subscription_plan);
      profile.refresh();
      const notice = changeNotice(reply, key);
      notifySuccess(notice.title, notice.message);
    } catch (error) {
      notifyError('Plan change failed', error, 'Could not change your plan. Please try again.');
    } finally {
      setBusyKey(null);
    }
  }

  async function cancelPending() {
    setBusyKey('cancel-pending');
    try {
      const token = await getAccessToken();
      await cancelPendingPlanChange(token);
      setPending(null);
      profile.refresh();
      notifySuccess('Change cancelled', "You'll stay on your current plan.");
    } catch (error) {
      notifyError('Cancellation failed', error, 'Could not cancel the scheduled change. Please try again.');
    } finally {
      setBusyKey(null);
    }
  }

  function choose(plan: PlanEntry) {
    if (plan.type === 'enterprise') {
      onEnterprise();
      return;
    }
    setSelected(plan.key);
    if (hasActivePlan && current === plan.key) return;
    if (!isAuthenticated) {
      void signIn({ returnTo: '/payments', authorizationParams: { screen_hint: 'signup' } });
      return;
    }
    if (profile.failed) {
      notifyError('We could not load your subscription', null, profile.failureReason ?? 'This is a connection problem. Please refresh and try again.');
      profile.refresh();
      return;
    }
    if (hasActivePlan) setConfirming(plan.key);
    else void checkout(plan);
  }

  const wording = confirming && current ? changeWording(current, confirming, pricing) : null;
  return (
    <div className="payments-plans">
      <Title order={1} ta="center">
        Choose your plan
      </Title>
      <Text ta="center" mt={4}>
        Change or cancel anytime.
      </Text>
      <Text ta="center" c="dimmed" maw="36rem" mx="auto" mt={4}>
        Share reviews on every plan. Organizations set whether sharing is off, limited to members, or open to anyone.
      </Text>
      {!isAuthenticated && (
        <Text ta="center" c="dimmed" mt={4}>
          You'll create an account (or sign in) after picking a plan.
        </Text>
      )}
      <SimpleGrid cols={{ base: 1, sm: 3 }} spacing="lg" className="payments-grid">
        {plans.map((plan) => {
          const individual = plan.type !== 'enterprise';
          const isCurrent = individual && hasActivePlan && current === plan.key;
          const isPending = individual && pending?.plan === plan.key;
          const price = plan.key === 'student' ? `$${pricing.plan.student}` : plan.key === 'premium' ? `$${pricing.plan.premium}` : plan.price;
          const label = !individual ? plan.cta : isCurrent ? 'Current plan' : isPending ? 'Cancel this change' : hasActivePlan ? `Switch to ${plan.title}` : plan.cta;
          const act = () => (isPending ? void cancelPending() : choose(plan));
          const busy = isPending ? busyKey === 'cancel-pending' : busyKey === plan.key;
          const classes = ['ChooseAPlanCards'];
          if (isCurrent) classes.push('is-current');
          else if (selected === plan.key) classes.push('is-selected');
          if (plan.highlighted) classes.push('is-highlighted');
          return (
            <Card
              key={plan.key}
              className={classes.join(' ')}
              data-plan={plan.key}
              data-disabled={isCurrent || undefined}
              padding="lg"
              radius="lg"
              withBorder
              onClick={isCurrent ? undefined : act}
            >
              <div className="ChooseAPlanCards__badge">
                {isCurrent ? (
                  <Badge color="teal">Current plan</Badge>
                ) : isPending ? (
                  <Badge color="orange">Starts {longDate(pending?.at)}</Badge>
                ) : plan.highlighted ? (
                  <Badge>Most popular</Badge>
                ) : null}
              </div>
              <Title order={2} size="h3">
                {plan.title}
              </Title>
              <Text className="ChooseAPlanCards__tagline">{plan.tagline}</Text>
              <Group gap={6} align="baseline" mt="sm">
                <Text className="ChooseAPlanCards__price">{price}</Text>
                {plan.period && <Text c="dimmed">{plan.period}</Text>}
              </Group>
              <ul className="ChooseAPlanCards__features">
                {plan.features.map((feature) => (
                  <li key={feature}>
                    <Tick />
                    <span>{feature}</span>
                  </li>
                ))}
              </ul>
              <Button
                mt="auto"
                fullWidth
                variant={isCurrent ? 'default' : plan.highlighted ? 'filled' : 'light'}
                disabled={isCurrent}
                loading={busy}
                onClick={(event) => {
                  event.stopPropagation();
                  act();
                }}
              >
                {label}
              </Button>
            </Card>
          );
        })}
      </SimpleGrid>
      <Text ta="center" size="sm" c="dimmed" mt="lg">
        By subscribing, you agree to our <Link to="/terms">Terms</Link>.
      </Text>
      <Modal opened={wording !== null} onClose={() => setConfirming(null)} centered title={wording?.title}>
        {wording && (
          <>
            <Text size="sm">{wording.parts.map((part, at) => (part.bold ? <strong key={at}>{part.text}</strong> : <span key={at}>{part.text}</span>))}</Text>
            <Group justify="flex-end" mt="lg">
              <Button variant="default" onClick={() => setConfirming(null)}>
                Cancel
              </Button>
              <Button color="orange" onClick={() => confirming && void applyChange(confirming)}>
                {wording.confirm}
              </Button>
            </Group>
          </>
        )}
      </Modal>
    </div>
  );
}

export { planTitle };
