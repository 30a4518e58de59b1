// The People tab: members with their seats, credits and PDFs; invitations; former members' work.
import { ActionIcon, Button, Group, Menu, Modal, NativeSelect, NumberInput, Pagination, Select, Stack, Table, Text, Textarea, TextInput, Tooltip } from '@mantine/core';
import { confirmAction, PendingButton } from '../../shell/kit/components/PendingAction';
import { useMemo, useState } from 'react';

import {
  addMember,
  addMembersInBulk,
  changeMemberRole,
  deleteMemberPdfs,
  getDataExportLink,
  getRemovalPreview,
  removeMember,
  resendInvitation,
  revokeInvitation,
  buyPacksForMember,
} from './org-calls';
import { formatDollars } from '../../shell/account';
import { countNoun } from '../../shell/kit/format/counts';
import { formatBytes, formatShortDate } from '../../shell/kit/format/display-format';
import { usePricing } from '../../shell/account';
import { stripeRedirect } from '../../shell/kit/desktop/stripe-redirect';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { availableSeatRoles, creditColor, seatRoleLabels } from '../../shell/account';
import { ConsoleSection } from '../../shell/kit/components/ConsoleShell';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { SeatTable } from './BillingTab';
import { openLinkFrom, toastError, toastSuccess } from './console-actions';
import { memberTitle } from './overview-text';
import {
  MEMBERS_PER_PAGE,
  PACK_CREDITS,
  bulkResultText,
  deletedPdfsText,
  emptyText,
  nextSort,
  pageCount,
  pageSlice,
  parseBulkInvite,
  peopleHint,
  readPacks,
  removalText,
  searchMembers,
  sortByCredits,
  type CreditSort,
} from './people-model';
import type { ConsoleRecords, ConsoleSeats, OrgMember, StorageEntry } from './records';

export interface PeopleProps {
  records: ConsoleRecords;
  orgName: string | null;
  loading: boolean;
  token: () => Promise<string>;
  reload: () => Promise<void>;
  reloadStorage: () => Promise<void>;
  sort: CreditSort;
  onSort: (next: CreditSort) => void;
  onInvite: () => void;
  onBulkInvite: () => void;
}

const roleLabel = (role: string | null | undefined) => (role ? (seatRoleLabels[role as keyof typeof seatRoleLabels] ?? role) : '—');

/** Roles offered for a member (or a new one): seats bought, plus the role already held. */
export function roleChoices(seats: ConsoleSeats | null, current?: string | null) {
  return availableSeatRoles(seats, current ?? undefined).map((o) => ({ value: o.value, label: o.label }));
}

const STATUS_TEXT: Record<string, string> = {
  active: 'Full member. Accepted the invite and is using a seat.',
  invited: 'Invitation sent. The seat is reserved until they accept.',
};

function StatusCell({ status }: { status: string }) {
  const invited = status === 'invited';
  return (
    <Tooltip
      multiline
      w={240}
      label={
        <>
          <b>{status}</b>
          <br />
          {STATUS_TEXT[status] ?? ''}
        </>
      }
    >
      <span>
        <StatusPill tone={invited ? 'warn' : 'ok'}>{invited ? 'Invited' : 'Active'}</StatusPill>
      </span>
    </Tooltip>
  );
}

function CreditsCell({ member }: { member: OrgMember }) {
  if (member.org_role === 'unlimited') {
    return (
      <div>
        <b>Unlimited</b>
        <div className="console-note">fair use</div>
      </div>
    );
  }
  const total = member.total_credits ?? 0;
  const purchased = member.purchased_credits ?? 0;
  return (
    <div>
      <b style={{ color: creditColor(total) }}>{total.toLocaleString()}</b>
      <div className="console-note">{purchased > 0 ? `${(member.credits_remaining ?? 0).toLocaleString()} monthly + ${purchased.toLocaleString()} purchased` : 'available'}</div>
    </div>
  );
}

const initials = (m: OrgMember) =>
  memberTitle(m)
    .split(/[\s@.]+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => w.charAt(0).toUpperCase())
    .join('');

