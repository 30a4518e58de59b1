// Every organisation: summary tiles, onboarding, search, filters, sort, the list with its menu,
// the create form and the work exports; it owns the panel, contract, invitation and deletion dialogs.
import { Accordion, Button, Chip, Group, Modal, Select, SimpleGrid, Stack, Table, Text, TextInput } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { adminCreateOrganisation, adminInvitePeople, adminListOrganisations, adminOrganisationExportLink, adminOrganisationExports } from './admin-calls';
import { LoadFailed } from '../../shell/kit/components/LoadFailed';
import { PendingButton } from '../../shell/kit/components/PendingAction';
import { countNoun } from '../../shell/kit/format/counts';
import { formatBytes, formatShortDate } from '../../shell/kit/format/display-format';
import { contractBillingSummary, seatRoleOptions } from '../../shell/account';
import { attempt, done, listOf, openLinkOf, type TokenGetter } from './calls';
import { ContractEditor } from './ContractEditor';
import type { ContractTarget } from './contract-model';
import { DeletionWizard } from './DeletionWizard';
import { SearchIcon } from './icons';
import { useShownLoad } from './live';
import { OnboardingBlock } from './Onboarding';
import { OrganizationMenu, OrgBadges, StatusBadges, orgActions, type OrgActions, type OrgOpeners } from './org-actions';
import {
  CHIP_FILTERS,
  FILTERS,
  TILE_FILTERS,
  anySeatChanges,
  countBy,
  matchesSearch,
  nextSort,
  seatTotal,
  visibleOrgs,
  workExportSubject,
  type WorkExport,
  type FilterKey,
  type PlatformOrg,
  type SeatEdits,
  type Sort,
  type SortKey,
} from './org-model';
import { OrganizationPanel } from './OrganizationPanel';
import type { SectionProps } from './calls';
import { ignoresRowClick } from './widgets';

export function billingSummaryText(org: PlatformOrg): string {
  const summary = contractBillingSummary(org);
  if (!summary) return '—';
  return [summary.short, summary.collection].filter(Boolean).join(' · ');
}

export const exportLine = (x: WorkExport) => `${workExportSubject(x)} · ${countNoun(x.job_count, 'project')} · ${formatBytes(x.size_bytes)}`;

