// Every account of the service: approve, change role, comp or sell credits, cancel a
// subscription, deactivate, and delete with 30 days to restore; a side panel per account.
import { Badge, Button, Divider, Group, Modal, Select, SimpleGrid, Stack, Switch, Text, TextInput, Textarea, ActionIcon, Tooltip } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { confirmAction } from '../../shell/kit/components/PendingAction';
import { useEffect, useRef, useState } from 'react';

import {
  adminCancelDeletion,
  adminCancelSubscription,
  adminCreditHistory,
  adminCreditSummary,
  adminDeleteUser,
  adminListUsers,
  adminProvisionUser,
  adminScheduleDeletion,
  adminSetCredits,
  adminUpdateUser,
  buyPacksForUser,
} from './admin-calls';
import { CreditMovementsPanel, type CreditHistoryPage } from '../../shell/account';
import { usePricing } from '../../shell/account';
import { stripeRedirect } from '../../shell/kit/desktop/stripe-redirect';
import { formatShortDate } from '../../shell/kit/format/display-format';
import { StatCard } from '../../shell/kit/components/StatCard';
import { LoadFailed } from '../../shell/kit/components/LoadFailed';
import { attempt, failed, listOf, type TokenGetter } from './calls';
import { grouped } from './formats';
import { CancelIcon, RestoreIcon, SearchIcon, TrashIcon } from './icons';
import { useStaffEvents } from './live';
import type { SectionProps } from './calls';
import {
  APPROVE_ROLES,
  actionGuard,
  activeHint,
  canApprove,
  deletionConfirmed,
  isDeleted,
  isPendingDeletion,
  isStaff,
  isWholeAtLeastOne,
  roleChoices,
  roleGuard,
  roleLabel,
  shownRole,
  type PlatformUser,
} from './users-model';
import { AdminDataTable, DetailDrawer, HintTooltip, openNumberPrompt, SubscriptionStatusPill, type Column } from './widgets';

const SEARCH_WAIT_MS = 350;

interface Figures {
  granted: number;
  bought: number;
  spent: number;
  refunded: number;
}
interface CreditSummary {
  this_month: Figures;
  all_time: Figures;
}
const ZERO: CreditSummary = { this_month: { granted: 0, bought: 0, spent: 0, refunded: 0 }, all_time: { granted: 0, bought: 0, spent: 0, refunded: 0 } };

function ApproveCard({ token, reload }: { token: TokenGetter; reload: () => void }) {
  const narrow = useMediaQuery('(max-width: 48em)') ?? false;
  const [email, setEmail] = useState('');
  const [role, setRole] = useState('researcher');
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const paid = role !== 'free';
  const approve = async () => {
    setBusy(true);
    const body: Record<string, unknown> = { email: email.trim(), role };
    if (paid) body.comp_reason = reason.trim();
    const ok = await attempt(async () => adminProvisionUser(await token(), body), 'User approved.', 'Could not approve user.');
    setBusy(false);
    if (ok) {
      setEmail('');
      setReason('');
      reload();
    }
  };
  return (
    <div className="console-card admin-pad">
      <div className="admin-card-title">Approve a user</div>
      <Text size="sm" c="dimmed" mb="sm">
        Sets role and credits for someone who has signed in once but isn't fully set up yet.
      </Text>
      <Group align="flex-end" wrap={narrow ? 'wrap' : 'nowrap'} className={narrow ? 'admin-stack-narrow' : undefined}>
        <TextInput label="Email" value={email} onChange={(e) => setEmail(e.currentTarget.value)} style={{ flex: 1 }} miw={narrow ? undefined : 220} />
        <Select
          label="Role"
          data={APPROVE_ROLES.map(({ value, label }) => ({ value, label }))}
          value={role}
          onChange={(v) => v && setRole(v)}
          allowDeselect={false}
          w={narrow ? '100%' : 170}
        />
        {paid && (
          <Textarea
            label="Comp reason (required for paid roles)"
            placeholder="Why is this role being granted without billing?"
            minRows={2}
            autosize
            value={reason}
            onChange={(e) => setReason(e.currentTarget.value)}
            miw={narrow ? undefined : 280}
            style={{ flex: 1 }}
          />
        )}
        <Button onClick={() => void approve()} disabled={!canApprove(email, role, reason)} loading={busy} fullWidth={narrow}>
          Approve
        </Button>
      </Group>
    </div>
  );
}

