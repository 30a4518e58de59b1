// The Overview tab: summary cells, what needs an admin, the seat table and the first members.
import { Anchor, Button, Group, Stack, Table } from '@mantine/core';
import { Link } from 'react-router';

import { contactSalesPath } from '../../shell/account';
import { formatShortDate } from '../../shell/kit/format/display-format';
import { billingCellText, contractBillingSummary, contractNotice, creditColor, seatRoleLabels, termProgress } from '../../shell/account';
import { ConsoleSection, ConsoleSummary, type ConsoleSummaryItem } from '../../shell/kit/components/ConsoleShell';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { SeatTable } from './BillingTab';
import { memberTitle, pendingText, seatsCell, showingText, staleInvitations, staleTitle, usageMeter } from './overview-text';
import { planLabel, shortPlanLabel } from './plan-status';
import type { ConsoleRecords, OrgMember } from './records';
import { failedAny, RecordFailed } from './RecordFailed';

export function UsageBar({ used, total, label }: { used: number; total: number; label: string }) {
  const meter = usageMeter(used, total);
  return (
    <div
      className={`console-ubar${meter.tone === 'warn' ? ' console-ubar--warn' : meter.tone === 'bad' ? ' console-ubar--bad' : ''}`}
      role="meter"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={total}
      aria-valuenow={used}
      data-tone={meter.tone}
    >
      <span style={{ width: `${meter.percent}%` }} />
    </div>
  );
}

export function RolePill({ member }: { member: OrgMember }) {
  if (member.status === 'invited') return <StatusPill tone="warn">Invited</StatusPill>;
  const role = member.org_role ?? '';
  const label = role === '' ? 'Member' : (seatRoleLabels[role as keyof typeof seatRoleLabels] ?? role);
  return <StatusPill tone={role === 'org-admin' ? 'info' : 'neu'}>{label}</StatusPill>;
}

export function CreditsFigure({ member }: { member: OrgMember }) {
  if (member.org_role === 'unlimited') return <span>Unlimited</span>;
  const credits = member.total_credits ?? 0;
  return (
    <span style={{ color: creditColor(credits), fontWeight: 600 }} title={`${credits} credits available`}>
      {credits.toLocaleString()}
    </span>
  );
}

function WarnMark() {
  return (
    <span className="console-rowcard__icon" aria-hidden>
      ⚠
    </span>
  );
}

export function OverviewTab({
  records,
  onAddSeats,
  onManagePeople,
  onResendStale,
  resending,
  onRetry,
}: {
  records: ConsoleRecords;
  onRetry: () => unknown;
  onAddSeats: () => void;
  onManagePeople: () => void;
  onResendStale: () => void;
  resending: boolean;
}) {
  const { seats, members, invitations } = records;
  const membersFailed = failedAny(records.failures, ['members']);
  const invitationsFailed = failedAny(records.failures, ['invitations']);
  const cell = seatsCell(seats);
  const total = seats?.total_seats ?? 0;
  const used = seats?.total_used ?? 0;
  const summary = seats ? contractBillingSummary(seats) : null;
  const term = seats ? termProgress(seats) : null;
  const items: ConsoleSummaryItem[] = [
    {
      label: 'Seats',
      value: cell.value,
      extra:
        total > 0 ? (
          <Group gap="sm" wrap="nowrap" mt={6}>
            <div style={{ flex: 1 }}>
              <UsageBar used={used} total={total} label="Seats in use" />
            </div>
            {seats?.can_add_seats && (
              <button type="button" className="console-text-action" onClick={onAddSeats} style={{ whiteSpace: 'nowrap' }}>
                + Add seats
              </button>
            )}
          </Group>
        ) : undefined,
      sub: cell.free,
    },
    {
      label: seats?.contract_kind === 'trial' ? 'Trial' : 'Contract',
      value: seats?.contract_ends_at ? `Through ${formatShortDate(seats.contract_ends_at)}` : 'No end date',
      sub: [planLabel(seats), term?.termLabel].filter(Boolean).join(' · '),
    },
    {
      label: 'Billing',
      value: shortPlanLabel(seats, billingCellText(seats)),
      sub: summary?.collection ?? undefined,
    },
    membersFailed
      ? { label: 'Members', value: '—' }
      : { label: 'Members', value: String(members.length), sub: members.length > 0 && !invitationsFailed ? pendingText(invitations.length) : undefined },
  ];

  const notice = seats ? contractNotice(seats) : null;
  const stale = staleInvitations(invitations);
  const shown = members.slice(0, 5);

  return (
    <div className="console-body">
      <ConsoleSummary items={items} />
      {(notice || stale.length > 0) && (
        <ConsoleSection title="Needs your attention" hint="Only an org admin can clear these.">
          <Stack>
            {notice && (
              <div className="console-rowcard">
                <WarnMark />
                <div className="console-rowcard__main">
                  <div className="console-rowcard__title">{notice.message}</div>
                </div>
                {notice.withAction && (
                  <Anchor component={Link} to={contactSalesPath} size="sm" fw={600}>
                    Contact sales
                  </Anchor>
                )}
              </div>
            )}
            {stale.length > 0 && (
              <div className="console-rowcard">
                <WarnMark />
                <div className="console-rowcard__main">
                  <div className="console-rowcard__title">{staleTitle(stale.length)}</div>
                  <div className="console-rowcard__sub">Sent more than a week ago. Each one holds a seat.</div>
                </div>
                <Button variant="subtle" size="xs" loading={resending} onClick={onResendStale}>
                  {stale.length === 1 ? 'Resend' : 'Resend all'}
                </Button>
              </div>
            )}
          </Stack>
        </ConsoleSection>
      )}
      <ConsoleSection title="Seats" hint="Assigned and still free, by plan.">
        <SeatTable seats={seats} />
      </ConsoleSection>
      <ConsoleSection
        title="People"
        hint="Who's in the organization and how many credits each person has."
        action={
          <Button variant="default" size="xs" onClick={onManagePeople}>
            Manage people
          </Button>
        }
      >
        {membersFailed ? (
          <RecordFailed failures={records.failures} needs={['members']} onRetry={onRetry} />
        ) : (
          <>
            <div className="console-card">
              <Table className="console-table">
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>Member</Table.Th>
                    <Table.Th>Role</Table.Th>
                    <Table.Th>Credits available</Table.Th>
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {shown.map((m) => (
                    <Table.Tr key={m.id}>
                      <Table.Td>
                        <div className="org-member-name" title={memberTitle(m)}>
                          {memberTitle(m)}
                        </div>
                        {m.name?.trim() && <div className="console-note">{m.email}</div>}
                      </Table.Td>
                      <Table.Td>
                        <RolePill member={m} />
                      </Table.Td>
                      <Table.Td>
                        <CreditsFigure member={m} />
                      </Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
            </div>
            <div className="console-note">{showingText(shown.length, members.length)}</div>
          </>
        )}
      </ConsoleSection>
    </div>
  );
}