function InviteToOrganizationDialog({ org, onClose, token }: { org: PlatformOrg | null; onClose: () => void; token: TokenGetter }) {
  const [email, setEmail] = useState('');
  const [role, setRole] = useState('org-admin');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setEmail('');
    setRole('org-admin');
  }, [org]);
  if (!org) return null;
  const send = async () => {
    setBusy(true);
    const ok = await attempt(
      async () => adminInvitePeople(await token(), org.id, { email: email.trim(), org_role: role }),
      `Invite sent to ${email.trim()}.`,
      'Could not send the invite.',
    );
    setBusy(false);
    if (ok) onClose();
  };
  return (
    <Modal opened onClose={onClose} title={`Invite to ${org.name}`} centered>
      <Stack>
        <Text size="sm">Sends the standard invite email. They sign up, accept, and land in the org console.</Text>
        <TextInput label="Email" value={email} onChange={(e) => setEmail(e.currentTarget.value)} />
        <Select label="Role" data={seatRoleOptions.map((o) => ({ ...o }))} value={role} onChange={(v) => v && setRole(v)} allowDeselect={false} />
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={email.trim() === ''} loading={busy} onClick={() => void send()}>
            Send invite
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function CreateOrganizationCard({ token, reload }: { token: TokenGetter; reload: () => void }) {
  const [auth0, setAuth0] = useState('');
  const [name, setName] = useState('');
  const create = async () => {
    const ok = await attempt(async () => adminCreateOrganisation(await token(), { auth0_org_id: auth0.trim(), name: name.trim() }), 'Organization created.', 'Create failed.');
    if (ok) {
      setAuth0('');
      setName('');
      reload();
    }
  };
  return (
    <div className="console-card admin-pad">
      <div className="admin-card-title">Create organization</div>
      <Group align="flex-end" mt="sm" wrap="wrap">
        <TextInput label="Auth0 org id" placeholder="org_xxx" value={auth0} onChange={(e) => setAuth0(e.currentTarget.value)} />
        <TextInput label="Name" value={name} onChange={(e) => setName(e.currentTarget.value)} />
        <PendingButton disabled={auth0.trim() === '' || name.trim() === ''} onClick={create}>
          Create
        </PendingButton>
      </Group>
      <Text size="xs" c="dimmed" mt="xs">
        Skips onboarding: the org is created bare, with no contract or documents.
      </Text>
    </div>
  );
}

function WorkExportsPanel({ token, active, reloadKey }: SectionProps & { reloadKey: number }) {
  const [exports, setExports] = useState<WorkExport[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const load = async () => {
    setLoading(true);
    try {
      setExports(listOf<WorkExport>(await adminOrganisationExports(await token()), 'exports'));
      setError(null);
    } catch (failure) {
      setError(failure ?? new Error('no answer'));
    } finally {
      setLoading(false);
    }
  };
  const first = useRef(true);
  useShownLoad(active, () => void load(), { live: true });
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    void load();
    // Only a finished deletion changes the key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reloadKey]);
  return (
    <Accordion variant="contained" className="console-card">
      <Accordion.Item value="exports">
        <Accordion.Control>Work exports{exports.length > 0 ? ` (${exports.length})` : ''}</Accordion.Control>
        <Accordion.Panel>
          <Text size="xs" c="dimmed" mb="sm">
            Exports are deleted 90 days after they're made.
          </Text>
          {error !== null && !loading ? <LoadFailed title="Could not load work exports." error={error} stale={exports.length > 0} onRetry={load} /> : null}
          {loading ? (
            <Text size="sm">Loading…</Text>
          ) : error !== null && exports.length === 0 ? null : exports.length === 0 ? (
            <Text size="sm" c="dimmed">
              No exports yet.
            </Text>
          ) : (
            <Table.ScrollContainer minWidth={640}>
              <Table striped>
                <Table.Thead>
                  <Table.Tr>
                    {['Organization', 'Subject', 'Projects', 'Size', 'Created', ''].map((h) => (
                      <Table.Th key={h}>{h}</Table.Th>
                    ))}
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {exports.map((x) => (
                    <Table.Tr key={x.id}>
                      <Table.Td>{x.organization_name ?? '—'}</Table.Td>
                      <Table.Td>{workExportSubject(x)}</Table.Td>
                      <Table.Td>{countNoun(x.job_count, 'project')}</Table.Td>
                      <Table.Td>{formatBytes(x.size_bytes)}</Table.Td>
                      <Table.Td>{formatShortDate(x.created_at)}</Table.Td>
                      <Table.Td>
                        <PendingButton
                          size="compact-xs"
                          variant="light"
                          onClick={() => openLinkOf(async () => adminOrganisationExportLink(await token(), x.id), 'Could not open the export.')}
                        >
                          Download
                        </PendingButton>
                      </Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
            </Table.ScrollContainer>
          )}
        </Accordion.Panel>
      </Accordion.Item>
    </Accordion>
  );
}

/** One row of the wide list; unchanged organisations are not drawn again. */
const OrgRow = memo(function OrgRow({ org, actions, openers, onOpen }: { org: PlatformOrg; actions: OrgActions; openers: OrgOpeners; onOpen: (org: PlatformOrg) => void }) {
  return (
    <Table.Tr
      className={org.payment_failed_at ? 'org-row--failed' : undefined}
      style={{ cursor: 'pointer' }}
      data-org={org.id}
      onClick={(e) => {
        if (!ignoresRowClick(e.target, e.currentTarget)) onOpen(org);
      }}
    >
      <Table.Td>
        <Text fw={700} size="sm">
          {org.name}
        </Text>
        <OrgBadges org={org} />
      </Table.Td>
      <Table.Td>
        <StatusBadges org={org} />
      </Table.Td>
      <Table.Td>
        <Text size="sm">{billingSummaryText(org)}</Text>
      </Table.Td>
      <Table.Td>{seatTotal(org)}</Table.Td>
      <Table.Td>{org.member_count ?? 0}</Table.Td>
      <Table.Td>{formatShortDate(org.contract_ends_at)}</Table.Td>
      <Table.Td>
        <OrganizationMenu org={org} actions={actions} openers={openers} />
      </Table.Td>
    </Table.Tr>
  );
});

export interface OrganizationsProps extends SectionProps {
  onUnsavedSeats: (unsaved: boolean) => void;
}

export function PlatformOrganizationsPanel({ token, active, onUnsavedSeats }: OrganizationsProps) {
  const narrow = useMediaQuery('(max-width: 48em)') ?? false;
  const [orgs, setOrgs] = useState<PlatformOrg[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [loaded, setLoaded] = useState(false);
  const [showCreate, setShowCreate] = useState(false);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<FilterKey>('all');
  const [sort, setSort] = useState<Sort>({ key: 'name', ascending: true });
  const [seatEdits, setSeatEdits] = useState<SeatEdits>({});
  const [contract, setContract] = useState<ContractTarget | null>(null);
  const [inviting, setInviting] = useState<PlatformOrg | null>(null);
  const [panelId, setPanelId] = useState<string | null>(null);
  const [panelOrg, setPanelOrg] = useState<PlatformOrg | null>(null);
  const [deleting, setDeleting] = useState<PlatformOrg | null>(null);
  const [exportsKey, setExportsKey] = useState(0);
  const [onboardingKey, setOnboardingKey] = useState(0);
  const seq = useRef(0);

  const load = useCallback(async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const list = listOf<PlatformOrg>(await adminListOrganisations(await token(), { limit: 200, offset: 0 }), 'organizations');
      if (mine !== seq.current) return;
      setOrgs(list);
      setLoaded(true);
      setLoadError(null);
      // An open panel follows the fresh record of its organisation.
      setPanelOrg((open) => (open ? (list.find((o) => o.id === open.id) ?? open) : open));
    } catch (error) {
      if (mine === seq.current) setLoadError(error ?? new Error('no answer'));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, [token]);
  const reload = useCallback(() => void load(), [load]);
  const reloadAll = useCallback(() => {
    void load();
    setOnboardingKey((k) => k + 1);
  }, [load]);
  useShownLoad(active, reload, { live: true });

  const unsaved = anySeatChanges(orgs, seatEdits);
  useEffect(() => onUnsavedSeats(unsaved), [unsaved, onUnsavedSeats]);
  useEffect(() => {
    if (!active || !unsaved) return;
    const warn = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', warn);
    return () => window.removeEventListener('beforeunload', warn);
  }, [active, unsaved]);

  const actions = useMemo(() => orgActions(token, reload), [token, reload]);
  const openers = useMemo<OrgOpeners>(
    () => ({
      editContract: (org) => {
        setPanelId(null);
        setContract({ mode: 'edit', org });
      },
      renew: (org) => {
        setPanelId(null);
        setContract({ mode: 'renew', org });
      },
      invite: (org) => {
        setPanelId(null);
        setInviting(org);
      },
    }),
    [],
  );
  const openPanel = useCallback((org: PlatformOrg) => {
    setPanelOrg(org);
    setPanelId(org.id);
  }, []);

  const matches = useMemo(() => orgs.filter((o) => matchesSearch(o, search)), [orgs, search]);
  const shown = useMemo(() => visibleOrgs(orgs, search, filter, sort), [orgs, search, filter, sort]);

  const header = (key: SortKey, label: string) => (
    <Table.Th key={key} className="admin-table__th admin-table__th--click" onClick={() => setSort((s) => nextSort(s, key))}>
      {label}
      {sort.key === key ? (sort.ascending ? ' ↑' : ' ↓') : ''}
    </Table.Th>
  );

  // Nothing was ever loaded: no count may stand for the organisations.
  const failedFirst = loadError !== null && !loaded;
  const list = loading ? (
    <Text className="admin-pad">Loading…</Text>
  ) : failedFirst ? null : shown.length === 0 ? (
    <Text className="admin-pad" c="dimmed">
      No organizations match.
    </Text>
  ) : narrow ? (
    <div>
      {shown.map((org) => (
        <div
          key={org.id}
          className={`org-card${org.payment_failed_at ? ' org-card--failed' : ''}`}
          onClick={(e) => {
            if (!ignoresRowClick(e.target, e.currentTarget)) openPanel(org);
          }}
        >
          <Group justify="space-between" wrap="nowrap">
            <Text fw={700} truncate>
              {org.name}
            </Text>
            <Group gap={4} wrap="nowrap">
              <OrgBadges org={org} />
              <OrganizationMenu org={org} actions={actions} openers={openers} />
            </Group>
          </Group>
          <StatusBadges org={org} />
          <Text size="sm">{billingSummaryText(org)}</Text>
          <Group justify="space-between">
            <Text size="xs" c="dimmed">
              {seatTotal(org)} seats · {org.member_count ?? 0} members
            </Text>
            <Text size="xs" c="dimmed">
              {formatShortDate(org.contract_ends_at)}
            </Text>
          </Group>
        </div>
      ))}
    </div>
  ) : (
    <Table.ScrollContainer minWidth={780}>
      <Table striped highlightOnHover withTableBorder verticalSpacing="sm" className="org-table">
        <Table.Thead>
          <Table.Tr>
            {header('name', 'Organization')}
            {header('status', 'Status')}
            <Table.Th className="admin-table__th">Billing</Table.Th>
            <Table.Th className="admin-table__th">Seats</Table.Th>
            <Table.Th className="admin-table__th">Members</Table.Th>
            {header('ends', 'Ends')}
            <Table.Th className="admin-table__th" w={48} aria-label="Actions" />
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {shown.map((org) => (
            <OrgRow key={org.id} org={org} actions={actions} openers={openers} onOpen={openPanel} />
          ))}
        </Table.Tbody>
      </Table>
    </Table.ScrollContainer>
  );

  return (
    <Stack gap="lg">
      {loadError !== null && !loading ? <LoadFailed title="Could not load organizations." error={loadError} stale={!failedFirst} onRetry={load} /> : null}
      {failedFirst ? null : (
        <SimpleGrid cols={{ base: 2, md: 5 }}>
          {TILE_FILTERS.map((key) => {
            const f = FILTERS.find((x) => x.key === key)!;
            return (
              <button key={key} type="button" className="org-tile" data-chosen={filter === key} onClick={() => setFilter(key)} aria-pressed={filter === key}>
                <div className="org-tile__count">{loaded ? countBy(orgs, key) : '—'}</div>
                <div className="org-tile__label">{f.label}</div>
              </button>
            );
          })}
        </SimpleGrid>
      )}
      <OnboardingBlock token={token} active={active} reloadKey={onboardingKey} onChanged={reloadAll} onCreate={(onboarding) => setContract({ mode: 'create', onboarding })} />
      <Group justify="space-between">
        <Text fw={700} size="xl" c="var(--color-heading)">
          Organizations
        </Text>
        <Button size="xs" variant="light" color="gray" onClick={() => setShowCreate((s) => !s)}>
          {showCreate ? 'Hide' : 'Create without onboarding'}
        </Button>
      </Group>
      {showCreate && <CreateOrganizationCard token={token} reload={reload} />}
      <TextInput
        leftSection={<SearchIcon />}
        placeholder="Search organizations"
        aria-label="Search organizations"
        value={search}
        onChange={(e) => setSearch(e.currentTarget.value)}
        miw={220}
        maw={420}
      />
      {failedFirst ? null : (
        <Chip.Group multiple={false} value={filter === 'contracts' ? '' : filter} onChange={(v) => setFilter(((v as string) || 'all') as FilterKey)}>
          <Group gap={6}>
            {CHIP_FILTERS.map((f) => (
              <Chip key={f.key} value={f.key} size="sm" variant="outline">
                {loaded ? `${f.label} (${countBy(matches, f.key)})` : f.label}
              </Chip>
            ))}
          </Group>
        </Chip.Group>
      )}
      {failedFirst && !loading ? null : <div className="console-card">{list}</div>}
      <WorkExportsPanel token={token} active={active} reloadKey={exportsKey} />
      {panelOrg && (
        <OrganizationPanel
          org={panelOrg}
          opened={panelId !== null}
          onClose={() => setPanelId(null)}
          token={token}
          reload={reload}
          actions={actions}
          openers={openers}
          seatEdits={seatEdits}
          setSeatEdits={setSeatEdits}
          onDelete={(org) => setDeleting(org)}
        />
      )}
      <ContractEditor target={contract} onClose={() => setContract(null)} token={token} onSaved={reloadAll} />
      <InviteToOrganizationDialog org={inviting} onClose={() => setInviting(null)} token={token} />
      <DeletionWizard
        org={deleting}
        onClose={() => setDeleting(null)}
        token={token}
        onDeleted={(message) => {
          setDeleting(null);
          setPanelId(null);
          done(message);
          setExportsKey((k) => k + 1);
          reload();
        }}
      />
    </Stack>
  );
}
