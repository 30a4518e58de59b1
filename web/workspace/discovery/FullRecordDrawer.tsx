// The side panel with the full record of a patent, a trademark or a trial. A reply that comes
// back after the target changed or the drawer closed is dropped.
import { Alert, Badge, Button, Collapse, Drawer, Group, Loader, Stack, Table, Text, Title, Tooltip } from '@mantine/core';
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import { notifyError } from '../../shell/kit/notices/notify';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { StatusPill } from '../../shell/kit/components/StatusPill/StatusPill';
import { getPatent, getTrademark, getTrial, serviceError } from './discovery-calls';
import { adverseCell, formatCount, safeHttpsUrl, trialStatus, type AnyRecord } from './discovery-model';
import { OPEN_ICON, OutLink } from './Links';

export interface DrawerTarget {
  kind: 'patent' | 'trademark' | 'trial';
  record: AnyRecord;
}

type Doc = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const list = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const num = (v: unknown) => (typeof v === 'number' ? v : null);

export async function loadFullRecord(token: string, target: DrawerTarget): Promise<Doc> {
  const r = target.record;
  if (target.kind === 'patent') {
    return (await getPatent(token, str(r.publication_number), {
      source_id: str(r.source_id) || undefined,
      source_db: str(r.source_db) || undefined,
    })) as Doc;
  }
  if (target.kind === 'trademark') return (await getTrademark(token, str(r.serial_number), { title: str(r.title) || undefined })) as Doc;
  return (await getTrial(token, str(r.nct_id))) as Doc;
}

