// One organisation in the side panel: people, seats and prices, billing, self-serve seat
// changes with their preview, branding, documents, compliance, exports and removals.
import { Accordion, Anchor, Badge, Button, Divider, Group, Stack, Switch, Text, TextInput } from '@mantine/core';
import { PendingButton } from '../../shell/kit/components/PendingAction';
import { useEffect, useState } from 'react';

import { adminSetBranding, adminSetPrimaryContact } from './admin-calls';
import { formatShortDate } from '../../shell/kit/format/display-format';
import { HipaaBadge } from '../../shell/kit/components/HipaaBadge';
import { OrgLogo } from '../../shell/kit/components/OrgLogo';
import { attempt, type TokenGetter } from './calls';
import { ActiveSwitch, SharingSelect, StatusBadge, panelButtons, type OrgActions, type OrgOpeners } from './org-actions';
import { billingKind, seatTotal, type PlatformOrg, type SeatEdits } from './org-model';
import { BillingBlock, SeatsAndPrices } from './OrgBilling';
import { Compliance } from './OrgCompliance';
import { OrganizationDocuments } from './OrgDocuments';
import { OrgExportsAndRemovals } from './OrgExportsAndRemovals';
import { SelfServeSeats } from './SelfServeSeats';
import { DetailDrawer } from './widgets';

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

export function OrganizationPanel({ org, opened, onClose, token, reload, actions, openers, seatEdits, setSeatEdits, onDelete }: OrganizationPanelProps) {
  const [editingContact, setEditingContact] = useState(false);
  const [contact, setContact] = useState('');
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
  const buttons = panelButtons(org);
  const admins = org.org_admins ?? [];
  const invites = org.pending_org_admin_invites ?? [];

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
        <SeatsAndPrices org={org} />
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
            <SelfServeSeats org={org} token={token} reload={reload} seatEdits={seatEdits} setSeatEdits={setSeatEdits} />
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
          <OrgExportsAndRemovals org={org} token={token} />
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
    </DetailDrawer>
  );
}
