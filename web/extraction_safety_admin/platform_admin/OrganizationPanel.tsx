// One organisation in the side panel: people, seats and prices, billing, self-serve seat
// changes with their preview, branding, documents, compliance, exports and removals.
import { Accordion, Anchor, Badge, Button, Divider, Group, Loader, Modal, NumberInput, Stack, Switch, Table, Text, TextInput, Textarea } from '@mantine/core';
import { confirmAction } from '../../shell/kit/components/PendingAction';
import { PendingButton } from '../../shell/kit/components/PendingAction';
import { useEffect, useRef, useState } from 'react';

import {
  adminAllowRemoval,
  adminChangeSeats,
  adminOrganisationDocuments,
  adminOrganisationExportLink,
  adminOrganisationExports,
  adminPendingRemovals,
  adminPreviewSeats,
  adminSaveCompliance,
  adminSetBranding,
  adminSetPrimaryContact,
  adminUploadOrganisationDocument,
} from './admin-calls';
import { formatDollars, formatCents } from '../../shell/account';
import type { StoredDocument } from '../../shell/kit/components/DocumentList';
import { countNoun } from '../../shell/kit/format/counts';
import { formatBytes as formatBytesText, formatShortDate } from '../../shell/kit/format/display-format';
import { contractBillingSummary } from '../../shell/account';
import { HipaaBadge } from '../../shell/kit/components/HipaaBadge';
import { OrgLogo } from '../../shell/kit/components/OrgLogo';
import { attempt, dashboardLink, failed, listOf, openLinkOf, type TokenGetter } from './calls';
import { ContractDocuments, DropArea, sendPdfs } from './DocumentsDrop';
import { ActiveSwitch, SharingSelect, StatusBadge, panelButtons, type OrgActions, type OrgOpeners } from './org-actions';
import {
  billingKind,
  canRenew,
  editSeat,
  hasSeatChanges,
  seatPairOf,
  seatRows,
  seatTotal,
  tierChange,
  withoutEdit,
  workExportSubject,
  type WorkExport,
  type PlatformOrg,
  type SeatEdits,
  type SeatPreview,
} from './org-model';
import { DetailDrawer, SubscriptionStatusPill as SubscriptionPill } from './widgets';

interface Removal {
  id: string;
  email: string;
  name?: string | null;
  removed_at: string;
  reinvite_from: string;
  blocked: boolean;
  override_at?: string | null;
  override_by_email?: string | null;
}

export interface ComplianceForm {
  baa: string;
  phi: boolean;
  retention: number | '';
}

export const complianceStart = (org: PlatformOrg): ComplianceForm => ({
  baa: org.baa_signed_at ? org.baa_signed_at.slice(0, 10) : '',
  phi: Boolean(org.phi_enabled),
  retention: typeof org.job_retention_days === 'number' ? org.job_retention_days : '',
});

/** The compliance save: the BAA date only when it changed, null when cleared. */
export function complianceBody(form: ComplianceForm, org: PlatformOrg): Record<string, unknown> {
  const body: Record<string, unknown> = { phi_enabled: form.phi && form.baa !== '' };
  if (form.baa !== complianceStart(org).baa) body.baa_signed_at = form.baa === '' ? null : `${form.baa}T00:00:00Z`;
  body.job_retention_days = form.retention === '' ? null : form.retention;
  return body;
}

