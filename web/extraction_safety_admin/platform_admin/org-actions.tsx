// The quick actions on an organisation, shared by its menu and its side panel.
import { Badge, Group, Menu, Select, Switch, Text, ActionIcon } from '@mantine/core';
import { confirmAction } from '../../shell/kit/components/PendingAction';

import { adminClearBillingFlag, adminRestartBilling, adminUpdateOrganisation } from './admin-calls';
import { HipaaBadge } from '../../shell/kit/components/HipaaBadge';
import type { SharingMode } from '../org_admin';
import { confirmPhiSharing, needsPhiConfirmation, sharingChoices } from '../org_admin';
import { attempt, type TokenGetter } from './calls';
import { MoreIcon } from './icons';
import { billingKind, canEditContract, canRenew, canRestartBilling, converts, organizationStatus, renewalBadge, type PlatformOrg } from './org-model';

export interface OrgActions {
  setActive: (org: PlatformOrg, on: boolean) => void;
  setSharing: (org: PlatformOrg, mode: SharingMode) => void;
  restartBilling: (org: PlatformOrg) => void;
  clearFlag: (org: PlatformOrg) => void;
}

export interface OrgOpeners {
  editContract: (org: PlatformOrg) => void;
  renew: (org: PlatformOrg) => void;
  invite: (org: PlatformOrg) => void;
}

export function orgActions(token: TokenGetter, reload: () => void): OrgActions {
  // A change already on its way is not sent again (a second press on a closing menu item).
  const sending = new Set<string>();
  const change = async (run: () => Promise<unknown>, success: string, fallback: string, key = success) => {
    if (sending.has(key)) return;
    sending.add(key);
    try {
      if (await attempt(run, success, fallback)) reload();
    } finally {
      sending.delete(key);
    }
  };
  const patch = (org: PlatformOrg, body: Record<string, unknown>, success: string) =>
    change(async () => adminUpdateOrganisation(await token(), org.id, body), success, 'Update failed.', `${org.id} ${JSON.stringify(body)}`);
  return {
    setActive: (org, on) => {
      if (on) {
        patch(org, { is_active: true }, 'Updated.');
        return;
      }
      confirmAction({
        title: `Deactivate ${org.name}?`,
        centered: true,
        children: <Text size="sm">Members lose access right away. Billing keeps running. Delete the organization or end its contract to stop billing.</Text>,
        labels: { confirm: 'Deactivate', cancel: 'Cancel' },
        confirmProps: { color: 'red' },
        onConfirm: () => patch(org, { is_active: false }, 'Updated.'),
      });
    },
    setSharing: (org, mode) => {
      if (mode === (org.sharing_mode ?? 'off')) return;
      const send = () => patch(org, { sharing_mode: mode }, `${org.name}: sharing ${mode.replace('_', ' ')}.`);
      if (needsPhiConfirmation(Boolean(org.phi_enabled), mode)) confirmPhiSharing(send);
      else send();
    },
    restartBilling: (org) =>
      confirmAction({
        title: `Restart billing for ${org.name}?`,
        centered: true,
        children: <Text size="sm">{org.billing_collection === 'send_invoice' ? 'This sends the first invoice now.' : 'This charges the payment method on file now.'}</Text>,
        labels: { confirm: 'Restart billing', cancel: 'Cancel' },
        confirmProps: { color: 'orange' },
        onConfirm: () => change(async () => adminRestartBilling(await token(), org.id), `${org.name}: billing restarted.`, 'Could not restart billing.'),
      }),
    clearFlag: (org) => change(async () => adminClearBillingFlag(await token(), org.id), `${org.name}: payment flag cleared.`, 'Could not clear the payment flag.'),
  };
}

export function ActiveSwitch({ org, actions }: { org: PlatformOrg; actions: OrgActions }) {
  return <Switch color="teal" label={org.is_active ? 'Active' : 'Inactive'} checked={org.is_active} onChange={(e) => actions.setActive(org, e.currentTarget.checked)} />;
}

export function SharingSelect({ org, actions, width }: { org: PlatformOrg; actions: OrgActions; width?: number }) {
  return (
    <Select
      size="xs"
      label="Sharing"
      w={width}
      data={sharingChoices(Boolean(org.phi_enabled), true)}
      value={org.sharing_mode ?? 'off'}
      allowDeselect={false}
      onChange={(v) => v && actions.setSharing(org, v as SharingMode)}
      comboboxProps={{ withinPortal: false }}
    />
  );
}

/** The billing kind, patient-data and conversion badges. */
export function OrgBadges({ org }: { org: PlatformOrg }) {
  const kind = billingKind(org);
  return (
    <Group gap={4} wrap="wrap">
      <Badge size="xs" variant="light" color={kind.color} tt="none">
        {kind.label}
      </Badge>
      {org.phi_enabled && <HipaaBadge scope="org" />}
      {converts(org) && (
        <Badge size="xs" variant="light" color="grape" tt="none">
          Converts
        </Badge>
      )}
    </Group>
  );
}

export function StatusBadge({ org }: { org: PlatformOrg }) {
  const status = organizationStatus(org);
  return (
    <Badge variant="light" color={status.color} tt="none" data-status={status.key}>
      {status.label}
    </Badge>
  );
}

export function StatusBadges({ org }: { org: PlatformOrg }) {
  const renewal = renewalBadge(org);
  return (
    <Group gap={4} wrap="wrap">
      <StatusBadge org={org} />
      {renewal && (
        <Badge variant="light" color="orange" tt="none">
          {renewal}
        </Badge>
      )}
    </Group>
  );
}

export function OrganizationMenu({ org, actions, openers }: { org: PlatformOrg; actions: OrgActions; openers: OrgOpeners }) {
  return (
    <Menu position="bottom-end" withinPortal closeOnItemClick>
      <Menu.Target>
        <ActionIcon variant="subtle" color="gray" aria-label="More actions">
          <MoreIcon />
        </ActionIcon>
      </Menu.Target>
      <Menu.Dropdown>
        {canEditContract(org) && <Menu.Item onClick={() => openers.editContract(org)}>Edit contract…</Menu.Item>}
        {canRenew(org) && <Menu.Item onClick={() => openers.renew(org)}>Renew…</Menu.Item>}
        <Menu.Item onClick={() => openers.invite(org)}>Invite…</Menu.Item>
        {canRestartBilling(org) && <Menu.Item onClick={() => actions.restartBilling(org)}>Restart billing</Menu.Item>}
        {org.payment_failed_at && <Menu.Item onClick={() => actions.clearFlag(org)}>Clear payment flag</Menu.Item>}
        <Menu.Divider />
        <div style={{ padding: '6px 12px' }}>
          <ActiveSwitch org={org} actions={actions} />
        </div>
        <Menu.Divider />
        <div style={{ padding: '4px 12px 8px' }}>
          <SharingSelect org={org} actions={actions} />
        </div>
      </Menu.Dropdown>
    </Menu>
  );
}

/** The buttons of the panel that do what the menu does. */
export function panelButtons(org: PlatformOrg) {
  return { edit: canEditContract(org), renew: canRenew(org), restart: canRestartBilling(org), clear: Boolean(org.payment_failed_at) };
}
