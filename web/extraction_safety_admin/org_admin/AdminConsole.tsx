// The organisation admin console at /admin: who may open it, its records, header, banners and tabs.
import { Alert, Anchor, Box, Center, Loader, LoadingOverlay, SegmentedControl } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Link, Navigate, useNavigate, useSearchParams } from 'react-router';

import { closeOrganisation, getStorageUse, resendInvitation } from './org-calls';
import { useProfile } from '../../shell/kit/session/use-profile';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { useLiveReload } from '../../shell/kit/events/useLiveReload';
import { usePageMeta } from '../../shell/kit/events/usePageMeta';
import { FirstPaymentCard } from '../../shell/account';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { ConsoleHeader } from '../../shell/kit/components/ConsoleShell';
import { couldNotLoad, LoadFailed } from '../../shell/kit/components/LoadFailed';
import { HipaaBadge } from '../../shell/kit/components/HipaaBadge';
import { OrgLogo } from '../../shell/kit/components/OrgLogo';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { WorkspaceHelp } from '../../shell/kit/components/WorkspaceHelp';
import { ActivityTab } from './ActivityTab';
import { AddSeatsDialog, BillingTab, PaymentFailureBanner, StatusPillWithHint } from './BillingTab';
import { loadConsole } from './console-calls';
import { failedAny, RecordFailed } from './RecordFailed';
import { reasonWithServiceText } from '../../shell/kit/components/LoadFailed';
import { openOrgPortal, toastError, toastSuccess } from './console-actions';
import { OverviewTab } from './OverviewTab';
import { consoleSubtitle, staleInvitations } from './overview-text';
import { BulkInviteDialog, InviteDialog } from './MemberDialogs';
import { PeopleTab } from './PeopleTab';
import type { CreditSort } from './people-model';
import { resendAllText } from './people-model';
import { planLabel, planStatus } from './plan-status';
import type { ConsoleRecords, ConsoleSeats, OrgSettings, RecordFailures, StorageEntry } from './records';
import { DeleteOrganisationDialog, SettingsTab, type SettingsAnchor } from './SettingsTab';
import './org-admin.css';

type Tab = 'overview' | 'people' | 'billing' | 'activity' | 'settings';
const TABS: Array<{ value: Tab; label: string }> = [
  { value: 'overview', label: 'Overview' },
  { value: 'people', label: 'People' },
  { value: 'billing', label: 'Billing' },
  { value: 'activity', label: 'Activity' },
  { value: 'settings', label: 'Settings' },
];
type Dialog = 'invite' | 'bulk' | 'delete' | 'seats' | null;
// The records a tab cannot stand for without; the Overview marks its own cells.
const NEEDS: Record<Tab, ReadonlyArray<keyof RecordFailures>> = {
  overview: [],
  people: ['members', 'invitations'],
  billing: ['seats'],
  activity: [],
  settings: ['settings'],
};

