// One card per kind of record in a result list; every text from a record is shown as text.
import { Badge, Button, Group, Paper, Stack, Text } from '@mantine/core';
import type { ReactNode } from 'react';

import { StatusPill } from '../../shell/kit/components/StatusPill/StatusPill';
import { authorLine, firstThree, formatCount, joinParts, sourceLabel, trialStatus, type AnyRecord } from './discovery-model';
import { LinkBadge, TitleLink } from './Links';

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const list = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

function Card({ record, children }: { record: AnyRecord; children: ReactNode }) {
  return (
    <Paper withBorder p="md" radius="md" className="dc-card">
      <Stack gap={6}>
        <TitleLink href={record.url} title={str(record.title) || 'Untitled record'} />
        {children}
        <Group gap={6}>
          {list(record.providers).map((p) => (
            <Badge key={p} variant="outline" color="gray" size="sm">
              {sourceLabel(p)}
            </Badge>
          ))}
        </Group>
      </Stack>
    </Paper>
  );
}

const Line = ({ text }: { text: string }) =>
  text ? (
    <Text size="sm" c="dimmed" lineClamp={1}>
      {text}
    </Text>
  ) : null;
const Abstract = ({ text }: { text: string }) =>
  text ? (
    <Text size="sm" lineClamp={2}>
      {text}
    </Text>
  ) : null;

export function PaperCard({ record }: { record: AnyRecord }) {
  const year = record.year === null || record.year === undefined ? '' : String(record.year);
  const cited = typeof record.cited_by_count === 'number' ? record.cited_by_count : 0;
  return (
    <Card record={record}>
      <Line text={joinParts([authorLine(list(record.authors)), str(record.venue), year])} />
      <Abstract text={str(record.abstract)} />
      <Group gap={6}>
        {str(record.oa_pdf_url) ? (
          <LinkBadge href={record.oa_pdf_url} color="teal">
            Free PDF
          </LinkBadge>
        ) : null}
        {record.has_fulltext ? <Badge variant="light">Full text</Badge> : null}
        {cited > 0 ? (
          <Badge variant="light" color="gray">
            {formatCount(cited)} citations
          </Badge>
        ) : null}
      </Group>
    </Card>
  );
}

export function PatentCard({ record, onOpen }: { record: AnyRecord; onOpen: () => void }) {
  return (
    <Card record={record}>
      <Line text={joinParts([list(record.assignees).join(', '), list(record.inventors).join(', '), str(record.date)])} />
      <Abstract text={str(record.abstract)} />
      <Group gap={6}>
        <Button size="compact-sm" variant="light" onClick={onOpen}>
          Read claims
        </Button>
        {str(record.publication_number) ? (
          <Badge variant="light" color="gray">
            {str(record.publication_number)}
          </Badge>
        ) : null}
        {str(record.country) ? (
          <Badge variant="light" color="gray">
            {str(record.country)}
          </Badge>
        ) : null}
      </Group>
    </Card>
  );
}

export function TrademarkCard({ record, onOpen }: { record: AnyRecord; onOpen: () => void }) {
  return (
    <Card record={record}>
      <Line text={str(record.owner)} />
      <Abstract text={str(record.abstract)} />
      <Group gap={6}>
        <Button size="compact-sm" variant="light" onClick={onOpen}>
          Filing history
        </Button>
        {record.alive === true ? (
          <Badge color="teal" variant="light">
            Live
          </Badge>
        ) : record.alive === false ? (
          <Badge color="gray" variant="light">
            Dead
          </Badge>
        ) : null}
        <Badge variant="light" color="gray">
          Serial {str(record.serial_number)}
        </Badge>
        {str(record.registration_number) ? (
          <Badge variant="light" color="gray">
            Reg. {str(record.registration_number)}
          </Badge>
        ) : null}
        {list(record.international_classes)
          .slice(0, 3)
          .map((c) => (
            <Badge key={c} variant="outline" color="gray">
              {c}
            </Badge>
          ))}
      </Group>
    </Card>
  );
}

export function TrialCard({ record, onOpen }: { record: AnyRecord; onOpen: () => void }) {
  const status = trialStatus(record.status);
  const enrollment = typeof record.enrollment === 'number' ? `${formatCount(record.enrollment)} participants` : '';
  return (
    <Card record={record}>
      <Group gap={6}>
        <StatusPill tone={status.tone} dot>
          {status.label}
        </StatusPill>
        {str(record.phase) ? <Badge variant="light">{str(record.phase)}</Badge> : null}
        {record.has_results ? <StatusPill tone="ok">Results posted</StatusPill> : null}
        <Badge variant="light" color="gray">
          {str(record.nct_id)}
        </Badge>
      </Group>
      {list(record.conditions).length ? <Line text={`Conditions: ${firstThree(list(record.conditions))}`} /> : null}
      {list(record.interventions).length ? <Line text={`Interventions: ${firstThree(list(record.interventions))}`} /> : null}
      <Line
        text={joinParts([
          str(record.sponsor),
          str(record.start_date) && `Started ${str(record.start_date)}`,
          str(record.completion_date) && `Completes ${str(record.completion_date)}`,
          enrollment,
        ])}
      />
      <Group>
        <Button size="compact-sm" variant="light" onClick={onOpen}>
          {record.has_results ? 'Adverse events' : 'Details'}
        </Button>
      </Group>
    </Card>
  );
}
