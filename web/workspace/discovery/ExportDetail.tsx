// One export job: a section per kind of record with what has arrived, progress while it runs
// (polled every 3 s), the file once ready, and what every database was asked and answered.
import { Alert, Badge, Button, Code, Group, Loader, Progress, Stack, Table, Text, Title } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';

import { LoadFailed } from '../../shell/kit/components/LoadFailed';
import { saveDownload } from '../../shell/kit/desktop/downloads';
import { notifyError } from '../../shell/kit/notices/notify';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { downloadDiscoveryExport, getDiscoveryExportJob, getDiscoveryExportRecords, serviceError } from './discovery-calls';
import {
  HARVEST_COLORS,
  KIND_LABELS,
  formatCount,
  harvestContent,
  harvestProgress,
  isActive,
  recordKey,
  sourceLabel,
  stopReason,
  type AnyRecord,
  type ExportJob,
  type Harvest,
  type ProvenanceRow,
} from './discovery-model';
import { KIND_ICONS } from './kind-icons';
import { FullRecordDrawer, type DrawerTarget } from './FullRecordDrawer';
import { PaperCard, PatentCard, TrademarkCard, TrialCard } from './RecordCards';
import { ResultSection } from './ResultSection';

export const DETAIL_POLL_MS = 3000;
const RECORDS_PAGE = 10;

function StopBadge({ value }: { value: string | null }) {
  const [color, text] = stopReason(value);
  return (
    <Badge color={color} variant="light" size="sm">
      {text}
    </Badge>
  );
}

