// The user's own and shared export jobs, newest first, searchable, ten a page; kept current from
// the bus and when the tab is shown again.
import { Button, Group, Pagination, Stack, Table, Text, TextInput, VisuallyHidden } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';

import dayjs from 'dayjs';
import { bus, type BusEventName } from '../../shell/kit/events/event-dispatcher';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { StatusPill } from '../../shell/kit/components/StatusPill/StatusPill';
import { couldNotLoad, LoadFailed } from '../../shell/kit/components/LoadFailed';
import { listJobs } from '../projects/job-calls';
import { useRefreshOnVisible } from '../projects/useRefreshOnVisible';
import { exportJobName, exportJobs, filterJobs, formatCount, jobRecords, type JobRow } from './discovery-model';

const EVENTS: readonly BusEventName[] = ['job_complete', 'job_failed', 'job_submitted', 'jobs_changed', 'ws_reconnected', 'job_progress'];
const PER_PAGE = 10;

function madeOn(job: JobRow): string {
  const when = dayjs(job.updated_at ?? job.created_at);
  return when.isValid() ? when.format('MMM D') : '—';
}

export function PreviousExports({ onOpen, onFindNew }: { onOpen: (jobId: string) => void; onFindNew: () => void }) {
  const { getAccessToken } = useSession();
  const [jobs, setJobs] = useState<JobRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const latest = useRef(0);
  const alive = useRef(true);

  const load = useCallback(async () => {
    const mine = ++latest.current;
    try {
      const token = await getAccessToken();
      const [own, shared] = await Promise.all([listJobs(token, 'mine'), listJobs(token, 'shared')]);
      if (alive.current && mine === latest.current) {
        setJobs(exportJobs(own as unknown as JobRow[], shared as unknown as JobRow[]));
        setLoaded(true);
        setFailure(null);
      }
    } catch (error) {
      // A failed reload keeps the list as it was, with the notice above it.
      if (alive.current && mine === latest.current) setFailure(error ?? new Error('no answer'));
    } finally {
      if (alive.current && mine === latest.current) setLoading(false);
    }
  }, [getAccessToken]);

  useEffect(() => {
    alive.current = true;
    void load();
    const reload = () => void load();
    for (const e of EVENTS) bus().on(e, reload);
    return () => {
      alive.current = false;
      for (const e of EVENTS) bus().off(e, reload);
    };
  }, [load]);
  useRefreshOnVisible(load);

  if (loading) return <Text c="dimmed">Loading exports...</Text>;
  const notice = failure !== null ? <LoadFailed title={couldNotLoad('your exports')} error={failure} stale={loaded} onRetry={load} /> : null;
  if (!loaded) return notice;
  if (jobs.length === 0) {
    return (
      <Stack align="flex-start">
        {notice}
        <Text>No exports yet.</Text>
        <Button onClick={onFindNew}>Find new</Button>
      </Stack>
    );
  }
  const matching = filterJobs(jobs, search);
  const pages = Math.max(1, Math.ceil(matching.length / PER_PAGE));
  const current = Math.min(page, pages);
  const shown = matching.slice((current - 1) * PER_PAGE, current * PER_PAGE);
  return (
    <Stack gap="md">
      {notice}
      <TextInput
        label="Search exports"
        placeholder="Search exports"
        maw={360}
        value={search}
        onChange={(e) => {
          setSearch(e.currentTarget.value);
          setPage(1);
        }}
      />
      {matching.length === 0 ? (
        <Text c="dimmed">No exports match your search.</Text>
      ) : (
        <>
          <Table.ScrollContainer minWidth={520}>
            <Table withTableBorder highlightOnHover className="dc-exports">
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>Search</Table.Th>
                  <Table.Th>Records</Table.Th>
                  <Table.Th>Made</Table.Th>
                  <Table.Th>
                    <VisuallyHidden>Open</VisuallyHidden>
                  </Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {shown.map((job) => (
                  <Table.Tr key={job.id}>
                    <Table.Td>
                      <Text size="sm" truncate="end" maw={420}>
                        {exportJobName(job)}
                      </Text>
                    </Table.Td>
                    <Table.Td>
                      {job.status === 'failed' ? (
                        <StatusPill tone="bad">Didn't finish</StatusPill>
                      ) : job.status === 'complete' ? (
                        formatCount(jobRecords(job))
                      ) : (
                        <StatusPill tone="info" dot>
                          Collecting
                        </StatusPill>
                      )}
                    </Table.Td>
                    <Table.Td>{madeOn(job)}</Table.Td>
                    <Table.Td>
                      <Button size="compact-sm" variant="light" onClick={() => onOpen(job.id)}>
                        {job.status === 'failed' ? 'Open' : 'View export'}
                      </Button>
                    </Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          </Table.ScrollContainer>
          <Group justify="space-between">
            <Text size="sm" c="dimmed">{`Showing ${(current - 1) * PER_PAGE + 1}–${Math.min(matching.length, current * PER_PAGE)} of ${formatCount(matching.length)}`}</Text>
            {pages > 1 ? <Pagination size="lg" total={pages} value={current} onChange={setPage} /> : null}
          </Group>
        </>
      )}
    </Stack>
  );
}