function DeletionDialog({ user, onClose, token, reload }: { user: PlatformUser | null; onClose: () => void; token: TokenGetter; reload: () => void }) {
  const [reason, setReason] = useState('');
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setReason('');
    setTyped('');
  }, [user]);
  if (!user) return null;
  const send = async () => {
    setBusy(true);
    const ok = await attempt(
      async () => adminScheduleDeletion(await token(), user.id, reason.trim()),
      `Deletion scheduled for ${user.email} — executes in 30 days unless cancelled.`,
      'Could not schedule deletion.',
    );
    setBusy(false);
    if (ok) {
      onClose();
      reload();
    }
  };
  return (
    <Modal opened onClose={onClose} title="Delete account?" centered>
      <Stack>
        <Text size="sm">
          This deactivates <b>{user.email}</b> immediately and schedules permanent deletion (PII scrubbed, Stripe subscription cancelled, Auth0 identity revoked) in <b>30 days</b>.
          You can cancel the pending deletion any time before then to fully restore the account. After 30 days, it's <b>permanent</b>.
        </Text>
        {user.organization_id && (
          <Text size="sm">
            Their organization gets a copy of the organization's work. Everything else they made, including projects from before they joined, is permanently deleted.
          </Text>
        )}
        <Textarea
          label="Reason (optional, recorded in the audit log)"
          placeholder="e.g. user requested account deletion via support"
          autosize
          minRows={2}
          maxRows={5}
          value={reason}
          onChange={(e) => setReason(e.currentTarget.value)}
        />
        <TextInput label={`Type "${user.email}" to confirm`} placeholder={user.email} value={typed} onChange={(e) => setTyped(e.currentTarget.value)} />
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button color="red" disabled={!deletionConfirmed(typed, user.email)} loading={busy} onClick={() => void send()}>
            Schedule deletion
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function PlatformUsersPanel({ token, active }: SectionProps) {
  const pricing = usePricing();
  const [users, setUsers] = useState<PlatformUser[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [search, setSearch] = useState('');
  const [opened, setOpened] = useState<PlatformUser | null>(null);
  const [deleting, setDeleting] = useState<PlatformUser | null>(null);
  const [summary, setSummary] = useState<CreditSummary>(ZERO);
  const searchRef = useRef(search);
  searchRef.current = search;
  const seq = useRef(0);

  const load = async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const reply = await adminListUsers(await token(), { search: searchRef.current, limit: 50, offset: 0 });
      if (mine === seq.current) {
        setUsers(listOf<PlatformUser>(reply, 'users'));
        setLoadError(null);
      }
    } catch (error) {
      if (mine === seq.current) setLoadError(error ?? new Error('no answer'));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  };
  const loadRef = useRef(load);
  loadRef.current = load;
  const reload = () => void loadRef.current();

  // Shown, or the search changed: load after a short wait that each change restarts.
  useEffect(() => {
    if (!active) return;
    const timer = setTimeout(() => void loadRef.current(), SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [active, search]);
  useStaffEvents(active, reload);

  const change = (run: () => Promise<unknown>, success: string, fallback: string) =>
    attempt(run, success, fallback).then((ok) => {
      if (ok) reload();
    });

  const setRole = (user: PlatformUser, role: string | null) => {
    if (!role || role === shownRole(user)) return;
    change(async () => adminUpdateUser(await token(), user.id, { role }), 'User updated.', 'Update failed.');
  };
  const setActive = (user: PlatformUser, on: boolean) => change(async () => adminUpdateUser(await token(), user.id, { is_active: on }), 'User updated.', 'Update failed.');

  const comp = (user: PlatformUser) =>
    openNumberPrompt({
      title: 'Comp credits (free)',
      label: 'Credits to add',
      description: 'Positive credits only (comp grant).',
      defaultValue: 100,
      confirmLabel: 'Apply',
      accepts: isWholeAtLeastOne,
      onConfirm: (amount) => {
        if (!isWholeAtLeastOne(amount)) return;
        return change(async () => adminSetCredits(await token(), user.id, amount), 'Credits adjusted.', 'Grant failed.');
      },
    });

  const sell = (user: PlatformUser) =>
    openNumberPrompt({
      title: 'Sell credit packs',
      label: 'Credit packs to buy for this user',
      description: `1 pack = 1,000 credits ($${grouped(pricing.credit_pack ?? 50)}). Opens Stripe checkout.`,
      defaultValue: 1,
      min: 1,
      confirmLabel: 'Continue to checkout',
      accepts: isWholeAtLeastOne,
      onConfirm: async (packs) => {
        if (!isWholeAtLeastOne(packs)) return;
        try {
          const { url } = await buyPacksForUser(await token(), user.id, packs);
          stripeRedirect(url);
        } catch (error) {
          failed(error, 'Could not start checkout.');
        }
      },
    });

  const cancelSubscription = (user: PlatformUser) =>
    confirmAction({
      title: 'Cancel subscription',
      centered: true,
      children: <Text size="sm">Cancel this user's subscription? They keep access until the current period ends.</Text>,
      labels: { confirm: 'Cancel subscription', cancel: 'Keep it' },
      confirmProps: { color: 'orange' },
      onConfirm: () => change(async () => adminCancelSubscription(await token(), user.id), 'Subscription canceling.', 'Cancel failed.'),
    });

  const deactivate = (user: PlatformUser) =>
    confirmAction({
      title: 'Deactivate user',
      centered: true,
      children: <Text size="sm">Deactivate this user? They'll lose access until reactivated.</Text>,
      labels: { confirm: 'Deactivate', cancel: 'Cancel' },
      confirmProps: { color: 'red' },
      onConfirm: () => change(async () => adminDeleteUser(await token(), user.id), 'User deactivated.', 'Deactivate failed.'),
    });

  const restore = (user: PlatformUser) =>
    confirmAction({
      title: 'Cancel pending deletion',
      centered: true,
      children: (
        <Text size="sm">
          Restore <b>{user.email}</b>'s account and cancel the scheduled deletion? Access is restored immediately.
        </Text>
      ),
      labels: { confirm: 'Cancel deletion', cancel: 'Never mind' },
      confirmProps: { color: 'teal' },
      onConfirm: () => change(async () => adminCancelDeletion(await token(), user.id), 'Deletion cancelled; account restored.', 'Could not cancel deletion.'),
    });

  const openPanel = async (user: PlatformUser) => {
    setOpened(user);
    setSummary(ZERO);
    try {
      const reply = (await adminCreditSummary(await token(), user.id)) as CreditSummary;
      setSummary({ ...ZERO, ...reply });
    } catch (error) {
      failed(error, "Couldn't load the credit summary.");
    }
  };
  const fromPanel = (action: (u: PlatformUser) => void) => () => {
    const user = opened;
    setOpened(null);
    if (user) action(user);
  };

  const columns: ReadonlyArray<Column<PlatformUser>> = [
    {
      key: 'email',
      header: 'Email',
      render: (_, u) => (
        <Group gap={6} wrap="nowrap">
          <Text size="sm">{u.email}</Text>
          {isDeleted(u) && (
            <Badge size="xs" color="gray" tt="none">
              deleted
            </Badge>
          )}
        </Group>
      ),
    },
    {
      key: 'role',
      header: 'Role',
      width: 160,
      render: (_, u) => {
        const guard = roleGuard(u);
        return (
          <HintTooltip hint={guard}>
            <Select
              w={150}
              size="xs"
              aria-label={`Role of ${u.email}`}
              data={roleChoices(u).map(({ value, label, disabled }) => ({ value, label, disabled }))}
              value={shownRole(u)}
              allowDeselect={false}
              disabled={isDeleted(u) || guard !== null}
              onChange={(v) => setRole(u, v)}
              comboboxProps={{ withinPortal: true }}
            />
          </HintTooltip>
        );
      },
    },
    { key: 'organization_name', header: 'Org', width: 150, render: (v) => (v ? String(v) : '—') },
    {
      key: 'credits_remaining',
      header: 'Credits',
      width: 210,
      render: (_, u) => (
        <Group gap={6} wrap="nowrap">
          <Text fw={700} size="sm" miw={48}>
            {grouped(u.credits_remaining)}
          </Text>
          {!isDeleted(u) && !isStaff(u) && (
            <>
              <Button size="compact-xs" variant="outline" onClick={() => comp(u)}>
                Comp
              </Button>
              <Button size="compact-xs" onClick={() => sell(u)}>
                Sell
              </Button>
            </>
          )}
        </Group>
      ),
    },
    {
      key: 'is_active',
      header: 'Active',
      width: 90,
      render: (_, u) => {
        const hint = activeHint(u);
        return (
          <HintTooltip hint={hint}>
            <Switch
              // The shade that keeps the white "ON" at AA in both schemes.
              color="teal.9"
              onLabel="ON"
              offLabel="OFF"
              size="md"
              aria-label={`Active: ${u.email}`}
              checked={u.is_active}
              disabled={isDeleted(u) || hint !== null}
              onChange={(e) => setActive(u, e.currentTarget.checked)}
            />
          </HintTooltip>
        );
      },
    },
    {
      key: 'actions',
      header: 'Actions',
      render: (_, u) => {
        if (isDeleted(u)) {
          return (
            <Text size="sm" c="dimmed">
              Tombstoned {formatShortDate(u.deleted_at)}
            </Text>
          );
        }
        if (isPendingDeletion(u)) {
          return (
            <Group gap={6} wrap="nowrap">
              <Tooltip label={`Permanently deleted on ${formatShortDate(u.scheduled_deletion_at)} unless cancelled`}>
                <Badge color="red" variant="dot" tt="none">
                  pending delete
                </Badge>
              </Tooltip>
              <Tooltip label="Cancel deletion — restore this account">
                <ActionIcon variant="light" color="teal" aria-label="Cancel deletion — restore this account" onClick={() => restore(u)}>
                  <RestoreIcon />
                </ActionIcon>
              </Tooltip>
            </Group>
          );
        }
        const guard = actionGuard(u);
        return (
          <HintTooltip hint={guard}>
            <Group gap={6} wrap="nowrap">
              {u.subscription_status === 'active' && (
                <Tooltip label="Cancel subscription" disabled={guard !== null}>
                  <ActionIcon variant="light" color="orange" aria-label="Cancel subscription" disabled={guard !== null} onClick={() => cancelSubscription(u)}>
                    <CancelIcon />
                  </ActionIcon>
                </Tooltip>
              )}
              <Button size="compact-xs" variant="default" disabled={guard !== null} onClick={() => deactivate(u)}>
                Deactivate
              </Button>
              <Tooltip label="Delete account (30-day recoverable grace period)" disabled={guard !== null}>
                <ActionIcon variant="light" color="red" aria-label="Delete account" disabled={guard !== null} onClick={() => setDeleting(u)}>
                  <TrashIcon />
                </ActionIcon>
              </Tooltip>
            </Group>
          </HintTooltip>
        );
      },
    },
  ];

  const user = opened;
  const guard = user ? actionGuard(user) : null;
  const fetchHistory = async (cursor?: string): Promise<CreditHistoryPage> =>
    (await adminCreditHistory(await token(), user!.id, { limit: 50, cursor })) as unknown as CreditHistoryPage;

  return (
    <Stack gap="lg">
      <ApproveCard token={token} reload={reload} />
      <Group gap="sm" wrap="nowrap">
        <TextInput
          leftSection={<SearchIcon />}
          placeholder="Search by email"
          aria-label="Search by email"
          value={search}
          onChange={(e) => setSearch(e.currentTarget.value)}
          style={{ flex: 1 }}
          maw={420}
        />
        <Button variant="default" onClick={reload}>
          Search
        </Button>
      </Group>
      {loadError !== null && !loading ? <LoadFailed title="Could not load users." error={loadError} stale={users.length > 0} onRetry={() => loadRef.current()} /> : null}
      {loadError !== null && !loading && users.length === 0 ? null : (
        <div className="console-card">
          <AdminDataTable rows={users} columns={columns} minWidth={720} emptyMessage={loading ? 'Loading…' : 'No users.'} onRowClick={(u) => void openPanel(u)} />
        </div>
      )}
      <DetailDrawer
        opened={user !== null}
        onClose={() => setOpened(null)}
        title={user?.email ?? ''}
        subtitle={user ? (isDeleted(user) ? 'Tombstoned account' : isPendingDeletion(user) ? 'Deletion pending' : undefined) : undefined}
        fields={
          user
            ? [
                { label: 'Role', value: roleLabel(shownRole(user)) },
                { label: 'Organization', value: user.organization_name || '—' },
                { label: 'Credits', value: grouped(user.credits_remaining) },
                { label: 'Subscription', value: <SubscriptionStatusPill status={user.subscription_status} /> },
                {
                  label: 'Active',
                  value: (
                    <Badge variant="light" color={user.is_active ? 'teal' : 'gray'} tt="none">
                      {user.is_active ? 'Yes' : 'No'}
                    </Badge>
                  ),
                },
                { label: 'Joined', value: formatShortDate(user.created_at) },
                ...(isPendingDeletion(user) ? [{ label: 'Deletes on', value: formatShortDate(user.scheduled_deletion_at) }] : []),
              ]
            : []
        }
        footer={
          user && !isDeleted(user) ? (
            <Stack gap="md">
              <Text fw={700}>Credits</Text>
              <SimpleGrid cols={4} spacing="xs">
                {(['granted', 'bought', 'spent', 'refunded'] as const).map((k) => (
                  <StatCard key={k} label={k.charAt(0).toUpperCase() + k.slice(1)} value={grouped(summary.this_month[k])} hint={`${grouped(summary.all_time[k])} all time`} />
                ))}
              </SimpleGrid>
              <CreditMovementsPanel key={user.id} fetchPage={fetchHistory} />
              <Divider />
              {isPendingDeletion(user) ? (
                <Button color="teal" onClick={fromPanel(restore)}>
                  Cancel deletion
                </Button>
              ) : (
                <Stack gap="xs">
                  {!isStaff(user) && (
                    <Group grow>
                      <Button variant="outline" onClick={fromPanel(comp)}>
                        Comp credits
                      </Button>
                      <Button onClick={fromPanel(sell)}>Sell credits</Button>
                    </Group>
                  )}
                  {user.subscription_status === 'active' && (
                    <HintTooltip hint={guard}>
                      <Button color="orange" variant="light" fullWidth disabled={guard !== null} onClick={fromPanel(cancelSubscription)}>
                        Cancel subscription
                      </Button>
                    </HintTooltip>
                  )}
                  <HintTooltip hint={guard}>
                    <Button variant="default" fullWidth disabled={guard !== null} onClick={fromPanel(deactivate)}>
                      Deactivate
                    </Button>
                  </HintTooltip>
                  <HintTooltip hint={guard}>
                    <Button color="red" variant="light" fullWidth disabled={guard !== null} onClick={fromPanel(setDeleting)}>
                      Delete account…
                    </Button>
                  </HintTooltip>
                </Stack>
              )}
            </Stack>
          ) : undefined
        }
      />
      <DeletionDialog user={deleting} onClose={() => setDeleting(null)} token={token} reload={reload} />
    </Stack>
  );
}
