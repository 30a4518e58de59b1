// The People tab: members with their seats, credits and PDFs; invitations; former members' work.
import { Button, Group, Table, Text } from '@mantine/core';
import { confirmAction, PendingButton } from '../../shell/kit/components/PendingAction';
import { useState } from 'react';

import { getDataExportLink, resendInvitation, revokeInvitation } from './org-calls';
import { countNoun } from '../../shell/kit/format/counts';
import { formatBytes, formatShortDate } from '../../shell/kit/format/display-format';
import { ConsoleSection } from '../../shell/kit/components/ConsoleShell';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { SeatTable } from './BillingTab';
import { openLinkFrom, toastError, toastSuccess } from './console-actions';
import { BuyCreditsDialog } from './MemberDialogs';
import { MembersTable, type PeopleProps } from './MembersTable';
import { peopleHint } from './people-model';
import type { OrgMember } from './records';
import { roleLabel } from './seat-roles';

function PendingInvitations({ records, token, reload }: Pick<PeopleProps, 'records' | 'token' | 'reload'>) {
  const [resending, setResending] = useState<string | null>(null);
  const resend = async (id: string, email: string) => {
    setResending(id);
    try {
      await resendInvitation(await token(), id);
      toastSuccess(`Invite emailed to ${email}.`);
    } catch (error) {
      toastError(error, 'Could not resend the invitation.');
    } finally {
      setResending(null);
    }
  };
  const revoke = (id: string, email: string) =>
    confirmAction({
      title: 'Revoke invitation',
      centered: true,
      children: <Text size="sm">{`Cancel the invite for ${email}? This frees the seat and notifies them.`}</Text>,
      labels: { confirm: 'Revoke', cancel: 'Keep' },
      confirmProps: { color: 'red' },
      onConfirm: async () => {
        try {
          await revokeInvitation(await token(), id);
          toastSuccess('Invitation revoked. The seat is free and the invitee was emailed.');
          await reload();
        } catch (error) {
          toastError(error, 'Could not revoke.');
        }
      },
    });
  return (
    <ConsoleSection title="Pending invitations" hint="Invited people who have not accepted yet.">
      <div className="console-card">
        <Table className="console-table">
          <Table.Thead>
            <Table.Tr>
              <Table.Th>Email</Table.Th>
              <Table.Th w={140}>Seat</Table.Th>
              <Table.Th w={140}>Invited</Table.Th>
              <Table.Th w={190} aria-label="Invitation actions" />
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {records.invitations.map((inv) => (
              <Table.Tr key={inv.id} data-invitation={inv.email}>
                <Table.Td>{inv.email}</Table.Td>
                <Table.Td>
                  <StatusPill tone="neu">{roleLabel(inv.org_role)}</StatusPill>
                </Table.Td>
                <Table.Td>{formatShortDate(inv.created_at)}</Table.Td>
                <Table.Td>
                  <Group gap="xs" justify="flex-end" wrap="nowrap">
                    <Button size="xs" variant="default" loading={resending === inv.id} onClick={() => void resend(inv.id, inv.email)}>
                      Resend
                    </Button>
                    <Button size="xs" variant="subtle" color="red" onClick={() => revoke(inv.id, inv.email)}>
                      Revoke
                    </Button>
                  </Group>
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      </div>
    </ConsoleSection>
  );
}

function FormerMembersWork({ records, token }: Pick<PeopleProps, 'records' | 'token'>) {
  const [open, setOpen] = useState(false);
  if (records.exports.length === 0) return null;
  return (
    <div className="console-card org-fold">
      <Group justify="space-between" p="md">
        <div>
          <Text fw={600}>Former members' work · {records.exports.length}</Text>
          <Text size="sm" c="dimmed">
            Each download is kept for 90 days after the member is removed.
          </Text>
        </div>
        <Button variant="subtle" size="xs" onClick={() => setOpen((o) => !o)}>
          {open ? 'Hide' : 'Show'}
        </Button>
      </Group>
      {open && (
        <Table className="console-table">
          <Table.Thead>
            <Table.Tr>
              <Table.Th>Member</Table.Th>
              <Table.Th>Projects</Table.Th>
              <Table.Th>Size</Table.Th>
              <Table.Th>Removed</Table.Th>
              <Table.Th aria-label="Download" />
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {records.exports.map((x) => (
              <Table.Tr key={x.id}>
                <Table.Td>
                  <div>{x.member_name?.trim() || x.member_email || '—'}</div>
                  {x.member_name?.trim() && x.member_email && <div className="console-note">{x.member_email}</div>}
                </Table.Td>
                <Table.Td>{countNoun(x.job_count, 'project')}</Table.Td>
                <Table.Td>{formatBytes(x.size_bytes)}</Table.Td>
                <Table.Td>{formatShortDate(x.created_at)}</Table.Td>
                <Table.Td>
                  <PendingButton size="xs" variant="default" onClick={() => openLinkFrom(async () => getDataExportLink(await token(), x.id), 'Could not open the export.')}>
                    Download
                  </PendingButton>
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      )}
    </div>
  );
}

export function PeopleTab(props: PeopleProps) {
  const [buying, setBuying] = useState<OrgMember | null>(null);
  const { records } = props;
  return (
    <div className="console-body">
      <ConsoleSection title="People" hint={peopleHint(records.members.length, records.invitations.length)}>
        <MembersTable {...props} onBuy={setBuying} />
        <FormerMembersWork records={records} token={props.token} />
      </ConsoleSection>
      <ConsoleSection title="Seats" hint="Assigned and still free, by plan.">
        <SeatTable seats={records.seats} />
      </ConsoleSection>
      {records.invitations.length > 0 && <PendingInvitations records={records} token={props.token} reload={props.reload} />}
      <BuyCreditsDialog key={buying?.id ?? 'none'} member={buying} onClose={() => setBuying(null)} token={props.token} />
    </div>
  );
}