export default function AdminConsole() {
  usePageMeta('Manage organization | Folvendrix');
  const profile = useProfile();
  const { getAccessToken } = useSession();
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const [records, setRecords] = useState<ConsoleRecords | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>(params.get('tab') === 'people' ? 'people' : 'overview');
  const [dialog, setDialog] = useState<Dialog>(null);
  const [sort, setSort] = useState<CreditSort>('none');
  const [anchor, setAnchor] = useState<SettingsAnchor>('general');
  const [resending, setResending] = useState(false);
  const [deleting, setDeleting] = useState(false);
  // No account record yet counts as loading, unless its load failed: the record decides who may stay.
  const recordFailed = profile.credits === null && (profile.failed || profile.loadError !== null);
  const profileLoading = profile.loading || (profile.credits === null && !recordFailed);
  const admin = !profileLoading && profile.isOrgAdmin;
  const token = useCallback(() => getAccessToken(), [getAccessToken]);
  const loadSeq = useRef(0);
  const shownRecords = useRef<ConsoleRecords | null>(null);
  shownRecords.current = records;

  const reload = useCallback(async () => {
    const seq = ++loadSeq.current;
    setLoading(true);
    const result = await loadConsole(await token(), shownRecords.current);
    if (seq !== loadSeq.current) return;
    if (result.ok) {
      setRecords(result.records);
      setError(null);
      const failed = Object.values(result.records.failures ?? {});
      if (failed.length > 0) toastError(null, reasonWithServiceText(failed[0]));
    } else {
      setError(result.message);
      toastError(null, result.message);
    }
    setLoading(false);
  }, [token]);

  useEffect(() => {
    if (admin) void reload();
  }, [admin, reload]);

  const live = useCallback(() => {
    if (admin) void reload();
  }, [admin, reload]);
  useLiveReload(['org_changed', 'ws_reconnected'], live);

  // Back from a member's credit purchase.
  useEffect(() => {
    if (params.get('credits') !== 'success') return;
    toastSuccess('Payment received. The credits are on their way to the member.');
    if (admin) void reload();
    setTab('people');
    setParams({ tab: 'people' }, { replace: true });
  }, [params, admin, reload, setParams]);

  if (profileLoading) {
    return (
      <Center h="60vh">
        <Loader />
      </Center>
    );
  }
  if (recordFailed) {
    return (
      <Center h="60vh">
        <Box maw={480}>
          <LoadFailed title={couldNotLoad('your account')} error={profile.loadError} reason={profile.failureReason ?? undefined} onRetry={profile.refresh} />
        </Box>
      </Center>
    );
  }
  if (!profile.isOrgAdmin) return <Navigate to="/workspace" replace />;

  if (!records) {
    if (error && !loading) {
      return (
        <Center h="60vh">
          <Box maw={480}>
            <LoadFailed title="Couldn't load your organization" error={null} reason={error} retryLabel="Retry" onRetry={reload} />
          </Box>
        </Center>
      );
    }
    return (
      <Center h="60vh">
        <Loader />
      </Center>
    );
  }

  const seats = records.seats;
  const orgName = profile.organizationName;
  const status = seats ? planStatus(seats) : null;
  const subtitle = consoleSubtitle(status?.label ?? null, records.invitations.length, seats);
  const mergeSeats = (fields: Partial<ConsoleSeats>) => setRecords((r) => (r ? { ...r, seats: { ...(r.seats ?? {}), ...fields } as ConsoleSeats } : r));
  const setSettings = (next: OrgSettings) => setRecords((r) => (r ? { ...r, settings: next } : r));
  const portal = () => void openOrgPortal(token);

  const reloadStorage = async () => {
    let storage: StorageEntry[] | null = null;
    try {
      const reply = (await getStorageUse(await token())) as { members?: StorageEntry[] } | null;
      storage = Array.isArray(reply?.members) ? reply.members : null;
    } catch {
      storage = null;
    }
    setRecords((r) => (r ? { ...r, storage } : r));
  };

  const resendStale = async () => {
    const stale = staleInvitations(records.invitations);
    setResending(true);
    try {
      const key = await token();
      await Promise.all(stale.map((inv) => resendInvitation(key, inv.id)));
      toastSuccess(resendAllText(stale.map((inv) => inv.email)));
    } catch (err) {
      toastError(err, 'Could not resend the invitations.');
    } finally {
      setResending(false);
    }
  };

  const deleteOrganisation = async () => {
    setDeleting(true);
    try {
      await closeOrganisation(await token());
      toastSuccess('Organization deleted. All members moved to the free tier.');
      bus().emit('credits_changed');
      navigate('/workspace');
    } catch (err) {
      toastError(err, 'Could not delete the organization.');
    } finally {
      setDeleting(false);
    }
  };

  return (
    <Box className="console-page org-console" pos="relative">
      <WorkspaceHelp topic="organization-management" />
      <ConsoleHeader
        icon={<OrgLogo url={seats?.logo_url} name={orgName} size={48} />}
        title={orgName?.trim() || 'Your organization'}
        subtitle={subtitle}
        pills={
          <>
            {records.settings?.phi_enabled && <HipaaBadge scope="org" />}
            {seats && <StatusPillWithHint seats={seats} />}
            <StatusPill tone="neu">{planLabel(seats)}</StatusPill>
          </>
        }
      />
      {seats?.awaiting_billing && (
        <Alert color="orange" variant="light" className="org-banner">
          <Anchor component={Link} to="/organization/setup" fw={600}>
            Finish setup
          </Anchor>
        </Alert>
      )}
      {seats?.first_payment_pending && <FirstPaymentCard seats={seats} />}
      {seats && <PaymentFailureBanner seats={seats} onPortal={portal} />}
      <SegmentedControl className="console-tabs" aria-label="Organization" data={TABS} value={tab} onChange={(v) => setTab(v as Tab)} />
      <Box pos="relative">
        <LoadingOverlay visible={loading} overlayProps={{ blur: 2 }} zIndex={5} />
        {tab !== 'overview' && <RecordFailed failures={records.failures} needs={NEEDS[tab]} onRetry={reload} />}
        {tab === 'overview' && (
          <OverviewTab
            records={records}
            onAddSeats={() => setDialog('seats')}
            onManagePeople={() => setTab('people')}
            onResendStale={() => void resendStale()}
            resending={resending}
            onRetry={reload}
          />
        )}
        {tab === 'people' && !failedAny(records.failures, NEEDS.people) && (
          <PeopleTab
            records={records}
            orgName={orgName}
            loading={loading}
            token={token}
            reload={reload}
            reloadStorage={reloadStorage}
            sort={sort}
            onSort={setSort}
            onInvite={() => setDialog('invite')}
            onBulkInvite={() => setDialog('bulk')}
          />
        )}
        {tab === 'billing' && !failedAny(records.failures, NEEDS.billing) && <BillingTab seats={seats} onAddSeats={() => setDialog('seats')} onPortal={portal} />}
        {tab === 'activity' && <ActivityTab members={records.members} token={token} />}
        {tab === 'settings' && !failedAny(records.failures, NEEDS.settings) && (
          <SettingsTab
            records={records}
            orgName={orgName}
            token={token}
            mergeSeats={mergeSeats}
            setSettings={setSettings}
            refreshProfile={profile.refresh}
            onDelete={() => setDialog('delete')}
            anchor={anchor}
            onAnchor={setAnchor}
          />
        )}
      </Box>
      <InviteDialog key={dialog === 'invite' ? 'open-invite' : 'invite'} opened={dialog === 'invite'} onClose={() => setDialog(null)} seats={seats} token={token} reload={reload} />
      <BulkInviteDialog key={dialog === 'bulk' ? 'open-bulk' : 'bulk'} opened={dialog === 'bulk'} onClose={() => setDialog(null)} seats={seats} token={token} reload={reload} />
      <DeleteOrganisationDialog
        key={dialog === 'delete' ? 'open-delete' : 'delete'}
        opened={dialog === 'delete'}
        onClose={() => setDialog(null)}
        name={orgName}
        onConfirm={() => void deleteOrganisation()}
        busy={deleting}
      />
      {seats && (
        <AddSeatsDialog
          opened={dialog === 'seats'}
          seats={seats}
          onClose={() => setDialog(null)}
          onAdded={(next) => setRecords((r) => (r ? { ...r, seats: next } : r))}
          token={token}
        />
      )}
    </Box>
  );
}
