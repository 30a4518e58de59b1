// The People tab's members: search, the credit sort, pages of twenty, and per member the seat
// picker, status, credits, stored PDFs and a menu to buy credits, delete PDFs or remove them.
import { ActionIcon, Button, Group, Menu, NativeSelect, Pagination, Stack, Table, Text, TextInput, Tooltip } from '@mantine/core';
import { useMemo, useState } from 'react';

import { creditColor } from '../../shell/account';
import { formatBytes } from '../../shell/kit/format/display-format';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { memberActions } from './member-actions';
import { memberTitle } from './overview-text';
import { MEMBERS_PER_PAGE, emptyText, nextSort, pageCount, pageSlice, searchMembers, sortByCredits, type CreditSort } from './people-model';
import type { ConsoleRecords, OrgMember, StorageEntry } from './records';
import { roleChoices } from './seat-roles';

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

export function MembersTable(props: PeopleProps & { onBuy: (m: OrgMember) => void }) {
  const { records, orgName, loading, token, reload, reloadStorage, sort, onSort, onInvite, onBulkInvite, onBuy } = props;
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const storage = useMemo(() => new Map<string, StorageEntry>((records.storage ?? []).map((s) => [s.user_id, s])), [records.storage]);
  const filtered = useMemo(() => sortByCredits(searchMembers(records.members, search), sort), [records.members, search, sort]);
  const shown = pageSlice(filtered, page);
  const pages = pageCount(filtered.length, MEMBERS_PER_PAGE);
  const canInvite = records.seats?.can_invite !== false;
  const blocker = canInvite ? null : (records.seats?.invite_blocker ?? null);

  const { changeRole, remove, deletePdfs } = memberActions({ records, orgName, token, reload, reloadStorage });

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