function Rows({ rows }: { rows: Array<[string, ReactNode]> }) {
  const present = rows.filter(([, v]) => v !== '' && v !== null && v !== undefined);
  if (present.length === 0) return null;
  return (
    <Table withRowBorders layout="fixed">
      <Table.Tbody>
        {present.map(([label, value], i) => (
          <Table.Tr key={`${label}-${i}`}>
            <Table.Th w="35%">{label}</Table.Th>
            <Table.Td>{value}</Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}

export function LongText({ title, text }: { title: string; text: string }) {
  const [open, setOpen] = useState(false);
  if (!text) return null;
  return (
    <Stack gap={4}>
      <Text fw={700}>{title}</Text>
      <div className={open ? 'dc-long' : 'dc-long dc-long--folded'}>
        <Text size="sm" className="dc-pre">
          {text}
        </Text>
      </div>
      <Group>
        <Button size="compact-sm" variant="subtle" onClick={() => setOpen((o) => !o)}>
          {open ? 'Collapse' : `Show all ${formatCount(text.length)} characters`}
        </Button>
      </Group>
    </Stack>
  );
}

interface Party {
  name?: string;
  address?: string;
  emails?: string[];
}
function PartyCell({ party }: { party: Party }) {
  return (
    <Stack gap={0}>
      <Text size="sm">{party.name}</Text>
      {party.address ? (
        <Text size="xs" c="dimmed">
          {party.address}
        </Text>
      ) : null}
      {(party.emails ?? []).map((e) => (
        <Text key={e} size="xs" c="dimmed">
          {e}
        </Text>
      ))}
    </Stack>
  );
}

function PatentBody({ doc }: { doc: Doc }) {
  const cpc = list(doc.cpc_codes);
  const ipc = list(doc.ipc_codes);
  const cited = Array.isArray(doc.cited_patents) ? doc.cited_patents.length : 0;
  return (
    <Stack>
      <Rows
        rows={[
          ['Publication number', str(doc.publication_number)],
          ['Published', str(doc.date)],
          ['Assignee', list(doc.assignees).join(', ')],
          ['Inventors', list(doc.inventors).join(', ')],
          ['Application', str(doc.application_number)],
          ['Examiner', str(doc.primary_examiner)],
          ['Pages', str(doc.page_count)],
          ['Cites', cited > 0 ? `${formatCount(cited)} patents` : ''],
        ]}
      />
      {cpc.length + ipc.length > 0 ? (
        <Stack gap={4}>
          <Text fw={700}>Classification</Text>
          <Group gap={6}>
            {cpc.map((c) => (
              <Badge key={`c${c}`} variant="light">
                CPC {c}
              </Badge>
            ))}
            {ipc.map((c) => (
              <Badge key={`i${c}`} variant="outline">
                IPC {c}
              </Badge>
            ))}
          </Group>
        </Stack>
      ) : null}
      {str(doc.government_interest) ? (
        <Alert color="yellow" title="Government interest">
          {str(doc.government_interest)}
        </Alert>
      ) : null}
      <LongText title="Abstract" text={str(doc.abstract)} />
      <LongText title="Claims" text={str(doc.claims)} />
      <LongText title="Background" text={str(doc.background)} />
      <LongText title="Description" text={str(doc.description)} />
    </Stack>
  );
}

function TrademarkBody({ doc }: { doc: Doc }) {
  const [open, setOpen] = useState(false);
  const owners = (Array.isArray(doc.owners) ? doc.owners : []) as Party[];
  const attorney = (doc.attorney ?? null) as Party | null;
  const history = (Array.isArray(doc.prosecution_history) ? doc.prosecution_history : []) as Array<{ date: string | null; description: string }>;
  const assignments = num(doc.assignment_count) ?? 0;
  const proceedings = num(doc.proceeding_count) ?? 0;
  const rows: Array<[string, ReactNode]> = [
    ['Serial number', str(doc.serial_number)],
    ['Filed', str(doc.filing_date)],
    ['Published', str(doc.publication_date)],
    ['Registered', str(doc.registration_date)],
    ['Type', list(doc.mark_types).join(', ')],
    ['Drawing', str(doc.mark_drawing)],
    ['Disclaimer', str(doc.disclaimer)],
    ...owners.filter((o) => o?.name).map((o, i): [string, ReactNode] => [i === 0 ? 'Owner' : 'Also owned by', <PartyCell party={o} />]),
    ...(attorney?.name ? [['Attorney of record', <PartyCell party={attorney} />] as [string, ReactNode]] : []),
    ['Assignments', assignments > 0 ? `${formatCount(assignments)} recorded` : ''],
    ['TTAB proceedings', proceedings > 0 ? formatCount(proceedings) : ''],
  ];
  return (
    <Stack>
      {str(doc.status) ? (
        <Alert color="blue" title="Status">
          {str(doc.status)}
          {str(doc.status_date) ? <Text size="sm">As of {str(doc.status_date)}</Text> : null}
        </Alert>
      ) : null}
      <Rows rows={rows} />
      {history.length > 0 ? (
        <Stack gap={4}>
          <Text fw={700}>
            Prosecution history <Text span c="dimmed" fw={400}>{` · ${formatCount(history.length)} events`}</Text>
          </Text>
          <div className={open ? '' : 'dc-history--folded'}>
            <Table>
              <Table.Tbody>
                {history.map((h, i) => (
                  <Table.Tr key={i}>
                    <Table.Td w="30%">{h.date || '—'}</Table.Td>
                    <Table.Td>{h.description}</Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          </div>
          <Group>
            <Button size="compact-sm" variant="subtle" onClick={() => setOpen((o) => !o)}>
              {open ? 'Collapse' : 'Show the full history'}
            </Button>
          </Group>
        </Stack>
      ) : null}
    </Stack>
  );
}

interface AeEvent {
  term: string;
  organ_system?: string;
  stats?: Array<{ group_id: string; affected: number | null; at_risk: number | null }>;
}
interface AeGroup {
  id: string;
  title?: string;
  description?: string;
}

export function AdverseEventTable({ title, events, groups, startOpen }: { title: string; events: AeEvent[]; groups: AeGroup[]; startOpen: boolean }) {
  const [open, setOpen] = useState(startOpen);
  if (events.length === 0) return null;
  return (
    <Stack gap={4}>
      <Button variant="subtle" justify="flex-start" onClick={() => setOpen((o) => !o)} aria-expanded={open}>
        {title} · {formatCount(events.length)} events
      </Button>
      <Collapse expanded={open}>
        <Table.ScrollContainer minWidth={420}>
          <Table withTableBorder withColumnBorders className="dc-ae">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>Event</Table.Th>
                {groups.map((g) => (
                  <Table.Th key={g.id} className="dc-ae__group">
                    {g.description ? (
                      <Tooltip label={g.description} w={260} multiline>
                        <span>{g.title || g.id}</span>
                      </Tooltip>
                    ) : (
                      g.title || g.id
                    )}
                  </Table.Th>
                ))}
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {events.map((ev, i) => (
                <Table.Tr key={`${ev.term}-${i}`}>
                  <Table.Td>
                    <Text size="sm" fw={700}>
                      {ev.term}
                    </Text>
                    {ev.organ_system ? (
                      <Text size="xs" c="dimmed">
                        {ev.organ_system}
                      </Text>
                    ) : null}
                  </Table.Td>
                  {groups.map((g) => {
                    const stat = ev.stats?.find((s) => s.group_id === g.id);
                    return (
                      <Table.Td key={g.id} className="dc-ae__cell" fw={(stat?.affected ?? 0) > 0 ? 700 : 400}>
                        {adverseCell(stat)}
                      </Table.Td>
                    );
                  })}
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        </Table.ScrollContainer>
      </Collapse>
    </Stack>
  );
}

const armType = (t: string) => t.toLowerCase().replace(/_/g, ' ');

function TrialBody({ doc }: { doc: Doc }) {
  const status = trialStatus(doc.status);
  const arms = (Array.isArray(doc.arms) ? doc.arms : []) as Array<{ label: string; type?: string; description?: string }>;
  const ae = (doc.adverse_events ?? null) as { serious?: AeEvent[]; other?: AeEvent[]; groups?: AeGroup[]; frequency_threshold?: number | string } | null;
  return (
    <Stack>
      <Group gap={6}>
        <StatusPill tone={status.tone} dot>
          {status.label}
        </StatusPill>
        {str(doc.phase) ? <Badge variant="light">{str(doc.phase)}</Badge> : null}
        <Badge variant="light" color="gray">
          {str(doc.nct_id)}
        </Badge>
      </Group>
      <Rows
        rows={[
          ['Status', status.label],
          ['Study type', str(doc.study_type)],
          ['Sponsor', str(doc.sponsor)],
          ['Collaborators', list(doc.collaborators).join(', ')],
          ['Conditions', list(doc.conditions).join(', ')],
          ['Interventions', list(doc.interventions).join(', ')],
          ['Started', str(doc.start_date)],
          ['Completion', str(doc.completion_date)],
          ['Enrollment', num(doc.enrollment) === null ? '' : formatCount(num(doc.enrollment)!)],
          ['Sites', num(doc.locations_count) === null ? '' : formatCount(num(doc.locations_count)!)],
          ['Results posted', str(doc.results_first_posted)],
          ['Last updated', str(doc.last_update)],
        ]}
      />
      <LongText title="Summary" text={str(doc.abstract)} />
      {arms.length > 0 ? (
        <Stack gap={4}>
          <Text fw={700}>Arms</Text>
          {arms.map((a, i) => (
            <Text key={i} size="sm">
              <b>{a.label}</b>
              {a.type ? ` (${armType(a.type)})` : ''}
              {a.description ? `. ${a.description}` : ''}
            </Text>
          ))}
        </Stack>
      ) : null}
      {ae === null ? (
        <Alert color="gray">This trial has not posted results, so there are no adverse event tables.</Alert>
      ) : (
        <Stack gap="xs">
          <Text fw={700}>
            Adverse events
            <Text span c="dimmed" fw={400}>
              {' '}
              · participants affected / at risk, by arm
            </Text>
          </Text>
          <AdverseEventTable title="Serious adverse events" events={ae.serious ?? []} groups={ae.groups ?? []} startOpen />
          <AdverseEventTable title="Other adverse events" events={ae.other ?? []} groups={ae.groups ?? []} startOpen={false} />
          {(ae.serious ?? []).length + (ae.other ?? []).length === 0 ? <Text size="sm">No adverse events were reported.</Text> : null}
          {ae.frequency_threshold !== undefined && ae.frequency_threshold !== null && ae.frequency_threshold !== '' ? (
            <Text size="sm" c="dimmed">{`Other events are listed above a ${ae.frequency_threshold}% frequency threshold.`}</Text>
          ) : null}
        </Stack>
      )}
    </Stack>
  );
}

export function FullRecordDrawer({ target, onClose }: { target: DrawerTarget | null; onClose: () => void }) {
  const { getAccessToken } = useSession();
  const [doc, setDoc] = useState<Doc | null>(null);
  const [loading, setLoading] = useState(false);
  const ticket = useRef(0);

  useEffect(() => {
    const mine = ++ticket.current;
    setDoc(null);
    if (!target) {
      setLoading(false);
      return;
    }
    setLoading(true);
    void (async () => {
      try {
        const token = await getAccessToken();
        const answer = await loadFullRecord(token, target);
        if (ticket.current === mine) setDoc(answer);
      } catch (error) {
        if (ticket.current === mine) notifyError('Discovery', serviceError(error), "Couldn't load the full text of that record.");
      } finally {
        if (ticket.current === mine) setLoading(false);
      }
    })();
  }, [target, getAccessToken]);

  const official = safeHttpsUrl(doc?.url) ? doc?.url : target?.record.url;
  const claims = target?.kind === 'patent' ? target.record.claims_url : undefined;
  return (
    <Drawer
      opened={target !== null}
      onClose={onClose}
      position="right"
      size="xl"
      title={
        target ? (
          <Stack gap={2}>
            <Title order={4}>{str(target.record.title)}</Title>
            {safeHttpsUrl(official) ? (
              <OutLink href={official} className="dc-official">
                Open the official record <LineIcon size={13} d={OPEN_ICON} />
              </OutLink>
            ) : null}
          </Stack>
        ) : null
      }
    >
      {loading ? (
        <Stack align="center" py="xl">
          <Loader />
          <Text size="sm">Loading the full record.</Text>
        </Stack>
      ) : !doc ? (
        target ? (
          safeHttpsUrl(claims) ? (
            <Alert color="gray">
              <Text size="sm">The European Patent Office does not serve this document's full text through its API, but Espacenet has the claims.</Text>
              <Button component="a" href={safeHttpsUrl(claims)!} target="_blank" rel="noopener noreferrer" mt="sm" size="xs" variant="light">
                Read the claims on Espacenet
              </Button>
            </Alert>
          ) : (
            <Alert color="gray">No full text is published for this record.</Alert>
          )
        ) : null
      ) : target?.kind === 'patent' ? (
        <PatentBody doc={doc} />
      ) : target?.kind === 'trademark' ? (
        <TrademarkBody doc={doc} />
      ) : (
        <TrialBody doc={doc} />
      )}
    </Drawer>
  );
}
