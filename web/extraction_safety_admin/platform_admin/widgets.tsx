// The console's shared widgets: a client-side paged table, a side panel, a number prompt, the
// subscription status pill and a tooltip that says why a control is disabled.
import { Avatar, Box, Button, Divider, Drawer, Group, NumberInput, Pagination, ScrollArea, Stack, Table, Text, Tooltip } from '@mantine/core';
import { modals } from '@mantine/modals';
import { usePending } from '../../shell/kit/components/PendingAction';
import { useEffect, useState, type MouseEvent, type ReactNode } from 'react';

import { nameInitials } from '../../shell/kit/format/names';
import { subscriptionStatusText } from '../../shell/account';
import { StatusPill } from '../../shell/kit/components/StatusPill';

export interface Column<T> {
  key: string;
  header?: ReactNode;
  width?: number | string;
  onHeaderClick?: () => void;
  render?: (value: unknown, row: T, index: number) => ReactNode;
}

export interface AdminDataTableProps<T> {
  rows: readonly T[];
  columns: ReadonlyArray<Column<T>>;
  minWidth?: number;
  maxWidth?: number;
  pageSize?: number;
  emptyMessage?: ReactNode;
  onRowClick?: (row: T, index: number) => void;
}

const CONTROLS = 'button, a, input, textarea, select, [role="switch"], .mantine-Select-root, .mantine-Switch-root';

/** Clicks on a row's own controls, or on content drawn outside the row, are not row clicks. */
export function ignoresRowClick(target: EventTarget | null, row: Element): boolean {
  if (!(target instanceof Element) || !row.contains(target)) return true;
  const control = target.closest(CONTROLS);
  return control !== null && row.contains(control);
}

export function pageCount(rows: number, size: number): number {
  return Math.max(1, Math.ceil(rows / size));
}

function cellText(value: unknown): ReactNode {
  if (value === null || value === undefined) return '';
  if (Array.isArray(value)) return value.join(', ');
  return String(value);
}

export function AdminDataTable<T>({ rows, columns, minWidth = 500, maxWidth, pageSize = 20, emptyMessage, onRowClick }: AdminDataTableProps<T>) {
  const [page, setPage] = useState(1);
  // A different list starts again on the first page.
  useEffect(() => setPage(1), [rows]);
  if (rows.length === 0 && emptyMessage === undefined) return null;
  const pages = pageCount(rows.length, pageSize);
  const current = Math.min(page, pages);
  const first = (current - 1) * pageSize;
  const shown = rows.slice(first, current * pageSize);

  const rowClick = (row: T, index: number) => (event: MouseEvent<HTMLTableRowElement>) => {
    if (!onRowClick || ignoresRowClick(event.target, event.currentTarget)) return;
    onRowClick(row, index);
  };

  return (
    <Stack gap="sm">
      <ScrollArea type="auto" maw={maxWidth}>
        <Table striped highlightOnHover withTableBorder withColumnBorders verticalSpacing="sm" horizontalSpacing="md" miw={minWidth} className="admin-table">
          <Table.Thead>
            <Table.Tr>
              {columns.map((c) => (
                <Table.Th key={c.key} w={c.width} onClick={c.onHeaderClick} className={c.onHeaderClick ? 'admin-table__th admin-table__th--click' : 'admin-table__th'}>
                  {c.header ?? c.key}
                </Table.Th>
              ))}
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {shown.length === 0 ? (
              <Table.Tr>
                <Table.Td colSpan={columns.length} ta="center" c="dimmed">
                  {emptyMessage}
                </Table.Td>
              </Table.Tr>
            ) : (
              shown.map((row, i) => (
                <Table.Tr key={first + i} onClick={rowClick(row, first + i)} style={onRowClick ? { cursor: 'pointer' } : undefined}>
                  {columns.map((c) => {
                    const value = (row as Record<string, unknown>)[c.key];
                    return <Table.Td key={c.key}>{c.render ? c.render(value, row, first + i) : cellText(value)}</Table.Td>;
                  })}
                </Table.Tr>
              ))
            )}
          </Table.Tbody>
        </Table>
      </ScrollArea>
      {pages > 1 && (
        <Group justify="center">
          <Pagination total={pages} value={current} onChange={setPage} withEdges size="sm" />
        </Group>
      )}
    </Stack>
  );
}

export interface DetailField {
  label: string;
  value: ReactNode;
}