function Compliance({ org, token, reload }: { org: PlatformOrg; token: TokenGetter; reload: () => void }) {
  const [form, setForm] = useState<ComplianceForm>(() => complianceStart(org));
  useEffect(() => setForm(complianceStart(org)), [org.id, org.phi_enabled, org.baa_signed_at, org.job_retention_days]); // eslint-disable-line react-hooks/exhaustive-deps
  const save = async () => {
    const ok = await attempt(
      async () => adminSaveCompliance(await token(), org.id, complianceBody(form, org)),
      'Compliance settings saved.',
      'Could not save the compliance settings.',
    );
    if (ok) reload();
  };
  return (
    <Stack gap="sm">
      <TextInput
        type="date"
        label="BAA signed"
        placeholder="Not signed"
        value={form.baa}
        onChange={(e) => {
          const baa = e.currentTarget.value;
          setForm((f) => ({ ...f, baa, phi: baa === '' ? false : f.phi }));
        }}
        rightSection={
          form.baa ? (
            <Button size="compact-xs" variant="subtle" color="gray" aria-label="Clear BAA date" onClick={() => setForm((f) => ({ ...f, baa: '', phi: false }))}>
              ×
            </Button>
          ) : undefined
        }
      />
      <Switch label="Allow patient data (PHI)" checked={form.phi} disabled={form.baa === ''} onChange={(e) => setForm((f) => ({ ...f, phi: e.currentTarget.checked }))} />
      <NumberInput
        label="Keep projects for (days)"
        placeholder="Keep forever"
        min={1}
        allowDecimal={false}
        allowNegative={false}
        value={form.retention}
        onChange={(v) => setForm((f) => ({ ...f, retention: typeof v === 'number' ? v : v === '' ? '' : Number(v) || '' }))}
      />
      <Group justify="flex-end">
        <PendingButton size="xs" onClick={save}>
          Save
        </PendingButton>
      </Group>
    </Stack>
  );
}

