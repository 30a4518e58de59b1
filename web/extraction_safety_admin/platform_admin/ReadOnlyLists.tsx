// The read-only lists: payment subscriptions, review jobs and the staff activity log.
import { Badge, Center, Loader, Tooltip } from '@mantine/core';

import { adminAuditLog, adminListJobs, adminListSubscriptions } from './admin-calls';
import { LoadFailed, useLoad } from '../../shell/kit/components/LoadFailed';
import { formatShortDate } from '../../shell/kit/format/display-format';
import { listOf, type TokenGetter } from './calls';
import { useShownLoad } from './live';
import type { SectionProps } from './calls';
import { AdminDataTable, SubscriptionStatusPill, type Column } from './widgets';

export const JOB_STATUS: Readonly<Record<string, { color: string; tip: string }>> = {
  complete: { color: 'green', tip: 'Screening finished — results are ready to view.' },
  running: { color: 'blue', tip: 'Currently processing abstracts.' },
  pending: { color: 'gray', tip: "Queued — hasn't started processing yet." },
  failed: { color: 'red', tip: 'Stopped by an error before finishing.' },
};

export const ACTIVITY_ACTIONS: Readonly<Record<string, { label: string; color: string }>> = {
  user_deletion_scheduled: { label: 'Account deletion scheduled', color: 'red' },
  user_deletion_cancelled: { label: 'Account deletion cancelled', color: 'teal' },
  user_deletion_executed: { label: 'Account permanently deleted', color: 'gray' },
};

const dash = (v: unknown) => (v === null || v === undefined || v === '' ? '—' : String(v));
const when = (v: unknown) => (typeof v === 'string' && !Number.isNaN(Date.parse(v)) ? new Date(v).toLocaleString() : '—');

type Row = Record<string, unknown>;

function ListSection({
  token,
  active,
  load,
  listKey,
  fallback,
  columns,
  minWidth,
  empty,
}: SectionProps & {
  load: (token: string) => Promise<unknown>;
  listKey: string;
  fallback: string;
  columns: ReadonlyArray<Column<Row>>;
  minWidth: number;
  empty: string;
}) {
  const list = useLoad(async () => listOf<Row>(await load(await (token as TokenGetter)()), listKey));
  const { state, reload } = list;
  useShownLoad(active, () => void reload());
  if (state.status === 'failed') return <LoadFailed title={fallback} error={state.error} onRetry={reload} />;
  if (state.status === 'loading') {
    return (
      <Center h={160}>
        <Loader />
      </Center>
    );
  }
  return (
    <div className="console-card">
      <AdminDataTable rows={state.data} columns={columns} minWidth={minWidth} emptyMessage={empty} />
    </div>
  );
}

const page = { limit: 50, offset: 0 };

export function PlatformSubscriptionsPanel(props: SectionProps) {
  const columns: ReadonlyArray<Column<Row>> = [
    {
      key: 'scope',
      header: 'Scope',
      render: (v) => (
        <Badge variant="light" tt="none">
          {dash(v)}
        </Badge>
      ),
    },
    { key: 'subject', header: 'Subject' },
    { key: 'plan', header: 'Plan', render: dash },
    { key: 'status', header: 'Status', render: (v) => <SubscriptionStatusPill status={v as string | null} /> },
    { key: 'current_period_end', header: 'Renews', render: (v) => formatShortDate(v as string | null) },
  ];
  return (
    <ListSection
      {...props}
      load={(t) => adminListSubscriptions(t, page)}
      listKey="subscriptions"
      fallback="Could not load subscriptions."
      columns={columns}
      minWidth={760}
      empty="No subscriptions."
    />
  );
}

export function JobStatusBadge({ status }: { status: string }) {
  const known = JOB_STATUS[status];
  const badge = (
    <Badge variant="light" color={known?.color ?? 'gray'} tt="none">
      {status}
    </Badge>
  );
  if (!known) return badge;
  return (
    <Tooltip
      multiline
      w={240}
      label={
        <>
          <b>{status}</b>
          <br />
          {known.tip}
        </>
      }
    >
      {badge}
    </Tooltip>
  );
}

export function PlatformJobsPanel(props: SectionProps) {
  const columns: ReadonlyArray<Column<Row>> = [
    { key: 'review_title', header: 'Project', render: dash },
    { key: 'user_email', header: 'User', render: dash },
    { key: 'organization_name', header: 'Org', render: dash },
    { key: 'status', header: 'Status', render: (v) => <JobStatusBadge status={String(v ?? '')} /> },
    { key: 'created_at', header: 'Created', render: when },
  ];
  return <ListSection {...props} load={(t) => adminListJobs(t, page)} listKey="jobs" fallback="Could not load jobs." columns={columns} minWidth={820} empty="No jobs." />;
}

export function PlatformActivityPanel(props: SectionProps) {
  const columns: ReadonlyArray<Column<Row>> = [
    {
      key: 'action',
      header: 'Action',
      render: (v) => {
        const known = ACTIVITY_ACTIONS[String(v)];
        return (
          <Badge variant="light" color={known?.color ?? 'gray'} tt="none">
            {known?.label ?? String(v ?? '')}
          </Badge>
        );
      },
    },
    { key: 'actor_email', header: 'Actor' },
    { key: 'target_email', header: 'Target', render: dash },
    { key: 'reason', header: 'Reason', render: dash },
    { key: 'created_at', header: 'When', render: when },
  ];
  return (
    <ListSection
      {...props}
      load={(t) => adminAuditLog(t, page)}
      listKey="entries"
      fallback="Could not load the activity log."
      columns={columns}
      minWidth={760}
      empty="No activity recorded yet."
    />
  );
}