function MembersTable(props: PeopleProps & { onBuy: (m: OrgMember) => void }) {
  const { records, orgName, loading, token, reload, reloadStorage, sort, onSort, onInvite, onBulkInvite, onBuy } = props;
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const storage = useMemo(() => new Map<string, StorageEntry>((records.storage ?? []).map((s) => [s.user_id, s])), [records.storage]);
  const filtered = useMemo(() => sortByCredits(searchMembers(records.members, search), sort), [records.members, search, sort]);
  const shown = pageSlice(filtered, page);
  const pages = pageCount(filtered.length, MEMBERS_PER_PAGE);
  const canInvite = records.seats?.can_invite !== false;
  const blocker = canInvite ? null : (records.seats?.invite_blocker ?? null);

  const changeRole = (member: OrgMember, role: string) => {
    confirmAction({
      title: 'Change role',
      centered: true,
      children: <Text size="sm">{`Change ${member.email}'s role to ${roleLabel(role)}? Their credit allowance updates to match.`}</Text>,
      labels: { confirm: 'Change role', cancel: 'Cancel' },
      confirmProps: { color: 'orange' },
      onConfirm: async () => {
        try {
          await changeMemberRole(await token(), member.id, role);
          toastSuccess('Role updated.');
          await reload();
        } catch (error) {
          toastError(error, 'Could not update the role.');
        }
      },
    });
  };

  const remove = async (member: OrgMember) => {
    let preview = { job_count: 0, busy: false };
    try {
      const reply = (await getRemovalPreview(await token(), member.id)) as { job_count?: number; busy?: boolean } | null;
      preview = { job_count: reply?.job_count ?? 0, busy: reply?.busy === true };
    } catch {
      // the preview only informs; the removal still goes ahead without it
    }
    const contract = records.seats?.billing_mode === 'contract';
    confirmAction({
      title: 'Remove member',
      centered: true,
      children: (
        <Stack gap="xs">
          <Text size="sm">{removalText(member.email, preview.job_count, orgName)}</Text>
          <Text size="sm">This frees their seat and moves them to the free tier.</Text>
          <Text size="sm">Purchased credits are forfeited.</Text>
          {contract && <Text size="sm">Their seat stays with your organization.</Text>}
          {preview.busy && (
            <Text size="sm" c="orange">
              They have a screening running. Try again when it finishes.
            </Text>
          )}
        </Stack>
      ),
      labels: { confirm: 'Remove', cancel: 'Cancel' },
      confirmProps: { color: 'red', disabled: preview.busy },
      onConfirm: async () => {
        try {
          await removeMember(await token(), member.id);
          toastSuccess(`${member.email} removed.`);
          await reload();
        } catch (error) {
          toastError(error, 'Could not remove the member.');
        }
      },
    });
  };

  const deletePdfs = (member: OrgMember, count: number) => {
    const name = member.name?.trim() || member.email;
    confirmAction({
      title: `Delete ${name}'s PDFs?`,
      centered: true,
      children: <Text size="sm">{`This deletes ${count} stored PDFs and any ZIPs built from them. Their screening results stay. This can't be undone.`}</Text>,
      labels: { confirm: 'Delete PDFs', cancel: 'Cancel' },
      confirmProps: { color: 'red' },
      onConfirm: async () => {
        try {
          const reply = (await deleteMemberPdfs(await token(), member.id)) as { deleted?: number; skipped_in_use?: number; failed?: number };
          toastSuccess(deletedPdfsText(reply.deleted ?? 0, reply.skipped_in_use ?? 0));
          if ((reply.failed ?? 0) > 0) {
            bus().emit('notification', { type: 'warning', title: 'Organization', message: `${reply.failed} PDFs could not be deleted. Try again.` });
          }
          await reloadStorage();
        } catch (error) {
          toastError(error, `Could not delete ${name}'s PDFs.`);
        }
      },
    });
  };

  const inviteButtons = (
    <>
      <Tooltip label={blocker} disabled={!blocker}>
        <span>
          <Button variant="default" disabled={!canInvite} onClick={onBulkInvite}>
            Bulk invite
          </Button>
        </span>
      </Tooltip>
      <Tooltip label={blocker} disabled={!blocker}>
        <span>
          <Button disabled={!canInvite} onClick={onInvite}>
            Invite member
          </Button>
        </span>
      </Tooltip>
    </>
  );

  return (
    <Stack gap="sm">
      <Group justify="space-between" wrap="wrap" gap="sm">
        <TextInput
          className="org-search"
          placeholder="Search members"
          aria-label="Search members"
          value={search}
          onChange={(e) => {
            setSearch(e.currentTarget.value);
            setPage(1);
          }}
        />
        <Group gap="xs">
          <Tooltip label="Refresh">
            <ActionIcon variant="default" size="lg" aria-label="Refresh" loading={loading} onClick={() => void reload()}>
              ↻
            </ActionIcon>
          </Tooltip>
          {inviteButtons}
        </Group>
      </Group>
      <div className="console-card org-members">
        <Table className="console-table org-members-table">
          <Table.Thead>
            <Table.Tr>
              <Table.Th>Member</Table.Th>
              <Table.Th w={180}>Seat</Table.Th>
              <Table.Th w={100}>Status</Table.Th>
              <Table.Th w={170}>
                <button type="button" className="org-sort" onClick={() => onSort(nextSort(sort))} aria-label="Sort by credits">
                  Credits{sort === 'asc' ? ' ↑' : sort === 'desc' ? ' ↓' : ''}
                </button>
              </Table.Th>
              <Table.Th w={140}>PDFs</Table.Th>
              <Table.Th w={48} aria-label="Actions" />
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {shown.items.map((m) => {
              const pdfs = storage.get(m.id);
              const current = m.org_role || 'researcher';
              return (
                <Table.Tr key={m.id} data-member={m.email}>
                  <Table.Td data-label="Member">
                    <Group gap="sm" wrap="nowrap">
                      <span className="org-initials" aria-hidden>
                        {initials(m)}
                      </span>
                      <div className="org-member-text">
                        <div className="org-member-name" title={memberTitle(m)}>
                          {memberTitle(m)}
                        </div>
                        {m.name?.trim() && <div className="console-note">{m.email}</div>}
                      </div>
                    </Group>
                  </Table.Td>
                  <Table.Td data-label="Seat">
                    {/* A native picker: twenty of them per page stay cheap to draw. */}
                    <NativeSelect
                      aria-label={`Seat for ${m.email}`}
                      data={roleChoices(records.seats, current)}
                      value={current}
                      onChange={(e) => {
                        const role = e.currentTarget.value;
                        if (role && role !== current) changeRole(m, role);
                      }}
                    />
                  </Table.Td>
                  <Table.Td data-label="Status">
                    <StatusCell status={m.status} />
                  </Table.Td>
                  <Table.Td data-label="Credits">
                    <CreditsCell member={m} />
                  </Table.Td>
                  <Table.Td data-label="PDFs">{pdfs && pdfs.pdf_count > 0 ? `${pdfs.pdf_count} · ${formatBytes(pdfs.total_bytes)}` : 'None'}</Table.Td>
                  <Table.Td>
                    <Menu position="bottom-end" withinPortal>
                      <Menu.Target>
                        <ActionIcon variant="subtle" aria-label={`Actions for ${m.email}`}>
                          ⋯
                        </ActionIcon>
                      </Menu.Target>
                      <Menu.Dropdown>
                        <Menu.Item disabled={m.org_role === 'unlimited'} onClick={() => onBuy(m)}>
                          Buy credits
                          {m.org_role === 'unlimited' && <div className="console-note">Not needed: Unlimited plan</div>}
                        </Menu.Item>
                        {pdfs && pdfs.pdf_count > 0 && <Menu.Item onClick={() => deletePdfs(m, pdfs.pdf_count)}>Delete PDFs</Menu.Item>}
                        <Menu.Divider />
                        <Menu.Item color="red" onClick={() => void remove(m)}>
                          Remove from organization
                        </Menu.Item>
                      </Menu.Dropdown>
                    </Menu>
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
        {filtered.length === 0 && <Text className="org-empty">{emptyText(search)}</Text>}
      </div>
      {pages > 1 && <Pagination total={pages} value={shown.page} onChange={setPage} withEdges size="sm" />}
    </Stack>
  );
}

function BuyCreditsDialog({ member, onClose, token }: { member: OrgMember | null; onClose: () => void; token: () => Promise<string> }) {
  const pricing = usePricing();
  const price = pricing.credit_pack > 0 ? pricing.credit_pack : 50;
  const [value, setValue] = useState<string | number>(1);
  const [busy, setBusy] = useState(false);
  const packs = readPacks(value);
  const name = member ? member.name?.trim() || member.email : '';
  const start = async () => {
    if (!member || packs === null) return;
    setBusy(true);
    try {
      const { url } = await buyPacksForMember(await token(), member.id, packs);
      stripeRedirect(url);
    } catch (error) {
      toastError(error, 'Could not start checkout.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened={member !== null} onClose={onClose} title={`Buy credits for ${name}`} centered>
      <Stack gap="sm">
        <NumberInput
          label="Credit packs"
          description={`${formatDollars(price)} per ${PACK_CREDITS.toLocaleString('en-US')} credits`}
          min={1}
          max={1000}
          allowDecimal={false}
          allowNegative={false}
          value={value}
          onChange={setValue}
          error={packs === null ? 'Choose a whole number of packs from 1 to 1,000.' : undefined}
        />
        <Group justify="space-between">
          <Text size="sm">Credits</Text>
          <Text fw={600}>{((packs ?? 0) * PACK_CREDITS).toLocaleString()}</Text>
        </Group>
        <Group justify="space-between">
          <Text size="sm">Total (one-time)</Text>
          <Text fw={700}>${((packs ?? 0) * price).toLocaleString()}</Text>
        </Group>
        <Text size="sm" c="dimmed">
          Charged to your organization's card. Credits go to {name}.
        </Text>
        <Button fullWidth loading={busy} disabled={packs === null} onClick={() => void start()}>
          Continue to payment
        </Button>
      </Stack>
    </Modal>
  );
}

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

export function InviteDialog({
  opened,
  onClose,
  seats,
  token,
  reload,
}: {
  opened: boolean;
  onClose: () => void;
  seats: ConsoleSeats | null;
  token: () => Promise<string>;
  reload: () => Promise<void>;
}) {
  const choices = roleChoices(seats, null);
  const [email, setEmail] = useState('');
  const [role, setRole] = useState<string>(choices[0]?.value ?? 'researcher');
  const [busy, setBusy] = useState(false);
  const send = async () => {
    const address = email.trim();
    setBusy(true);
    try {
      await addMember(await token(), { email: address, org_role: role });
      toastSuccess(`Invitation sent to ${address}.`);
      await reload();
      setEmail('');
      onClose();
    } catch (error) {
      toastError(error, 'Could not add the member.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened={opened} onClose={onClose} title="Invite a member" centered>
      <Stack gap="sm">
        <TextInput label="Email" placeholder="name@university.edu" value={email} onChange={(e) => setEmail(e.currentTarget.value)} data-autofocus />
        <Select label="Role" data={choices} value={role} allowDeselect={false} onChange={(v) => v && setRole(v)} comboboxProps={{ withinPortal: true }} />
        <Text size="sm" c="dimmed">
          We'll email them an invite and reserve a seat now. Revoking frees the seat and notifies them.
        </Text>
        <Button fullWidth loading={busy} disabled={email.trim() === ''} onClick={() => void send()}>
          Send invite
        </Button>
      </Stack>
    </Modal>
  );
}

export function BulkInviteDialog({
  opened,
  onClose,
  seats,
  token,
  reload,
}: {
  opened: boolean;
  onClose: () => void;
  seats: ConsoleSeats | null;
  token: () => Promise<string>;
  reload: () => Promise<void>;
}) {
  const choices = roleChoices(seats, null);
  const [text, setText] = useState('');
  const [role, setRole] = useState<string>(choices[0]?.value ?? 'researcher');
  const [busy, setBusy] = useState(false);
  const send = async () => {
    const entries = parseBulkInvite(text, role);
    if (entries.length === 0) return;
    setBusy(true);
    try {
      const reply = (await addMembersInBulk(await token(), entries)) as { added?: number; updated?: number; errors?: string[] };
      const errors = reply.errors ?? [];
      toastSuccess(bulkResultText(reply.added ?? 0, reply.updated ?? 0, errors.length));
      if (errors.length > 0) toastError(null, errors.slice(0, 3).join(' · '));
      await reload();
      setText('');
      onClose();
    } catch (error) {
      toastError(error, 'Bulk invite failed.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened={opened} onClose={onClose} title="Bulk invite members" centered size="lg">
      <Stack gap="sm">
        <Textarea
          label="Emails"
          description="One per line, or comma/semicolon separated. Add a role per line, e.g. name@university.edu, professional"
          minRows={6}
          maxRows={14}
          autosize
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
        />
        <Select
          label="Default role"
          description="Used for any line that doesn't name a role."
          data={choices}
          value={role}
          allowDeselect={false}
          onChange={(v) => v && setRole(v)}
          comboboxProps={{ withinPortal: true }}
        />
        <Button fullWidth loading={busy} disabled={text.trim() === ''} onClick={() => void send()}>
          Send invites
        </Button>
      </Stack>
    </Modal>
  );
}
