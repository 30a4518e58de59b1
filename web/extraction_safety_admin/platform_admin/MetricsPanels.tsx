// Head counts of the platform, and one month's model spend per account and per model.
import { Alert, Badge, Box, Center, Group, Loader, Select, SimpleGrid, Stack, Table, Text, Tooltip } from '@mantine/core';
import { useRef, useState } from 'react';

import { adminMetrics, adminModelSpend } from './admin-calls';
import { ConsoleStat } from '../../shell/kit/components/ConsoleShell';
import { LoadFailed, useLoad } from '../../shell/kit/components/LoadFailed';
import { compactCount, grouped, plural, usd } from './formats';
import { AlertIcon, InfoIcon } from './icons';
import { useShownLoad } from './live';
import type { SectionProps } from './calls';

export interface Metrics {
  total_users: number;
  total_organizations: number;
  active_individual_subscriptions: number;
  active_org_subscriptions: number;
  running_jobs: number;
  users_by_role: Record<string, number>;
}

export function PlatformMetricsPanel({ token, active }: SectionProps) {
  const { state, reload } = useLoad(async () => (await adminMetrics(await token())) as Metrics);
  useShownLoad(active, () => void reload());
  const metrics = state.data;
  if (!metrics) {
    return state.status === 'failed' ? (
      <LoadFailed title="Could not load metrics." error={state.error} onRetry={reload} />
    ) : (
      <Center h={200}>
        <Loader aria-label="Loading metrics" />
      </Center>
    );
  }
  const stats: Array<[string, number]> = [
    ['Users', metrics.total_users],
    ['Organizations', metrics.total_organizations],
    ['Individual subs', metrics.active_individual_subscriptions],
    ['Org subs', metrics.active_org_subscriptions],
    ['Running jobs', metrics.running_jobs],
  ];
  return (
    <div className="console-card admin-pad">
      <Stack gap="lg">
        {state.status === 'failed' ? <LoadFailed title="Could not load metrics." error={state.error} stale onRetry={reload} /> : null}
        <SimpleGrid cols={{ base: 2, md: 5 }}>
          {stats.map(([label, value]) => (
            <ConsoleStat key={label} label={label} value={grouped(value)} />
          ))}
        </SimpleGrid>
        <div className="admin-box">
          <div className="admin-box__title">Users by role</div>
          <Group gap="xs">
            {Object.entries(metrics.users_by_role ?? {}).map(([role, n]) => (
              <Badge key={role} variant="light" color="gray" size="lg" tt="none">
                {role}: {grouped(n)}
              </Badge>
            ))}
          </Group>
        </div>
      </Stack>
    </div>
  );
}

export interface SpendUser {
  user_id: string;
  name?: string | null;
  email: string;
  role?: string | null;
  calls: number;
  prompt_tokens: number;
  cached_tokens: number;
  completion_tokens: number;
  reasoning_tokens: number;
  total_tokens: number;
  est_usd: number;
  credits_spent: number;
}

export interface SpendModel {
  model: string;
  purpose: string;
  calls: number;
  prompt_tokens: number;
  completion_tokens: number;
  est_usd: number;
  priced: boolean;
}

export interface SpendReport {
  available_months: string[];
  month: string;
  users_with_spend: number;
  prompt_tokens: number;
  completion_tokens: number;
  est_usd: number;
  avg_prompt_tokens_per_user: number;
  avg_completion_tokens_per_user: number;
  avg_total_tokens_per_user: number;
  avg_est_usd_per_user: number;
  alert_threshold_usd: number;
  over_alert_threshold: number;
  users: SpendUser[];
  by_model: SpendModel[];
}

export const averagesNote = (n: number) => `Averaged over the ${grouped(n)} account${plural(n)} that ran anything this month, not every account.`;

export const overThresholdText = (n: number, threshold: number) => `${grouped(n)} account${n === 1 ? ' has' : 's have'} passed ${usd(threshold)} of provider spend this month.`;

export function unpricedText(rows: readonly SpendModel[]): string | null {
  const models = rows.filter((r) => !r.priced).map((r) => r.model);
  return models.length === 0 ? null : `No configured price for ${models.join(', ')}. Those tokens show as $0.`;
}