function AllowReinviteDialog({ removal, org, token, onClose, onDone }: { removal: Removal | null; org: PlatformOrg; token: TokenGetter; onClose: () => void; onDone: () => void }) {
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => setReason(''), [removal]);
  if (!removal) return null;
  const n = reason.trim().length;
  const send = async () => {
    setBusy(true);
    const ok = await attempt(
      async () => adminAllowRemoval(await token(), org.id, removal.id, reason.trim()),
      `${removal.email} can now be re-invited.`,
      'Could not allow the re-invite.',
    );
    setBusy(false);
    if (ok) {
      onDone();
      onClose();
    }
  };
  return (
    <Modal opened onClose={onClose} title="Allow re-invite" centered>
      <Stack>
        <Text size="sm">Lets {removal.email} be invited back before their 30-day cooldown ends.</Text>
        <Textarea
          label="Reason"
          placeholder="Why this override is being made"
          minRows={3}
          autosize
          maxLength={500}
          value={reason}
          onChange={(e) => setReason(e.currentTarget.value)}
          description="Logged in the audit log."
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button disabled={busy || n < 5 || n > 500} loading={busy} onClick={() => void send()}>
            Allow re-invite
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function OrganizationDocuments({ org, token }: { org: PlatformOrg; token: TokenGetter }) {
  const [documents, setDocuments] = useState<StoredDocument[]>([]);
  const [loading, setLoading] = useState(true);
  const load = async () => {
    setLoading(true);
    try {
      setDocuments(listOf<StoredDocument>(await adminOrganisationDocuments(await token(), org.id), 'documents'));
    } catch (error) {
      failed(error, "Could not load the organization's documents.");
      setDocuments([]);
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void load();
  }, [org.id]); // eslint-disable-line react-hooks/exhaustive-deps
  const upload = async (files: File[]) => {
    const key = await token();
    if (await sendPdfs(files, (file) => adminUploadOrganisationDocument(key, org.id, file, file.name))) void load();
  };
  return (
    <Stack gap="xs">
      {loading ? (
        <Loader size="xs" />
      ) : documents.length === 0 ? (
        <Text size="sm" c="dimmed">
          No documents yet.
        </Text>
      ) : (
        <ContractDocuments documents={documents} token={token} />
      )}
      <DropArea minHeight={70} text="Drop a signed PDF here, or click to add a renewal or amendment" upload={upload} />
    </Stack>
  );
}

/** Lists of one organisation; answers for another organisation than the one shown are dropped. */
function useOrgLists(org: PlatformOrg, token: TokenGetter) {
  const [exports, setExports] = useState<WorkExport[]>([]);
  const [removals, setRemovals] = useState<Removal[]>([]);
  const current = useRef(org.id);
  current.current = org.id;
  const loadRemovals = async (id: string) => {
    try {
      const list = listOf<Removal>(await adminPendingRemovals(await token(), id), 'removals');
      if (current.current === id) setRemovals(list);
    } catch {
      if (current.current === id) setRemovals([]);
    }
  };
  useEffect(() => {
    const id = org.id;
    setExports([]);
    setRemovals([]);
    void (async () => {
      try {
        const list = listOf<WorkExport>(await adminOrganisationExports(await token(), { organizationId: id }), 'exports');
        if (current.current === id) setExports(list);
      } catch {
        // No list then.
      }
    })();
    void loadRemovals(id);
  }, [org.id]); // eslint-disable-line react-hooks/exhaustive-deps
  return { exports, removals, reloadRemovals: () => void loadRemovals(org.id) };
}

export interface OrganizationPanelProps {
  org: PlatformOrg;
  opened: boolean;
  onClose: () => void;
  token: TokenGetter;
  reload: () => void;
  actions: OrgActions;
  openers: OrgOpeners;
  seatEdits: SeatEdits;
  setSeatEdits: (update: (edits: SeatEdits) => SeatEdits) => void;
  onDelete: (org: PlatformOrg) => void;
}

function previewDialog(org: PlatformOrg, preview: SeatPreview, apply: () => unknown) {
  const money = (v: number | null | undefined) => (typeof v === 'number' ? formatDollars(v) : '—');
  const tier = tierChange(preview);
  confirmAction({
    title: `Adjust seats — ${org.name}`,
    centered: true,
    children: (
      <Stack gap="xs">
        <Text size="sm">
          Stripe charges <b>{org.name}</b> the prorated seat difference immediately for any increase.
        </Text>
        <Group justify="space-between">
          <Text size="sm" c="dimmed">
            Monthly seat cost
          </Text>
          <Text size="sm" fw={600}>
            {money(preview.current_monthly_total)} → {money(preview.new_monthly_total)}
          </Text>
        </Group>
        {tier && (
          <>
            <Group justify="space-between" data-testid="tier-row">
              <Text size="sm" c="dimmed">
                License tier
              </Text>
              <Text size="sm" fw={600}>
                {preview.current_license_tier ?? '—'} → {preview.new_license_tier}
                {typeof preview.annual_license === 'number' ? ` (${formatDollars(preview.annual_license)}/yr)` : ''}
              </Text>
            </Group>
            <Text size="xs" c="dimmed">
              {tier.note}
            </Text>
          </>
        )}
      </Stack>
    ),
    labels: { confirm: 'Charge & apply', cancel: 'Cancel' },
    confirmProps: { color: 'orange' },
    onConfirm: apply,
  });
}

export function paymentFailedText(org: PlatformOrg): string {
  const tail = !org.awaiting_billing && !org.first_payment_pending ? ' Access continues, and staff were emailed.' : ' Staff were emailed.';
  return `Payment failed ${formatShortDate(org.payment_failed_at)}.${tail}`;
}

function BillingBlock({ org, openers }: { org: PlatformOrg; openers: OrgOpeners }) {
  if (org.billing_mode !== 'contract') {
    return <Text size="sm">{org.has_self_serve_subscription ? 'Self-serve subscription through Stripe checkout.' : 'No billing set up.'}</Text>;
  }
  const summary = contractBillingSummary(org);
  return (
    <Stack gap={6}>
      {summary ? (
        <div>
          <Text size="sm" fw={600}>
            {summary.total}
            {summary.collection ? ` · ${summary.collection}` : ''}
          </Text>
          {summary.added && (
            <Text size="xs" c="dimmed">
              {summary.fee} {summary.added}
            </Text>
          )}
        </div>
      ) : (
        <Text size="sm">—</Text>
      )}
      {org.renewal_due && org.contract_ends_at && canRenew(org) && (
        <Group gap="xs">
          <Text size="sm" c="orange">
            Renewal due: ends {formatShortDate(org.contract_ends_at)}.
          </Text>
          <Button size="compact-xs" variant="light" color="orange" onClick={() => openers.renew(org)}>
            Renew…
          </Button>
        </Group>
      )}
      {org.contract_kind === 'trial' && org.trial_requires_billing && org.awaiting_billing && <Text size="sm">Billing information required.</Text>}
      {org.contract_kind === 'trial' && org.trial_converts && (
        <Text size="sm">
          Converts on {formatShortDate(org.contract_ends_at)} to a contract until {formatShortDate(org.converted_ends_at)}
          {summary ? `, ${summary.fee}` : ''}.
        </Text>
      )}
      <Group gap="xs">
        <Text size="sm" c="dimmed">
          Stripe status
        </Text>
        <SubscriptionPill status={org.contract_billing_status} />
      </Group>
      <Text size="sm">
        {org.billing_setup_at
          ? `Billing set up ${formatShortDate(org.billing_setup_at)}`
          : org.bank_verification_pending
            ? "Verifying the customer's bank account"
            : 'Awaiting billing'}
      </Text>
      {org.payment_failed_at && (
        <Text size="sm" fw={700} c="red">
          {paymentFailedText(org)}
        </Text>
      )}
      <Group gap="md">
        {org.stripe_customer_id && (
          <Anchor size="sm" href={dashboardLink('customers', org.stripe_customer_id)} target="_blank" rel="noopener noreferrer">
            Open customer in Stripe
          </Anchor>
        )}
        {org.contract_subscription_id && (
          <Anchor size="sm" href={dashboardLink('subscriptions', org.contract_subscription_id)} target="_blank" rel="noopener noreferrer">
            Open subscription in Stripe
          </Anchor>
        )}
      </Group>
    </Stack>
  );
}

export function OrganizationPanel({ org, opened, onClose, token, reload, actions, openers, seatEdits, setSeatEdits, onDelete }: OrganizationPanelProps) {
  const [editingContact, setEditingContact] = useState(false);
  const [contact, setContact] = useState('');
  const [allowing, setAllowing] = useState<Removal | null>(null);
  const { exports, removals, reloadRemovals } = useOrgLists(org, token);
  useEffect(() => setEditingContact(false), [org.id]);

  const saveContact = async () => {
    const value = contact.trim();
    const ok = await attempt(
      async () => adminSetPrimaryContact(await token(), org.id, value === '' ? (null as unknown as string) : value),
      'Primary contact saved.',
      'Could not save the primary contact.',
    );
    if (ok) {
      setEditingContact(false);
      reload();
    }
  };
  const setBranding = async (on: boolean) => {
    const ok = await attempt(async () => adminSetBranding(await token(), org.id, on), `${org.name}: custom branding ${on ? 'on' : 'off'}.`, 'Update failed.');
    if (ok) reload();
  };
  const pair = seatPairOf(org, seatEdits);
  const adjust = async () => {
    let preview: SeatPreview;
    try {
      preview = (await adminPreviewSeats(await token(), org.id, pair)) as SeatPreview;
    } catch (error) {
      failed(error, 'Could not preview the change.');
      return;
    }
    previewDialog(org, preview, async () => {
      const ok = await attempt(async () => adminChangeSeats(await token(), org.id, pair), `${org.name}: seats updated and billed.`, "Could not update the organization's seats.");
      if (ok) {
        setSeatEdits((edits) => withoutEdit(edits, org.id));
        reload();
      }
    });
  };
  const buttons = panelButtons(org);
  const admins = org.org_admins ?? [];
  const invites = org.pending_org_admin_invites ?? [];
  const rows = seatRows(org);

  return (
    <DetailDrawer
      opened={opened}
      onClose={onClose}
      title={org.name}
      subtitle={
        <Group gap={6}>
          {org.logo_url && <OrgLogo url={org.logo_url} name={org.name} size={28} />}
          <Badge size="sm" variant="light" color={billingKind(org).color} tt="none">
            {billingKind(org).label}
          </Badge>
          {org.phi_enabled && <HipaaBadge scope="org" size="md" />}
        </Group>
      }
      fields={[
        { label: 'Status', value: <StatusBadge org={org} /> },
        { label: 'Seats', value: `${seatTotal(org)} total` },
        { label: 'Members', value: org.member_count ?? 0 },
        { label: 'Term', value: org.contract_starts_at ? `${formatShortDate(org.contract_starts_at)} – ${formatShortDate(org.contract_ends_at)}` : '—' },
      ]}
    >
      <Stack gap="md" px="lg" pt="md" pb="lg">
        <Divider />
        <div>
          <Text fw={700} mb={6}>
            People
          </Text>
          <Group justify="space-between" align="flex-start">
            <Text size="sm" c="dimmed">
              Primary contact
            </Text>
            {editingContact ? (
              <Group gap={6}>
                <TextInput size="xs" aria-label="Primary contact email" value={contact} onChange={(e) => setContact(e.currentTarget.value)} />
                <PendingButton size="compact-xs" onClick={saveContact}>
                  Save
                </PendingButton>
                <Button size="compact-xs" variant="default" onClick={() => setEditingContact(false)}>
                  Cancel
                </Button>
              </Group>
            ) : (
              <Group gap={6}>
                {org.primary_contact_email ? (
                  <Anchor size="sm" href={`mailto:${org.primary_contact_email}`}>
                    {org.primary_contact_email}
                  </Anchor>
                ) : (
                  <Text size="sm">None set</Text>
                )}
                <Button
                  size="compact-xs"
                  variant="subtle"
                  onClick={() => {
                    setContact(org.primary_contact_email ?? '');
                    setEditingContact(true);
                  }}
                >
                  Edit
                </Button>
              </Group>
            )}
          </Group>
          <Group justify="space-between" align="flex-start" mt={6}>
            <Text size="sm" c="dimmed">
              Run by
            </Text>
            <Stack gap={2} align="flex-end">
              {admins.map((a) => (
                <Text size="sm" key={a.id}>
                  {a.name ? `${a.name} · ` : ''}
                  <Anchor size="sm" href={`mailto:${a.email}`}>
                    {a.email}
                  </Anchor>
                </Text>
              ))}
              {invites.map((email) => (
                <Text size="sm" c="dimmed" key={email}>
                  {email} · invited
                </Text>
              ))}
              {admins.length === 0 && invites.length === 0 && <Text size="sm">No org admin yet</Text>}
            </Stack>
          </Group>
        </div>
        <Divider />
        <div>
          <Text fw={700} mb={6}>
            Seats and prices
          </Text>
          <Table fz="sm">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>Plan</Table.Th>
                <Table.Th>Seats</Table.Th>
                <Table.Th>Price / added seat</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {rows.map((r) => (
                <Table.Tr key={r.pool}>
                  <Table.Td>{r.label}</Table.Td>
                  <Table.Td>
                    {r.seats}
                    {r.added > 0 ? ` (${r.added} added)` : ''}
                  </Table.Td>
                  <Table.Td>{typeof r.rate === 'number' ? formatCents(r.rate) : 'List price'}</Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        </div>
        <Divider />
        <div>
          <Text fw={700} mb={6}>
            Billing
          </Text>
          <BillingBlock org={org} openers={openers} />
        </div>
        {org.has_self_serve_subscription && (
          <>
            <Divider />
            <div>
              <Text fw={700} mb={6}>
                Seats
              </Text>
              <Group align="flex-end">
                <NumberInput
                  label="Professional"
                  w={110}
                  min={0}
                  allowDecimal={false}
                  disabled={!org.subscription_status}
                  value={pair.seats_researcher}
                  onChange={(v) => setSeatEdits((edits) => editSeat(edits, org, 'seats_researcher', typeof v === 'number' ? v : Number(v)))}
                />
                <NumberInput
                  label="Plus"
                  w={110}
                  min={0}
                  allowDecimal={false}
                  disabled={!org.subscription_status}
                  value={pair.seats_student}
                  onChange={(v) => setSeatEdits((edits) => editSeat(edits, org, 'seats_student', typeof v === 'number' ? v : Number(v)))}
                />
                {org.subscription_status ? (
                  <PendingButton variant="light" disabled={!hasSeatChanges(org, seatEdits)} onClick={adjust}>
                    Adjust…
                  </PendingButton>
                ) : (
                  <Text size="sm" c="dimmed">
                    No subscription
                  </Text>
                )}
              </Group>
            </div>
          </>
        )}
        <Divider />
        <div>
          <Switch label="Custom branding" checked={Boolean(org.branding_enabled)} onChange={(e) => void setBranding(e.currentTarget.checked)} />
          <Group gap="md" mt={6}>
            {org.brand_color ? (
              <Group gap={6}>
                <span className="org-swatch" style={{ background: org.brand_color }} />
                <Text size="sm">{org.brand_color}</Text>
              </Group>
            ) : (
              <Text size="sm" c="dimmed">
                No color picked
              </Text>
            )}
            {org.brand_pattern_color && (
              <Group gap={6}>
                <span className="org-swatch" style={{ background: org.brand_pattern_color }} />
                <Text size="sm">Pattern {org.brand_pattern_color}</Text>
              </Group>
            )}
          </Group>
          <Text size="xs" c="dimmed" mt={4}>
            Turning it off keeps the color but stops showing it.
          </Text>
        </div>
        <Divider />
        <div>
          <Text fw={700} mb={6}>
            Documents
          </Text>
          <OrganizationDocuments org={org} token={token} />
        </div>
        <Accordion variant="contained">
          <Accordion.Item value="compliance">
            <Accordion.Control>Compliance</Accordion.Control>
            <Accordion.Panel>
              <Compliance org={org} token={token} reload={reload} />
            </Accordion.Panel>
          </Accordion.Item>
          {exports.length > 0 && (
            <Accordion.Item value="exports">
              <Accordion.Control>Work exports ({exports.length})</Accordion.Control>
              <Accordion.Panel>
                <Stack gap={6}>
                  {exports.map((x) => (
                    <Group key={x.id} justify="space-between" wrap="nowrap">
                      <Text size="sm">
                        {workExportSubject(x)} · {countNoun(x.job_count, 'project')} · {formatBytesText(x.size_bytes)}
                      </Text>
                      <PendingButton
                        size="compact-xs"
                        variant="light"
                        onClick={() => openLinkOf(async () => adminOrganisationExportLink(await token(), x.id), 'Could not open the export.')}
                      >
                        Download
                      </PendingButton>
                    </Group>
                  ))}
                </Stack>
              </Accordion.Panel>
            </Accordion.Item>
          )}
          {removals.length > 0 && (
            <Accordion.Item value="removals">
              <Accordion.Control>Recent removals ({removals.length})</Accordion.Control>
              <Accordion.Panel>
                <Stack gap="sm">
                  {removals.map((r) => (
                    <div key={r.id}>
                      <Group justify="space-between" wrap="nowrap">
                        <Text size="sm">
                          <b>{r.email}</b>
                          {r.name ? ` (${r.name})` : ''}
                        </Text>
                        <Text size="xs" c="dimmed">
                          Removed {formatShortDate(r.removed_at)}
                        </Text>
                      </Group>
                      <Group justify="space-between">
                        <Text size="xs" c="dimmed">
                          {r.override_by_email ? `Re-invite allowed by ${r.override_by_email}` : `Can be re-invited from ${formatShortDate(r.reinvite_from)}`}
                        </Text>
                        {r.blocked && (
                          <Button size="compact-xs" variant="light" onClick={() => setAllowing(r)}>
                            Allow re-invite
                          </Button>
                        )}
                      </Group>
                    </div>
                  ))}
                </Stack>
              </Accordion.Panel>
            </Accordion.Item>
          )}
        </Accordion>
        <Group gap="xs">
          {buttons.edit && (
            <Button size="xs" variant="default" onClick={() => openers.editContract(org)}>
              Edit contract…
            </Button>
          )}
          {buttons.renew && (
            <Button size="xs" variant="default" onClick={() => openers.renew(org)}>
              Renew…
            </Button>
          )}
          <Button size="xs" variant="default" onClick={() => openers.invite(org)}>
            Invite…
          </Button>
          {buttons.restart && (
            <Button size="xs" variant="default" onClick={() => actions.restartBilling(org)}>
              Restart billing
            </Button>
          )}
          {buttons.clear && (
            <Button size="xs" variant="default" onClick={() => actions.clearFlag(org)}>
              Clear payment flag
            </Button>
          )}
        </Group>
        <Group align="flex-end" justify="space-between">
          <ActiveSwitch org={org} actions={actions} />
          <SharingSelect org={org} actions={actions} width={160} />
        </Group>
        <div style={{ borderTop: '1px solid var(--mantine-color-red-3)', paddingTop: 12 }}>
          <Text fw={700} c="red" mb={4}>
            Danger zone
          </Text>
          <Text size="sm" mb="xs">
            {org.is_active ? 'Deactivate this organization before deleting it.' : 'Permanently delete this organization and its contract files.'}
          </Text>
          <Button color="red" variant="light" disabled={org.is_active} onClick={() => onDelete(org)}>
            Delete organization
          </Button>
        </div>
      </Stack>
      <AllowReinviteDialog removal={allowing} org={org} token={token} onClose={() => setAllowing(null)} onDone={reloadRemovals} />
    </DetailDrawer>
  );
}
