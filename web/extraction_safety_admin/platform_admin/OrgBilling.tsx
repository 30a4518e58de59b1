// What an organisation pays: its seats with their prices, and how it is billed, with the
// contract, renewal, trial, payment provider and failed-payment states.
import { Anchor, Button, Group, Stack, Table, Text } from '@mantine/core';

import { contractBillingSummary, formatCents } from '../../shell/account';
import { formatShortDate } from '../../shell/kit/format/display-format';
import { dashboardLink } from './calls';
import type { OrgOpeners } from './org-actions';
import { canRenew, seatRows, type PlatformOrg } from './org-model';
import { SubscriptionStatusPill as SubscriptionPill } from './widgets';

export function SeatsAndPrices({ org }: { org: PlatformOrg }) {
  const rows = seatRows(org);
  return (
    <div>
      <Text fw={700} mb={6}>
        Seats and prices
      </Text>
      <Table fz="sm">
        <Table.Thead>
          <Table.Tr>
            <Table.Th>Plan</Table.Th>
            <Table.Th>Seats</Table.Th>
            <Table.Th>Price / added seat</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {rows.map((r) => (
            <Table.Tr key={r.pool}>
              <Table.Td>{r.label}</Table.Td>
              <Table.Td>
                {r.seats}
                {r.added > 0 ? ` (${r.added} added)` : ''}
              </Table.Td>
              <Table.Td>{typeof r.rate === 'number' ? formatCents(r.rate) : 'List price'}</Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
    </div>
  );
}

export function paymentFailedText(org: PlatformOrg): string {
  const tail = !org.awaiting_billing && !org.first_payment_pending ? ' Access continues, and staff were emailed.' : ' Staff were emailed.';
  return `Payment failed ${formatShortDate(org.payment_failed_at)}.${tail}`;
}

export function BillingBlock({ org, openers }: { org: PlatformOrg; openers: OrgOpeners }) {
  if (org.billing_mode !== 'contract') {
    return <Text size="sm">{org.has_self_serve_subscription ? 'Self-serve subscription through Stripe checkout.' : 'No billing set up.'}</Text>;
  }
  const summary = contractBillingSummary(org);
  return (
    <Stack gap={6}>
      {summary ? (
        <div>
          <Text size="sm" fw={600}>
            {summary.total}
            {summary.collection ? ` · ${summary.collection}` : ''}
          </Text>
          {summary.added && (
            <Text size="xs" c="dimmed">
              {summary.fee} {summary.added}
            </Text>
          )}
        </div>
      ) : (
        <Text size="sm">—</Text>
      )}
      {org.renewal_due && org.contract_ends_at && canRenew(org) && (
        <Group gap="xs">
          <Text size="sm" c="orange">
            Renewal due: ends {formatShortDate(org.contract_ends_at)}.
          </Text>
          <Button size="compact-xs" variant="light" color="orange" onClick={() => openers.renew(org)}>
            Renew…
          </Button>
        </Group>
      )}
      {org.contract_kind === 'trial' && org.trial_requires_billing && org.awaiting_billing && <Text size="sm">Billing information required.</Text>}
      {org.contract_kind === 'trial' && org.trial_converts && (
        <Text size="sm">
          Converts on {formatShortDate(org.contract_ends_at)} to a contract until {formatShortDate(org.converted_ends_at)}
          {summary ? `, ${summary.fee}` : ''}.
        </Text>
      )}
      <Group gap="xs">
        <Text size="sm" c="dimmed">
          Stripe status
        </Text>
        <SubscriptionPill status={org.contract_billing_status} />
      </Group>
      <Text size="sm">
        {org.billing_setup_at
          ? `Billing set up ${formatShortDate(org.billing_setup_at)}`
          : org.bank_verification_pending
            ? "Verifying the customer's bank account"
            : 'Awaiting billing'}
      </Text>
      {org.payment_failed_at && (
        <Text size="sm" fw={700} c="red">
          {paymentFailedText(org)}
        </Text>
      )}
      <Group gap="md">
        {org.stripe_customer_id && (
          <Anchor size="sm" href={dashboardLink('customers', org.stripe_customer_id)} target="_blank" rel="noopener noreferrer">
            Open customer in Stripe
          </Anchor>
        )}
        {org.contract_subscription_id && (
          <Anchor size="sm" href={dashboardLink('subscriptions', org.contract_subscription_id)} target="_blank" rel="noopener noreferrer">
            Open subscription in Stripe
          </Anchor>
        )}
      </Group>
    </Stack>
  );
}