export function ProviderSpendPanel({ token, active }: SectionProps) {
  const [report, setReport] = useState<SpendReport | null>(null);
  const [month, setMonth] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const seq = useRef(0);

  const load = async (wanted: string | null) => {
    const mine = ++seq.current;
    try {
      const reply = (await adminModelSpend(await token(), { limit: 100, month: wanted ?? undefined })) as SpendReport;
      if (mine !== seq.current) return;
      setReport(reply);
      setError(null);
    } catch (failure) {
      if (mine === seq.current) setError(failure ?? new Error('no answer'));
    }
  };
  useShownLoad(active, () => void load(month));
  const notice = error !== null ? <LoadFailed title="Could not load provider spend." error={error} stale={report !== null} onRetry={() => load(month)} /> : null;

  if (!report) {
    return (
      notice ?? (
        <Center h={200}>
          <Loader aria-label="Loading provider spend" />
        </Center>
      )
    );
  }
  const threshold = report.alert_threshold_usd;
  const unpriced = unpricedText(report.by_model);
  return (
    <Stack gap="lg">
      {notice}
      <Group justify="space-between" align="flex-end" wrap="wrap">
        <div>
          <Text fw={700} size="xl" c="var(--color-heading)">
            Provider spend
          </Text>
          <Text size="sm" c="dimmed">
            Tokens each user actually consumed, and what they cost at list price. Estimates, not invoices.
          </Text>
        </div>
        <Select
          label="Month"
          w={160}
          data={report.available_months}
          value={report.month}
          allowDeselect={false}
          onChange={(value) => {
            if (!value) return;
            setMonth(value);
            void load(value);
          }}
        />
      </Group>
      <SimpleGrid cols={{ base: 2, md: 4 }}>
        <ConsoleStat label="Users with spend" value={grouped(report.users_with_spend)} />
        <ConsoleStat label="Input tokens" value={compactCount(report.prompt_tokens)} />
        <ConsoleStat label="Output tokens" value={compactCount(report.completion_tokens)} />
        <ConsoleStat label="Estimated cost" value={usd(report.est_usd)} />
      </SimpleGrid>
      <div className="console-card admin-pad">
        <div className="admin-card-title">Average per user</div>
        <SimpleGrid cols={{ base: 2, md: 4 }} mt="sm">
          <ConsoleStat label="Input tokens" value={compactCount(report.avg_prompt_tokens_per_user)} />
          <ConsoleStat label="Output tokens" value={compactCount(report.avg_completion_tokens_per_user)} />
          <ConsoleStat label="Total tokens" value={compactCount(report.avg_total_tokens_per_user)} />
          <ConsoleStat label="Cost" value={usd(report.avg_est_usd_per_user)} />
        </SimpleGrid>
        <Text size="xs" c="dimmed" mt="sm">
          {averagesNote(report.users_with_spend)}
        </Text>
      </div>
      {report.over_alert_threshold > 0 && (
        <Alert color="orange" icon={<AlertIcon />}>
          {overThresholdText(report.over_alert_threshold, threshold)}
        </Alert>
      )}
      {unpriced && (
        <Alert color="yellow" icon={<InfoIcon />}>
          {unpriced}
        </Alert>
      )}
      <div className="console-card admin-pad">
        <div className="admin-card-title">By user</div>
        <Box style={{ overflowX: 'auto' }} mt="sm">
          <Table striped highlightOnHover fz="sm" miw={880}>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>User</Table.Th>
                <Table.Th>Role</Table.Th>
                {['Calls', 'Input', 'Output', 'Total', 'Cost', 'Credits paid'].map((h) => (
                  <Table.Th key={h} ta="right">
                    {h}
                  </Table.Th>
                ))}
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {report.users.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={8} ta="center" c="dimmed">
                    Nothing ran this month.
                  </Table.Td>
                </Table.Tr>
              ) : (
                report.users.map((u) => (
                  <Table.Tr key={u.user_id}>
                    <Table.Td>
                      <Text size="sm">{u.name || u.email}</Text>
                      {u.name && (
                        <Text size="xs" c="dimmed">
                          {u.email}
                        </Text>
                      )}
                    </Table.Td>
                    <Table.Td>
                      {u.role ? (
                        <Badge variant="light" tt="none">
                          {u.role}
                        </Badge>
                      ) : (
                        '—'
                      )}
                    </Table.Td>
                    <Table.Td ta="right">{grouped(u.calls)}</Table.Td>
                    <Table.Td ta="right">
                      <Tooltip label={`${grouped(u.prompt_tokens)} in, of which ${grouped(u.cached_tokens)} cached`}>
                        <span>{compactCount(u.prompt_tokens)}</span>
                      </Tooltip>
                    </Table.Td>
                    <Table.Td ta="right">
                      <Tooltip label={`${grouped(u.completion_tokens)} out, of which ${grouped(u.reasoning_tokens)} thinking`}>
                        <span>{compactCount(u.completion_tokens)}</span>
                      </Tooltip>
                    </Table.Td>
                    <Table.Td ta="right">{compactCount(u.total_tokens)}</Table.Td>
                    <Table.Td ta="right">
                      <Text span fw={700} size="sm" c={u.est_usd >= threshold ? 'orange' : undefined} data-over={u.est_usd >= threshold}>
                        {usd(u.est_usd)}
                      </Text>
                    </Table.Td>
                    <Table.Td ta="right">{grouped(u.credits_spent)}</Table.Td>
                  </Table.Tr>
                ))
              )}
            </Table.Tbody>
          </Table>
        </Box>
      </div>
      <div className="console-card admin-pad">
        <div className="admin-card-title">By model and purpose</div>
        <Text size="xs" c="dimmed">
          Screening is many small calls. Reasoning stages are few large ones.
        </Text>
        <Box style={{ overflowX: 'auto' }} mt="sm">
          <Table striped highlightOnHover fz="sm" miw={720}>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>Model</Table.Th>
                <Table.Th>Used for</Table.Th>
                {['Calls', 'Input', 'Output', 'Cost'].map((h) => (
                  <Table.Th key={h} ta="right">
                    {h}
                  </Table.Th>
                ))}
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {report.by_model.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={6} ta="center" c="dimmed">
                    No calls recorded this month.
                  </Table.Td>
                </Table.Tr>
              ) : (
                report.by_model.map((m, i) => (
                  <Table.Tr key={`${m.model}-${m.purpose}-${i}`}>
                    <Table.Td fw={500}>{m.model}</Table.Td>
                    <Table.Td>{m.purpose.replace(/_/g, ' ')}</Table.Td>
                    <Table.Td ta="right">{grouped(m.calls)}</Table.Td>
                    <Table.Td ta="right">{compactCount(m.prompt_tokens)}</Table.Td>
                    <Table.Td ta="right">{compactCount(m.completion_tokens)}</Table.Td>
                    <Table.Td ta="right">
                      {m.priced ? (
                        usd(m.est_usd)
                      ) : (
                        <Tooltip label="No configured price for this model">
                          <span>—</span>
                        </Tooltip>
                      )}
                    </Table.Td>
                  </Table.Tr>
                ))
              )}
            </Table.Tbody>
          </Table>
        </Box>
      </div>
    </Stack>
  );
}
