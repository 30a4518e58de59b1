import { Alert, Anchor, Badge, Button, Center, Group, Loader, Paper, Progress, Stack, Text, Title } from '@mantine/core';
import { confirmAction } from '../../../kit/components/PendingAction';
import { useCallback, useEffect, useState } from 'react';
import { Link, useNavigate } from 'react-router';

import { cancelPendingPlanChange, getBillingSummary, openBillingPortal, setCancelAtPeriodEnd } from '../billing-calls';
import { ApiError } from '../../../kit/api/client';
import { stripeRedirect } from '../../../kit/desktop/stripe-redirect';
import { bus } from '../../../kit/events/event-dispatcher';
import { notifySuccess } from '../../../kit/notices/notify';
import { usePageMeta } from '../../../kit/events/usePageMeta';
import { useSession } from '../../../kit/session/SessionProvider';
import { LoadFailed } from '../../../kit/components/LoadFailed';
import { ConsoleHeader } from '../../../kit/components/ConsoleShell';
import { BuyCreditsModal } from '../BuyCreditsModal';
import { billingView, type BillingSummary } from './billing-view';
import './billing.css';

type BusyKey = 'cancel' | 'resume' | 'pending' | 'portal';

export default function BillingPage() {
  usePageMeta('Billing | Folvendrix');
  const { getAccessToken } = useSession();
  const navigate = useNavigate();
  const [summary, setSummary] = useState<BillingSummary | null>(null);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [busy, setBusy] = useState<BusyKey | null>(null);
  const [buying, setBuying] = useState(false);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const reply = (await getBillingSummary(await getAccessToken())) as BillingSummary | null;
      setSummary(reply);
      setFailed(false);
    } catch {
      setFailed(true);
    } finally {
      setLoading(false);
    }
  }, [getAccessToken]);

  useEffect(() => {
    void load();
  }, [load]);

  const run = async (key: BusyKey, title: string, action: (token: string) => Promise<void>) => {
    setBusy(key);
    try {
      await action(await getAccessToken());
      notifySuccess(title, '');
      bus().emit('credits_changed');
      setBusy(null);
      await load();
    } catch (error) {
      bus().emit('notification', {
        type: 'error',
        title: 'Something went wrong',
        message: error instanceof ApiError ? error.message : 'Please try again in a moment.',
      });
      setBusy(null);
    }
  };

  const view = summary ? billingView(summary) : null;

  const confirmCancel = () => {
    if (!view) return;
    confirmAction({
      title: 'Cancel your subscription?',
      centered: true,
      children: <Text size="sm">{view.cancelQuestion}</Text>,
      labels: { confirm: 'Cancel subscription', cancel: 'Keep my plan' },
      confirmProps: { color: 'red' },
      onConfirm: () => run('cancel', 'Subscription cancelled', (token) => setCancelAtPeriodEnd(token, true).then(() => {})),
    });
  };

  if (loading) {
    return (
      <div className="console-page billing-page">
        <Paper className="console-card" mih="30vh" p="xl">
          <Center mih="30vh">
            <Loader />
          </Center>
        </Paper>
      </div>
    );
  }

  return (
    <div className="console-page billing-page">
      <ConsoleHeader title="Billing" />
      <Stack gap="lg" mt="lg">
        {failed || !view || !summary ? (
          <LoadFailed
            title="We couldn't load your billing details"
            error={null}
            reason="This is a connection problem, not a change to your account — nothing has been cancelled or charged."
            onRetry={load}
          />
        ) : (
          <>
            <Paper className="console-card billing-card" p="lg" data-plan-card="">
              <Text size="xs" tt="uppercase" fw={600} c="dimmed">
                Current plan
              </Text>
              <Group gap="sm" mt={4} align="center">
                <Title order={2} tt="capitalize" className="billing-plan-title">
                  {view.title}
                </Title>
                {view.badge ? (
                  <Badge color={view.badge.color} variant="light">
                    {view.badge.text}
                  </Badge>
                ) : null}
              </Group>
              {view.coveredText ? (
                <Text size="sm" mt="sm">
                  {view.coveredText}
                </Text>
              ) : (
                <Stack gap="sm" mt="sm">
                  {view.cancelNotice ? (
                    <Alert color="orange" variant="light">
                      {view.cancelNotice}
                    </Alert>
                  ) : view.renewsText ? (
                    <Text size="sm" c="dimmed">
                      {view.renewsText}
                    </Text>
                  ) : null}
                  {view.pendingParts ? (
                    <Alert color="blue" variant="light" title="Plan change scheduled">
                      <Stack gap="xs" align="flex-start">
                        <Text size="sm" data-pending-text="">
                          Moving to <span className="billing-plan-key">{view.pendingParts.key}</span>
                          {view.pendingParts.rest}
                        </Text>
                        <Button
                          size="xs"
                          variant="light"
                          loading={busy === 'pending'}
                          onClick={() => void run('pending', 'Scheduled change cancelled', (token) => cancelPendingPlanChange(token).then(() => {}))}
                        >
                          Cancel this change
                        </Button>
                      </Stack>
                    </Alert>
                  ) : null}
                  <Group gap="sm">
                    {summary.can_change_tier ? <Button onClick={() => navigate('/payments')}>Change plan</Button> : null}
                    {!summary.plan ? <Button onClick={() => navigate('/payments')}>Choose a plan</Button> : null}
                    {summary.can_cancel ? (
                      <Button color="red" variant="light" loading={busy === 'cancel'} onClick={confirmCancel}>
                        Cancel subscription
                      </Button>
                    ) : null}
                    {summary.cancel_at_period_end ? (
                      <Button
                        variant="light"
                        loading={busy === 'resume'}
                        onClick={() => void run('resume', 'Subscription resumed', (token) => setCancelAtPeriodEnd(token, false).then(() => {}))}
                      >
                        Resume subscription
                      </Button>
                    ) : null}
                  </Group>
                </Stack>
              )}
            </Paper>

            <Paper className="console-card billing-card" p="lg" data-credits-card="">
              <Group justify="space-between" align="flex-start">
                <div>
                  <Text size="xs" tt="uppercase" fw={600} c="dimmed">
                    Credits available
                  </Text>
                  <Text className="billing-total" fw={700} data-total-available="">
                    {view.totalAvailable}
                  </Text>
                </div>
                <Button color="var(--color-buy)" onClick={() => setBuying(true)}>
                  Buy more credits
                </Button>
              </Group>
              <Stack gap={6} mt="md">
                <Group justify="space-between">
                  <Text size="sm" fw={600}>
                    Monthly allowance
                  </Text>
                  <Text size="sm">{view.monthlyText}</Text>
                </Group>
                <Progress value={view.monthlyPercent} color="var(--primary-color)" aria-label="Monthly allowance left" />
                <Text size="xs" c="dimmed">
                  Resets on the 1st of each month.
                </Text>
              </Stack>
              {view.purchased ? (
                <Stack gap={4} mt="md" data-purchased-row="">
                  <Group justify="space-between">
                    <Text size="sm" fw={600}>
                      Purchased credits
                    </Text>
                    <Text size="sm">{view.purchased.count}</Text>
                  </Group>
                  <Text size="xs" c="dimmed">
                    {view.purchased.caption}
                  </Text>
                </Stack>
              ) : null}
            </Paper>

            {summary.has_billing_portal ? (
              <Paper className="console-card billing-card" p="lg" data-portal-card="">
                <Group justify="space-between" align="center">
                  <div>
                    <Text fw={600}>Payment method & invoices</Text>
                    <Text size="sm" c="dimmed">
                      Update your card, billing address, or download receipts.
                    </Text>
                  </div>
                  <Button
                    variant="default"
                    loading={busy === 'portal'}
                    onClick={() =>
                      void run('portal', 'Opening billing settings', async (token) => {
                        const { url } = await openBillingPortal(token, 'user');
                        // Checked like every payment address; a refused one throws before anything opens.
                        stripeRedirect(url);
                      })
                    }
                  >
                    Open billing settings
                  </Button>
                </Group>
              </Paper>
            ) : null}

            <Text size="sm" c="dimmed">
              Questions about a charge?{' '}
              <Anchor component={Link} to="/contact">
                Get in touch.
              </Anchor>
            </Text>
          </>
        )}
      </Stack>
      {buying ? (
        <BuyCreditsModal
          opened
          onClose={() => {
            setBuying(false);
            void load();
          }}
        />
      ) : null}
    </div>
  );
}
