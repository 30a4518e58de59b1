// Plan, seats and billing: the plan cards, the seat table, the add-seats dialog, the billing
// portal and the payment-failure banner.
import { Alert, Anchor, Button, Group, Modal, NumberInput, Stack, Text, Tooltip } from '@mantine/core';
import { useState } from 'react';
import { Link } from 'react-router';

import { addSeats } from './org-calls';
import { contactSalesPath, formatDollars } from '../../shell/account';
import { formatShortDate } from '../../shell/kit/format/display-format';
import { usePricing } from '../../shell/account';
import {
  addedSeatsSummary,
  contractBillingSummary,
  contractNotice,
  contractStartNotice,
  paymentIssueNotice,
  seatPools,
  showContactSales,
  subscriptionStatusText,
  termProgress,
} from '../../shell/account';
import { ConsoleKv, ConsoleKvCard, ConsoleSection } from '../../shell/kit/components/ConsoleShell';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { addSeatsTotal, chargeSentence, readSeatCount, seatBar, seatRate, seatRows } from './billing-model';
import { toastError, toastSuccess } from './console-actions';
import { planLabel, planStatus, statusPillText } from './plan-status';
import type { ConsoleSeats } from './records';

const BAR_COLOURS = { none: 'var(--color-border-strong)', bad: 'var(--mark-bad)', warn: 'var(--mark-warn)', ok: 'var(--accent-text)' } as const;