export interface DetailDrawerProps {
  opened: boolean;
  onClose: () => void;
  title: string;
  subtitle?: ReactNode;
  fields: readonly DetailField[];
  footer?: ReactNode;
  children?: ReactNode;
}

export function DetailDrawer({ opened, onClose, title, subtitle, fields, footer, children }: DetailDrawerProps) {
  return (
    <Drawer.Root opened={opened} onClose={onClose} position="right" size="md" transitionProps={{ duration: 260, timingFunction: 'ease' }}>
      <Drawer.Overlay backgroundOpacity={0.5} blur={3} />
      <Drawer.Content aria-label={title}>
        <Drawer.Body p={0}>
          <div className="detail-drawer__header">
            <Avatar radius="xl" size={48} color="indigo">
              {nameInitials(title)}
            </Avatar>
            <div className="detail-drawer__title-block">
              <Text fw={700} size="lg" lh={1.15} className="detail-drawer__title">
                {title}
              </Text>
              {subtitle && <div className="detail-drawer__subtitle">{subtitle}</div>}
            </div>
            <Button variant="white" size="xs" onClick={onClose}>
              Close
            </Button>
          </div>
          <Stack gap={0} px="lg">
            {fields.map((f, i) => (
              <div key={f.label}>
                {i > 0 && <Divider />}
                <Group justify="space-between" wrap="nowrap" py="xs" gap="md">
                  <Text size="sm" c="dimmed" style={{ flexShrink: 0 }}>
                    {f.label}
                  </Text>
                  <Box ta="right" className="detail-drawer__value">
                    {typeof f.value === 'string' || typeof f.value === 'number' ? (
                      <Text size="sm" fw={600}>
                        {f.value}
                      </Text>
                    ) : (
                      f.value
                    )}
                  </Box>
                </Group>
              </div>
            ))}
          </Stack>
          {children}
          {footer && <div className="detail-drawer__footer">{footer}</div>}
        </Drawer.Body>
      </Drawer.Content>
    </Drawer.Root>
  );
}

export interface NumberPromptOptions {
  title: string;
  label: string;
  description?: ReactNode;
  defaultValue: number;
  min?: number;
  confirmLabel: string;
  confirmColor?: string;
  /** Keeps the confirm button disabled for numbers the action must not get. */
  accepts?: (n: number) => boolean;
  /** The request; the prompt stays open and busy until it settles. */
  onConfirm: (n: number) => unknown;
}

function NumberPrompt({ label, description, defaultValue, min, confirmLabel, confirmColor, accepts, onConfirm }: Omit<NumberPromptOptions, 'title'>) {
  const [value, setValue] = useState<string | number>(defaultValue);
  // Anything that is not a number counts as 0.
  const n = typeof value === 'number' && Number.isFinite(value) ? value : Number.isFinite(Number(value)) && value !== '' ? Number(value) : 0;
  const ok = accepts ? accepts(n) : true;
  const { pending, run } = usePending();
  return (
    <Stack>
      <NumberInput label={label} description={description} value={value} onChange={setValue} min={min} data-autofocus />
      <Group justify="flex-end">
        <Button variant="default" disabled={pending} onClick={() => modals.closeAll()}>
          Cancel
        </Button>
        <Button
          color={confirmColor}
          disabled={!ok}
          loading={pending}
          onClick={() =>
            void run(async () => {
              try {
                await onConfirm(n);
              } finally {
                modals.closeAll();
              }
            })
          }
        >
          {confirmLabel}
        </Button>
      </Group>
    </Stack>
  );
}

export function openNumberPrompt({ title, ...rest }: NumberPromptOptions): void {
  modals.open({ title, centered: true, children: <NumberPrompt {...rest} /> });
}

export function SubscriptionStatusPill({ status }: { status?: string | null }) {
  if (!status) return <>—</>;
  const pill = <StatusPill tone="neu">{status}</StatusPill>;
  const help = subscriptionStatusText[status];
  if (!help) return pill;
  return (
    <Tooltip
      multiline
      w={260}
      label={
        <>
          <b>{status}</b>
          <br />
          {help}
        </>
      }
    >
      {pill}
    </Tooltip>
  );
}

export function HintTooltip({ hint, children }: { hint?: string | null; children: ReactNode }) {
  const box = <span style={{ display: 'inline-block' }}>{children}</span>;
  if (!hint) return box;
  return (
    <Tooltip label={hint} multiline maw={280}>
      {box}
    </Tooltip>
  );
}
