// The activity log: who opened, exported or changed the organisation's work, filtered and paged.
import { Button, CloseButton, Group, LoadingOverlay, Pagination, Select, Table, Text, TextInput } from '@mantine/core';
import { useEffect, useMemo, useRef, useState } from 'react';

import { downloadActivityLog, getActivityLog } from './org-calls';
import { saveDownload } from '../../shell/kit/desktop/downloads';
import { notifyError } from '../../shell/kit/notices/notify';
import { ConsoleSection } from '../../shell/kit/components/ConsoleShell';
import { HipaaBadge } from '../../shell/kit/components/HipaaBadge';
import { StatusPill } from '../../shell/kit/components/StatusPill';
import { ACTION_GROUPS, ACTIVITY_PAGE, activityPages, activityQuery, activityRangeText, earliestDate, latestOnly, type ActivityFilterState } from './activity-model';
import type { OrgMember } from './records';

export interface ActivityEntry {
  id: string;
  created_at: string;
  member_name?: string | null;
  member_email?: string | null;
  staff?: boolean;
  action: string;
  outcome?: string | null;
  project?: string | null;
  contains_phi?: boolean;
  ip?: string | null;
}

const dayText = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const readDay = (text: string): Date | null => {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
};
const timeFormat = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });

export function ActivityTab({ members, token }: { members: readonly OrgMember[]; token: () => Promise<string> }) {
  const [filters, setFilters] = useState<ActivityFilterState>({ member: null, group: 'all', start: null, end: null });
  const [page, setPage] = useState(1);
  const [entries, setEntries] = useState<ActivityEntry[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [exporting, setExporting] = useState(false);
  const gate = useRef(latestOnly()).current;
  const today = useMemo(() => new Date(), []);

  useEffect(() => {
    const ticket = gate.next();
    setLoading(true);
    void (async () => {
      try {
        const reply = (await getActivityLog(await token(), activityQuery(filters), (page - 1) * ACTIVITY_PAGE)) as { items?: ActivityEntry[]; total?: number };
        if (!gate.isLatest(ticket)) return;
        setEntries(reply.items ?? []);
        setTotal(reply.total ?? 0);
        setLoaded(true);
      } catch (error) {
        if (gate.isLatest(ticket)) notifyError('Activity', error, "Couldn't load activity. Try again.");
      } finally {
        if (gate.isLatest(ticket)) setLoading(false);
      }
    })();
  }, [filters, page, token, gate]);

  const change = (next: Partial<ActivityFilterState>) => {
    setFilters((f) => ({ ...f, ...next }));
    setPage(1);
  };

  const exportCsv = async () => {
    setExporting(true);
    try {
      const { blob, filename } = await downloadActivityLog(await token(), activityQuery(filters));
      await saveDownload(blob, filename ?? 'folvendrix-activity.csv');
    } catch (error) {
      notifyError('Activity', error, "Couldn't export activity. Try again.");
    } finally {
      setExporting(false);
    }
  };

  const memberChoices = members.filter((m) => m.status === 'active').map((m) => ({ value: m.id, label: m.name?.trim() ? `${m.name.trim()} (${m.email})` : m.email }));
  const range = activityRangeText(page, total, entries.length);
  const earliest = dayText(earliestDate(today));
  const latest = dayText(today);

  return (
    <div className="console-body">
      <ConsoleSection title="Activity" hint="Who opened, exported or changed your organization's work, and every sign-in.">
        <Group justify="space-between" align="flex-end" wrap="wrap" gap="sm">
          <Group gap="sm" align="flex-end" wrap="wrap">
            <Select
              label="Member"
              placeholder="All members"
              w={240}
              searchable
              clearable
              data={memberChoices}
              value={filters.member}
              onChange={(member) => change({ member })}
              comboboxProps={{ withinPortal: true }}
            />
            <Select
              label="Action type"
              w={190}
              allowDeselect={false}
              data={ACTION_GROUPS.map((g) => ({ ...g }))}
              value={filters.group}
              onChange={(group) => group && change({ group })}
              comboboxProps={{ withinPortal: true }}
            />
            <fieldset className="org-range" aria-label="Date range">
              <legend>Date range</legend>
              <TextInput
                type="date"
                aria-label="From"
                placeholder="Last 6 years"
                min={earliest}
                max={latest}
                value={filters.start ? dayText(filters.start) : ''}
                onChange={(e) => change({ start: readDay(e.currentTarget.value) })}
              />
              <span aria-hidden>–</span>
              <TextInput
                type="date"
                aria-label="To"
                min={earliest}
                max={latest}
                value={filters.end ? dayText(filters.end) : ''}
                onChange={(e) => change({ end: readDay(e.currentTarget.value) })}
              />
              {(filters.start || filters.end) && <CloseButton aria-label="Clear the date range" onClick={() => change({ start: null, end: null })} />}
            </fieldset>
          </Group>
          <Button variant="default" loading={exporting} onClick={() => void exportCsv()}>
            Export CSV
          </Button>
        </Group>
        <div className="console-card org-activity">
          <LoadingOverlay visible={loading} overlayProps={{ blur: 2 }} loaderProps={{ size: 'sm' }} />
          <Table className="console-table" miw={760}>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>Time</Table.Th>
                <Table.Th>Member</Table.Th>
                <Table.Th>Action</Table.Th>
                <Table.Th>Project</Table.Th>
                <Table.Th>IP</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {entries.map((e) => (
                <Table.Tr key={e.id}>
                  <Table.Td style={{ whiteSpace: 'nowrap' }}>{timeFormat.format(new Date(e.created_at))}</Table.Td>
                  <Table.Td>
                    <b>{e.member_name?.trim() || e.member_email}</b>
                    {e.member_name?.trim() && e.member_email && <div className="console-note">{e.staff ? `Support: ${e.member_email}` : e.member_email}</div>}
                  </Table.Td>
                  <Table.Td>
                    <Group gap={6} wrap="nowrap">
                      <span>{e.action}</span>
                      {e.outcome === 'failed' && <StatusPill tone="bad">Failed</StatusPill>}
                    </Group>
                  </Table.Td>
                  <Table.Td>
                    <Group gap={6} wrap="nowrap">
                      <span>{e.project || '—'}</span>
                      {e.contains_phi && <HipaaBadge iconOnly />}
                    </Group>
                  </Table.Td>
                  <Table.Td>{e.ip || '—'}</Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
          {loaded && !loading && entries.length === 0 && <Text className="org-empty">No activity for these filters.</Text>}
        </div>
        {range && (
          <Group justify="space-between">
            <Text size="sm" c="dimmed">
              {range}
            </Text>
            <Pagination total={activityPages(total)} value={page} onChange={setPage} withEdges size="sm" />
          </Group>
        )}
      </ConsoleSection>
    </div>
  );
}