export function SeatTable({ seats }: { seats: ConsoleSeats | null }) {
  const rows = seatRows(seats);
  if (rows.length === 0) return null;
  return (
    <div className="console-card">
      <table className="console-table">
        <thead>
          <tr>
            <th>Seat type</th>
            <th>Assigned</th>
            <th>Available</th>
            <th>Added</th>
            <th>Usage</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const bar = seatBar(row);
            return (
              <tr key={row.label}>
                <td>{row.label}</td>
                <td>
                  {row.used} of {row.total}
                </td>
                <td>{Math.max(0, row.total - row.used)}</td>
                <td>{row.added > 0 ? row.added : '—'}</td>
                <td>
                  <div
                    className="console-ubar"
                    style={{ width: 120 }}
                    role="meter"
                    aria-label={`${row.label} seats in use`}
                    aria-valuemin={0}
                    aria-valuemax={Math.max(row.total, 1)}
                    aria-valuenow={row.used}
                    data-tone={bar.tone}
                  >
                    <span style={{ width: `${bar.percent}%`, background: BAR_COLOURS[bar.tone] }} />
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

export function StatusPillWithHint({ seats }: { seats: ConsoleSeats }) {
  const status = planStatus(seats);
  const pill = (
    <StatusPill tone={status.tone} dot={status.tone === 'ok'}>
      {statusPillText(status)}
    </StatusPill>
  );
  const explanation = seats.subscription_status ? subscriptionStatusText[seats.subscription_status] : undefined;
  if (!explanation) return pill;
  return (
    <Tooltip
      multiline
      w={260}
      label={
        <>
          <b>{seats.subscription_status}</b>
          <br />
          {explanation}
        </>
      }
    >
      <span>{pill}</span>
    </Tooltip>
  );
}

export function PaymentFailureBanner({ seats, onPortal }: { seats: ConsoleSeats; onPortal: () => void }) {
  const text = paymentIssueNotice(seats);
  if (!text || seats.awaiting_billing) return null;
  return (
    <Alert color="red" variant="light">
      <Group justify="space-between" wrap="wrap" gap="sm">
        <Text size="sm">{text}</Text>
        <Button size="xs" color="red" variant="outline" onClick={onPortal}>
          Manage billing
        </Button>
      </Group>
    </Alert>
  );
}

function ContractPlan({ seats, onAddSeats }: { seats: ConsoleSeats; onAddSeats: () => void }) {
  const trial = seats.contract_kind === 'trial';
  const summary = contractBillingSummary(seats);
  const term = termProgress(seats);
  const added = addedSeatsSummary(seats);
  const notice = contractNotice(seats);
  const start = contractStartNotice(seats);
  const bothDates = seats.contract_starts_at && seats.contract_ends_at;
  return (
    <ConsoleSection
      id="plan"
      title="Plan"
      hint={trial ? 'What your trial includes.' : 'What your contract includes. Changes go through your Folvendrix contact.'}
      action={
        <>
          {showContactSales(seats) && (
            <Button component={Link} to={contactSalesPath} variant="default" size="xs">
              Contact sales
            </Button>
          )}
          {seats.can_add_seats && (
            <Button size="xs" onClick={onAddSeats}>
              Add seats
            </Button>
          )}
        </>
      }
    >
      <ConsoleKvCard>
        <ConsoleKv label="Plan">
          <Group gap="xs">
            {trial ? 'Trial' : 'Contract'} <StatusPillWithHint seats={seats} />
          </Group>
        </ConsoleKv>
        {bothDates && (
          <ConsoleKv label="Term">
            {formatShortDate(seats.contract_starts_at)} – {formatShortDate(seats.contract_ends_at)}
            {term.termLabel && <div className="console-kv__sub">{term.termLabel}</div>}
          </ConsoleKv>
        )}
        {summary && (
          <ConsoleKv label="Billing">
            {summary.fee}
            {summary.added && ` ${summary.added}`}
            <div className="console-kv__sub">{summary.total} in total</div>
          </ConsoleKv>
        )}
        {summary?.collection && <ConsoleKv label="Collection">{summary.collection}</ConsoleKv>}
        {added && (
          <ConsoleKv label="Added seats">
            {added}
            {seats.billing_interval === 'term' ? '. Charged when added.' : ''}
          </ConsoleKv>
        )}
      </ConsoleKvCard>
      {!seats.can_add_seats && seats.add_seats_blocker && (
        <Text c="dimmed" size="sm">
          {seats.add_seats_blocker}
        </Text>
      )}
      {trial && seats.trial_converts && seats.contract_ends_at && (
        <Text c="dimmed" size="sm">
          Converts to a contract on {formatShortDate(seats.contract_ends_at)}.
        </Text>
      )}
      {start && (
        <Text c="dimmed" size="sm">
          {start}
        </Text>
      )}
      {notice && (
        <Alert color="orange" variant="light">
          <Group justify="space-between" gap="sm">
            <Text size="sm">{notice.message}</Text>
            {notice.withAction && (
              <Anchor component={Link} to={contactSalesPath} size="sm" fw={600}>
                Contact sales
              </Anchor>
            )}
          </Group>
        </Alert>
      )}
    </ConsoleSection>
  );
}

function SubscriptionPlan({ seats, onPortal }: { seats: ConsoleSeats; onPortal: () => void }) {
  return (
    <ConsoleSection title="Plan" hint="What the organization is licensed for.">
      <div className="console-card org-plan-card">
        <Group justify="space-between" wrap="wrap" gap="md">
          <Stack gap={4}>
            <Group gap="xs">
              <Text fw={700} size="lg" tt="capitalize">
                {planLabel(seats)}
              </Text>
              <StatusPillWithHint seats={seats} />
            </Group>
            {seats.current_period_end &&
              (seats.cancel_at_period_end ? (
                <Text size="sm" c="orange">
                  Cancels on {formatShortDate(seats.current_period_end)}
                </Text>
              ) : (
                <Text size="sm" c="dimmed">
                  Renews {formatShortDate(seats.current_period_end)}
                </Text>
              ))}
          </Stack>
          <div className="org-stack-buttons">
            <Button component={Link} to={contactSalesPath} variant="default">
              Contact sales
            </Button>
            <Button onClick={onPortal}>Manage billing</Button>
          </div>
        </Group>
      </div>
    </ConsoleSection>
  );
}

export function BillingTab({ seats, onAddSeats, onPortal }: { seats: ConsoleSeats | null; onAddSeats: () => void; onPortal: () => void }) {
  return (
    <div className="console-body">
      {seats?.billing_mode === 'contract' ? (
        <ContractPlan seats={seats} onAddSeats={onAddSeats} />
      ) : (
        seats?.subscription_status && <SubscriptionPlan seats={seats} onPortal={onPortal} />
      )}
      <ConsoleSection id="seats" title="Seats" hint="Added seats are charged for the rest of the current period.">
        <SeatTable seats={seats} />
      </ConsoleSection>
      {seats?.has_billing_portal && (
        <ConsoleSection id="payment" title="Payment method" hint="Update the card or bank account, or download invoices and receipts.">
          <div>
            <button type="button" className="console-text-action" onClick={onPortal}>
              Manage billing <span aria-hidden>↗</span>
            </button>
          </div>
        </ConsoleSection>
      )}
    </div>
  );
}

const EMPTY_COUNTS = Object.fromEntries(seatPools.map(({ pool }) => [pool, 0])) as Record<string, number>;

export function AddSeatsDialog({
  opened,
  seats,
  onClose,
  onAdded,
  token,
}: {
  opened: boolean;
  seats: ConsoleSeats;
  onClose: () => void;
  onAdded: (next: ConsoleSeats) => void;
  token: () => Promise<string>;
}) {
  const pricing = usePricing();
  const [counts, setCounts] = useState<Record<string, number>>(EMPTY_COUNTS);
  const [busy, setBusy] = useState(false);
  const total = addSeatsTotal(seats, counts, pricing);
  const close = () => {
    if (busy) return;
    setCounts(EMPTY_COUNTS);
    onClose();
  };
  const send = async () => {
    setBusy(true);
    try {
      const next = (await addSeats(await token(), counts)) as ConsoleSeats;
      toastSuccess('Seats added.');
      setCounts(EMPTY_COUNTS);
      onAdded(next);
      onClose();
    } catch (error) {
      toastError(error, 'Could not add seats.');
    } finally {
      setBusy(false);
    }
  };
  const endDate = seats.contract_ends_at ? formatShortDate(seats.contract_ends_at) : null;
  return (
    <Modal opened={opened} onClose={close} title="Add seats" centered>
      <Stack gap="sm">
        {seatPools.map(({ pool, label }) => (
          <NumberInput
            key={pool}
            label={label}
            description={`${formatDollars(seatRate(seats, pool, pricing))} / seat / month`}
            min={0}
            max={500}
            allowDecimal={false}
            allowNegative={false}
            clampBehavior="strict"
            value={counts[pool]}
            onChange={(value) => setCounts((c) => ({ ...c, [pool]: readSeatCount(value) }))}
          />
        ))}
        <Group justify="space-between">
          <Text fw={600}>{total.label}</Text>
          <Text fw={700} data-testid="add-seats-total">
            {formatDollars(total.amount)}
          </Text>
        </Group>
        <Text size="sm" c="dimmed">
          {chargeSentence(seats, endDate)} Seats can be added but not removed during your contract.
        </Text>
        <Button fullWidth loading={busy} disabled={Object.values(counts).every((n) => n === 0)} onClick={() => void send()}>
          Add seats
        </Button>
      </Stack>
    </Modal>
  );
}