export function ProvenanceTable({ rows }: { rows: ProvenanceRow[] }) {
  return (
    <Table.ScrollContainer minWidth={640}>
      <Table withTableBorder>
        <Table.Thead>
          <Table.Tr>
            <Table.Th>Database</Table.Th>
            <Table.Th>Records</Table.Th>
            <Table.Th>Reported total</Table.Th>
            <Table.Th>Query run against it</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {rows.map((r) => (
            <Table.Tr key={r.provider}>
              <Table.Td>
                <Stack gap={2} align="flex-start">
                  <Text size="sm">{r.label || sourceLabel(r.provider)}</Text>
                  <StopBadge value={r.stopped_because} />
                </Stack>
              </Table.Td>
              <Table.Td>{formatCount(r.records ?? 0)}</Table.Td>
              <Table.Td>{typeof r.total === 'number' ? formatCount(r.total) : '—'}</Table.Td>
              <Table.Td>
                <Code>{r.query}</Code>
                {r.note ? (
                  <Text size="xs" c="dimmed">
                    {r.note}
                  </Text>
                ) : null}
                {(r.query_notes ?? []).map((n, i) => (
                  <Text key={i} size="xs" c="yellow">
                    {n}
                  </Text>
                ))}
              </Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
    </Table.ScrollContainer>
  );
}

export function SearchCallsTable({ rows }: { rows: ProvenanceRow[] }) {
  const [open, setOpen] = useState(false);
  const calls = rows.flatMap((r) => (r.calls ?? []).map((c, i) => ({ ...c, row: r, first: i === 0 })));
  if (calls.length === 0) return null;
  return (
    <Stack gap="xs">
      <Group>
        <Button size="compact-sm" variant="subtle" onClick={() => setOpen((o) => !o)} aria-expanded={open}>
          {open ? 'Hide the searches we ran' : `Show the searches we ran (${calls.length})`}
        </Button>
      </Group>
      {open ? (
        <Table.ScrollContainer minWidth={520}>
          <Table striped>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>Database</Table.Th>
                <Table.Th>Searched for</Table.Th>
                <Table.Th>Answered</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {calls.map((c, i) => (
                <Table.Tr key={i}>
                  <Table.Td>
                    {c.first ? (
                      <>
                        <Text size="sm">{c.row.label || sourceLabel(c.row.provider)}</Text>
                        <Text size="xs" c="dimmed">
                          {c.endpoint}
                        </Text>
                      </>
                    ) : null}
                  </Table.Td>
                  <Table.Td>
                    <Code>{c.query}</Code>
                  </Table.Td>
                  <Table.Td>
                    {typeof c.status === 'number' ? (
                      <Text size="sm" c={c.status >= 400 ? 'red' : undefined}>
                        {c.status}
                      </Text>
                    ) : (
                      <Text size="sm" c="red">
                        no reply
                      </Text>
                    )}
                  </Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        </Table.ScrollContainer>
      ) : null}
    </Stack>
  );
}

export function HarvestSection({ harvest, onOpen }: { harvest: Harvest; onOpen: (t: DrawerTarget) => void }) {
  const { getAccessToken } = useSession();
  const [records, setRecords] = useState<AnyRecord[]>([]);
  const [total, setTotal] = useState(0);
  const [ended, setEnded] = useState(false);
  const [fetching, setFetching] = useState(false);
  const busy = useRef(false);
  const offset = useRef(0);
  const alive = useRef(true);

  const fetchPage = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setFetching(true);
    try {
      const token = await getAccessToken();
      const page = (await getDiscoveryExportRecords(token, harvest.id, { offset: offset.current, limit: RECORDS_PAGE })) as { records?: AnyRecord[]; total?: number };
      if (!alive.current) return;
      const got = page.records ?? [];
      offset.current += got.length;
      setRecords((r) => [...r, ...got]);
      if (typeof page.total === 'number') setTotal(page.total);
      if (got.length < RECORDS_PAGE) setEnded(true);
    } catch (error) {
      if (alive.current) notifyError('Export', serviceError(error), "Couldn't load those records.");
    } finally {
      busy.current = false;
      if (alive.current) setFetching(false);
    }
  }, [getAccessToken, harvest.id]);

  useEffect(() => {
    alive.current = true;
    void fetchPage();
    return () => {
      alive.current = false;
    };
  }, [fetchPage]);

  const download = async () => {
    try {
      const token = await getAccessToken();
      const file = await downloadDiscoveryExport(token, harvest.id);
      await saveDownload(file.blob, file.filename ?? harvest.file_name ?? `folvendrix-${harvest.domain}.csv`);
    } catch (error) {
      notifyError('Export', serviceError(error), "Couldn't download that file.");
    }
  };

  const shownTotal = Math.max(total, harvest.records_collected ?? 0);
  const running = isActive(harvest.status);
  const progress = running ? harvestProgress(harvest, shownTotal) : null;
  const withAbstract = harvest.with_abstract;
  const provenance = harvest.provenance ?? [];
  const kind = harvest.domain;
  const render = (r: AnyRecord) =>
    kind === 'papers' ? (
      <PaperCard record={r} />
    ) : kind === 'patents' ? (
      <PatentCard record={r} onOpen={() => onOpen({ kind: 'patent', record: r })} />
    ) : kind === 'trademarks' ? (
      <TrademarkCard record={r} onOpen={() => onOpen({ kind: 'trademark', record: r })} />
    ) : (
      <TrialCard record={r} onOpen={() => onOpen({ kind: 'trial', record: r })} />
    );

  return (
    <Stack gap="xs" className="dc-harvest">
      {progress ? (
        <Stack gap={4}>
          <Progress value={progress.percent} animated aria-label="Harvest progress" />
          <Text size="sm">{progress.text}</Text>
        </Stack>
      ) : null}
      <ResultSection<AnyRecord>
        icon={KIND_ICONS[kind]}
        title={KIND_LABELS[kind]}
        records={records}
        emptyText={running ? 'Nothing has arrived yet. The first database has not answered.' : 'This harvest found nothing.'}
        render={render}
        keyOf={recordKey}
        onNeedMore={() => void fetchPage()}
        loadingMore={fetching}
        hasMore={!ended && records.length < shownTotal}
        knownTotal={shownTotal}
        countNote={kind === 'papers' && typeof withAbstract === 'number' && withAbstract < shownTotal ? `${formatCount(withAbstract)} with an abstract` : null}
        startExpanded={false}
        extra={
          <>
            <Badge color={HARVEST_COLORS[harvest.status] ?? 'gray'} variant="light">
              {harvest.status}
            </Badge>
            {harvest.file_ready ? (
              <Button size="compact-sm" onClick={() => void download()}>
                Download
              </Button>
            ) : null}
          </>
        }
        footer={
          provenance.length > 0 ? (
            <Stack gap="xs">
              <Text fw={700}>Databases searched</Text>
              <Text size="sm" c="dimmed">
                {`${harvestContent(harvest)}. `}
                {typeof harvest.duplicates_removed === 'number' && harvest.harvested_records
                  ? `The databases returned ${formatCount(harvest.harvested_records)} records; ${formatCount(harvest.duplicates_removed)} were the same work found more than once and appear once in the file.`
                  : 'Records held by more than one database appear once in the file, so these figures add up to more than the total above.'}
              </Text>
              <ProvenanceTable rows={provenance} />
              <SearchCallsTable rows={provenance} />
            </Stack>
          ) : null
        }
      />
      {harvest.note ? <Alert color="yellow">{harvest.note}</Alert> : null}
      {harvest.error ? <Alert color="red">{harvest.error}</Alert> : null}
    </Stack>
  );
}

function subtitleOf(job: ExportJob | null): string {
  const created = job?.exports?.[0]?.created_at;
  const when = created ? new Date(created) : null;
  if (!when || Number.isNaN(when.getTime())) return 'Discovery export · —';
  const text = when.toLocaleString(undefined, { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' });
  return `Discovery export · ${text}`;
}

export function ExportDetail({ jobId, onClose }: { jobId: string; onClose: () => void }) {
  const { getAccessToken } = useSession();
  const [job, setJob] = useState<ExportJob | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const [answered, setAnswered] = useState(false);
  const [drawer, setDrawer] = useState<DrawerTarget | null>(null);
  // Moved on by "Try again": the job is asked for at once, and polled again while it runs.
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let gone = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A failed poll of a running job is asked again; only an ended job stops the polling.
    let status: string | undefined;
    const ask = async () => {
      try {
        const token = await getAccessToken();
        const next = (await getDiscoveryExportJob(token, jobId)) as ExportJob;
        if (gone) return;
        setJob(next);
        setFailure(null);
        status = next.status;
      } catch (error) {
        if (gone) return;
        setFailure(error ?? new Error('no answer'));
      }
      setAnswered(true);
      if (!gone && isActive(status)) timer = setTimeout(() => void ask(), DETAIL_POLL_MS);
    };
    void ask();
    return () => {
      gone = true;
      clearTimeout(timer);
    };
  }, [jobId, getAccessToken, attempt]);

  const retry = () => {
    setFailure(null);
    if (!job) setAnswered(false);
    setAttempt((n) => n + 1);
  };

  return (
    <Stack gap="md" className="dc-detail">
      <Group>
        <Button variant="subtle" onClick={onClose}>
          Previous exports
        </Button>
      </Group>
      {!answered ? <Loader /> : null}
      {failure !== null ? <LoadFailed title="That export could not be loaded." error={failure} stale={job !== null} onRetry={retry} /> : null}
      {job ? (
        <>
          <div>
            <Title order={3}>{job.exports?.[0]?.query || 'Discovery export'}</Title>
            <Text c="dimmed" size="sm">
              {subtitleOf(job)}
            </Text>
          </div>
          {(job.exports ?? []).map((h) => (
            <HarvestSection key={`${h.id}:${h.status}`} harvest={h} onOpen={setDrawer} />
          ))}
        </>
      ) : null}
      <FullRecordDrawer target={drawer} onClose={() => setDrawer(null)} />
    </Stack>
  );
}
