import { Button, Center, Loader, Table, Text, UnstyledButton } from '@mantine/core';
import { useState } from 'react';

import { LineIcon } from '../../../kit/components/LineIcon';
import { notifyError } from '../../../kit/notices/notify';
import { formatShortDate } from '../plans';
import './credit-movements.css';

export interface CreditTransaction {
  id: string;
  created_at: string;
  kind: string;
  amount: number;
  balance_monthly_after: number;
  balance_purchased_after: number;
  job_id?: string | null;
  actor_email?: string | null;
  note?: string | null;
}

export interface CreditHistoryPage {
  transactions: CreditTransaction[];
  next_cursor?: string | null;
}

const KINDS: Record<string, { label: string; color?: string }> = {
  debit: { label: 'Debit' },
  refund: { label: 'Refund', color: 'teal' },
  purchase: { label: 'Purchase', color: 'teal' },
  admin_grant: { label: 'Admin grant', color: 'blue' },
  admin_set: { label: 'Admin set', color: 'blue' },
  monthly_reset: { label: 'Monthly reset', color: 'blue' },
  expiry: { label: 'Expired', color: 'orange' },
};

export function kindLabel(kind: string): { label: string; color?: string } {
  return Object.hasOwn(KINDS, kind) ? KINDS[kind]! : { label: kind };
}

export function movementDetail(row: Pick<CreditTransaction, 'job_id' | 'actor_email' | 'note'>): string {
  if (row.job_id) return `job ${row.job_id.slice(0, 8)}`;
  if (row.actor_email) return `by ${row.actor_email}`;
  return row.note || '—';
}

export interface CreditMovementsPanelProps {
  fetchPage: (cursor?: string) => Promise<CreditHistoryPage>;
}

/** The credit history, collapsed until asked for; pages load on demand. */
export function CreditMovementsPanel({ fetchPage }: CreditMovementsPanelProps) {
  const [expanded, setExpanded] = useState(false);
  const [rows, setRows] = useState<CreditTransaction[]>([]);
  const [cursor, setCursor] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [loaded, setLoaded] = useState(false);

  const load = async (next?: string) => {
    setBusy(true);
    try {
      const page = await fetchPage(next);
      const list = Array.isArray(page?.transactions) ? page.transactions : [];
      setRows((current) => (next ? [...current, ...list] : list));
      setCursor(page?.next_cursor ?? null);
      setLoaded(true);
    } catch (error) {
      notifyError('Credit history', error, "Couldn't load credit movements.");
    } finally {
      setBusy(false);
    }
  };

  const toggle = () => {
    const opening = !expanded;
    setExpanded(opening);
    if (opening && !loaded && !busy) void load();
  };

  return (
    <div className="credit-movements">
      <UnstyledButton className="credit-movements__head" aria-expanded={expanded} onClick={toggle}>
        <span className="credit-movements__chevron" data-open={expanded || undefined}>
          <LineIcon size={16} d="M6 9l6 6 6-6" />
        </span>
        <span>Movements</span>
      </UnstyledButton>
      {expanded ? (
        <div className="credit-movements__body">
          {busy && rows.length === 0 ? (
            <Center py="md">
              <Loader size="sm" />
            </Center>
          ) : rows.length === 0 ? (
            <Text size="sm" c="dimmed">
              No credit movements yet.
            </Text>
          ) : (
            <Table.ScrollContainer minWidth={520}>
              <Table verticalSpacing="xs" fz="sm">
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>Date</Table.Th>
                    <Table.Th>Kind</Table.Th>
                    <Table.Th>Amount</Table.Th>
                    <Table.Th>Balance after</Table.Th>
                    <Table.Th>Detail</Table.Th>
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {rows.map((row) => {
                    const kind = kindLabel(row.kind);
                    const amount = row.amount ?? 0;
                    return (
                      <Table.Tr key={row.id}>
                        <Table.Td>{formatShortDate(row.created_at, 'en-US')}</Table.Td>
                        <Table.Td>
                          <Text span size="sm" c={kind.color}>
                            {kind.label}
                          </Text>
                        </Table.Td>
                        <Table.Td>
                          <Text span size="sm" c={amount > 0 ? 'teal' : amount === 0 ? 'dimmed' : undefined}>
                            {amount > 0 ? '+' : ''}
                            {amount.toLocaleString()}
                          </Text>
                        </Table.Td>
                        <Table.Td>
                          {(row.balance_monthly_after ?? 0).toLocaleString()} monthly · {(row.balance_purchased_after ?? 0).toLocaleString()} purchased
                        </Table.Td>
                        <Table.Td>{movementDetail(row)}</Table.Td>
                      </Table.Tr>
                    );
                  })}
                </Table.Tbody>
              </Table>
            </Table.ScrollContainer>
          )}
          {cursor ? (
            <Button size="xs" variant="light" mt="xs" loading={busy} onClick={() => void load(cursor)}>
              Load more
            </Button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
