// The shared paged list of Discovery: a collapsible header with counts, source badges, selection,
// and pages of 10 that ask for more when the user pages past what is loaded.
import { Badge, Button, Checkbox, Collapse, Group, Stack, Text, Tooltip, UnstyledButton } from '@mantine/core';
import { useState, type ReactNode } from 'react';

import { LineIcon } from '../../shell/kit/components/LineIcon';
import { StatusPill } from '../../shell/kit/components/StatusPill/StatusPill';
import { formatCount, sourceLabel, type ProviderStatus } from './discovery-model';

const PER_PAGE = 10;

export function SourceStatusBadge({ status }: { status: ProviderStatus }) {
  const label = sourceLabel(status.provider);
  if (status.state === 'ok') {
    return (
      <Badge color="teal" variant="light">
        {label}
        {typeof status.total === 'number' ? ` · ${formatCount(status.total)}` : ''}
      </Badge>
    );
  }
  const [tone, word] =
    status.state === 'disabled' ? (['neu', 'coming soon'] as const) : status.state === 'skipped' ? (['neu', 'not applicable'] as const) : (['warn', 'unavailable'] as const);
  return (
    <Tooltip label={status.error || 'This source did not answer.'} w={260} multiline withArrow>
      <span>
        <StatusPill tone={tone}>{`${label} · ${word}`}</StatusPill>
      </span>
    </Tooltip>
  );
}

export interface ResultSectionProps<T> {
  icon?: string[];
  title: string;
  records: readonly T[];
  providers?: readonly ProviderStatus[];
  emptyText: string;
  render: (record: T) => ReactNode;
  keyOf: (record: T) => string;
  selection?: ReadonlySet<string>;
  onSelectionChange?: (next: Set<string>) => void;
  onNeedMore?: () => void;
  loadingMore?: boolean;
  hasMore?: boolean;
  knownTotal?: number | null;
  countNote?: string | null;
  extra?: ReactNode;
  footer?: ReactNode;
  startExpanded?: boolean;
}

export function ResultSection<T>(props: ResultSectionProps<T>) {
  const { records, keyOf, selection, onSelectionChange, hasMore = false, loadingMore = false } = props;
  const [open, setOpen] = useState(props.startExpanded ?? true);
  const [page, setPage] = useState(1);
  const pages = Math.max(1, Math.ceil(records.length / PER_PAGE));
  // While the next page is on its way the page stays ahead of what is loaded.
  const current = loadingMore ? page : Math.min(page, pages);
  const shown = records.slice((current - 1) * PER_PAGE, current * PER_PAGE);
  const known = typeof props.knownTotal === 'number' ? props.knownTotal : null;
  const countText = known !== null ? formatCount(known) : `${formatCount(records.length)}${hasMore ? '+' : ''}`;
  const keys = records.map(keyOf);
  const chosen = selection ? keys.filter((k) => selection.has(k)).length : 0;
  const from = records.length === 0 ? 0 : (current - 1) * PER_PAGE + 1;
  const to = Math.min(records.length, current * PER_PAGE);
  const totalText = known !== null ? formatCount(known) : `${formatCount(records.length)}${hasMore ? '+' : ''} found`;

  const next = () => {
    if (current >= pages) {
      if (!hasMore || loadingMore) return;
      props.onNeedMore?.();
    }
    setPage(current + 1);
  };
  const toggle = (key: string) => {
    if (!selection || !onSelectionChange) return;
    const out = new Set(selection);
    if (out.has(key)) out.delete(key);
    else out.add(key);
    onSelectionChange(out);
  };

  return (
    <section className="dc-section" aria-label={props.title}>
      <Group justify="space-between" wrap="wrap" className="dc-section__head">
        <UnstyledButton onClick={() => setOpen((o) => !o)} aria-expanded={open} className="dc-section__toggle">
          <Group gap="xs">
            {props.icon ? <LineIcon size={18} d={props.icon} /> : null}
            <Text fw={700}>{props.title}</Text>
            <Badge variant="light" data-testid="dc-count">
              {countText}
            </Badge>
            {props.countNote ? (
              <Text size="sm" c="dimmed">
                {props.countNote}
              </Text>
            ) : null}
            {chosen > 0 ? (
              <Text size="sm" c="blue">
                {formatCount(chosen)} selected
              </Text>
            ) : null}
          </Group>
        </UnstyledButton>
        {props.extra ? <Group gap="xs">{props.extra}</Group> : null}
      </Group>
      <Collapse expanded={open}>
        <Stack gap="sm" mt="sm">
          {props.providers && props.providers.length > 0 ? (
            <Group gap={6}>
              {props.providers.map((p) => (
                <SourceStatusBadge key={`${p.domain}-${p.provider}`} status={p} />
              ))}
            </Group>
          ) : null}
          {records.length === 0 ? (
            <Text c="dimmed" size="sm">
              {props.emptyText}
            </Text>
          ) : (
            <>
              {selection && onSelectionChange ? (
                <Group gap="sm">
                  <Checkbox
                    label={`Select all ${formatCount(records.length)} loaded`}
                    checked={chosen === records.length}
                    indeterminate={chosen > 0 && chosen < records.length}
                    onChange={() => onSelectionChange(chosen === records.length ? new Set() : new Set(keys))}
                  />
                  {chosen > 0 ? (
                    <Button size="compact-sm" variant="subtle" onClick={() => onSelectionChange(new Set())}>
                      Clear
                    </Button>
                  ) : null}
                </Group>
              ) : null}
              <div className="dc-section__page">
                <Stack gap="sm">
                  {shown.map((record) => {
                    const key = keyOf(record);
                    return (
                      <Group key={key} align="flex-start" wrap="nowrap" gap="sm">
                        {selection && onSelectionChange ? <Checkbox aria-label="Select this result" mt="md" checked={selection.has(key)} onChange={() => toggle(key)} /> : null}
                        <div style={{ flex: 1, minWidth: 0 }}>{props.render(record)}</div>
                      </Group>
                    );
                  })}
                </Stack>
              </div>
              <Group justify="space-between" wrap="wrap">
                <Text size="sm" c="dimmed">{`Showing ${from}–${to} of ${totalText}`}</Text>
                <Group gap="xs">
                  <Button size="compact-sm" variant="default" disabled={current <= 1} onClick={() => setPage(current - 1)}>
                    Previous
                  </Button>
                  <Text size="sm">Page {current}</Text>
                  <Button size="compact-sm" variant="default" disabled={current >= pages && !hasMore} loading={loadingMore} onClick={next}>
                    Next
                  </Button>
                </Group>
              </Group>
            </>
          )}
          {props.footer}
        </Stack>
      </Collapse>
    </section>
  );
}
