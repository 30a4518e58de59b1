// The People tab's dialogs: invite one member, invite many at once, and buy credits for one.
import { Button, Group, Modal, NumberInput, Select, Stack, Text, Textarea, TextInput } from '@mantine/core';
import { useState } from 'react';

import { addMember, addMembersInBulk, buyPacksForMember } from './org-calls';
import { formatDollars, usePricing } from '../../shell/account';
import { stripeRedirect } from '../../shell/kit/desktop/stripe-redirect';
import { toastError, toastSuccess } from './console-actions';
import { PACK_CREDITS, bulkResultText, parseBulkInvite, readPacks } from './people-model';
import type { ConsoleSeats, OrgMember } from './records';
import { roleChoices } from './seat-roles';

export function BuyCreditsDialog({ member, onClose, token }: { member: OrgMember | null; onClose: () => void; token: () => Promise<string> }) {
  const pricing = usePricing();
  const price = pricing.credit_pack > 0 ? pricing.credit_pack : 50;
  const [value, setValue] = useState<string | number>(1);
  const [busy, setBusy] = useState(false);
  const packs = readPacks(value);
  const name = member ? member.name?.trim() || member.email : '';
  const start = async () => {
    if (!member || packs === null) return;
    setBusy(true);
    try {
      const { url } = await buyPacksForMember(await token(), member.id, packs);
      stripeRedirect(url);
    } catch (error) {
      toastError(error, 'Could not start checkout.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened={member !== null} onClose={onClose} title={`Buy credits for ${name}`} centered>
      <Stack gap="sm">
        <NumberInput
          label="Credit packs"
          description={`${formatDollars(price)} per ${PACK_CREDITS.toLocaleString('en-US')} credits`}
          min={1}
          max={1000}
          allowDecimal={false}
          allowNegative={false}
          value={value}
          onChange={setValue}
          error={packs === null ? 'Choose a whole number of packs from 1 to 1,000.' : undefined}
        />
        <Group justify="space-between">
          <Text size="sm">Credits</Text>
          <Text fw={600}>{((packs ?? 0) * PACK_CREDITS).toLocaleString()}</Text>
        </Group>
        <Group justify="space-between">
          <Text size="sm">Total (one-time)</Text>
          <Text fw={700}>${((packs ?? 0) * price).toLocaleString()}</Text>
        </Group>
        <Text size="sm" c="dimmed">
          Charged to your organization's card. Credits go to {name}.
        </Text>
        <Button fullWidth loading={busy} disabled={packs === null} onClick={() => void start()}>
          Continue to payment
        </Button>
      </Stack>
    </Modal>
  );
}

/** What both invite dialogs are given: the seats their roles come from, and the list to reload. */
interface InviteDialogProps {
  opened: boolean;
  onClose: () => void;
  seats: ConsoleSeats | null;
  token: () => Promise<string>;
  reload: () => Promise<void>;
}

export function InviteDialog({ opened, onClose, seats, token, reload }: InviteDialogProps) {
  const choices = roleChoices(seats, null);
  const [email, setEmail] = useState('');
  const [role, setRole] = useState<string>(choices[0]?.value ?? 'researcher');
  const [busy, setBusy] = useState(false);
  const send = async () => {
    const address = email.trim();
    setBusy(true);
    try {
      await addMember(await token(), { email: address, org_role: role });
      toastSuccess(`Invitation sent to ${address}.`);
      await reload();
      setEmail('');
      onClose();
    } catch (error) {
      toastError(error, 'Could not add the member.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened={opened} onClose={onClose} title="Invite a member" centered>
      <Stack gap="sm">
        <TextInput label="Email" placeholder="name@university.edu" value={email} onChange={(e) => setEmail(e.currentTarget.value)} data-autofocus />
        <Select label="Role" data={choices} value={role} allowDeselect={false} onChange={(v) => v && setRole(v)} comboboxProps={{ withinPortal: true }} />
        <Text size="sm" c="dimmed">
          We'll email them an invite and reserve a seat now. Revoking frees the seat and notifies them.
        </Text>
        <Button fullWidth loading={busy} disabled={email.trim() === ''} onClick={() => void send()}>
          Send invite
        </Button>
      </Stack>
    </Modal>
  );
}

export function BulkInviteDialog({ opened, onClose, seats, token, reload }: InviteDialogProps) {
  const choices = roleChoices(seats, null);
  const [text, setText] = useState('');
  const [role, setRole] = useState<string>(choices[0]?.value ?? 'researcher');
  const [busy, setBusy] = useState(false);
  const send = async () => {
    const entries = parseBulkInvite(text, role);
    if (entries.length === 0) return;
    setBusy(true);
    try {
      const reply = (await addMembersInBulk(await token(), entries)) as { added?: number; updated?: number; errors?: string[] };
      const errors = reply.errors ?? [];
      toastSuccess(bulkResultText(reply.added ?? 0, reply.updated ?? 0, errors.length));
      if (errors.length > 0) toastError(null, errors.slice(0, 3).join(' · '));
      await reload();
      setText('');
      onClose();
    } catch (error) {
      toastError(error, 'Bulk invite failed.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened={opened} onClose={onClose} title="Bulk invite members" centered size="lg">
      <Stack gap="sm">
        <Textarea
          label="Emails"
          description="One per line, or comma/semicolon separated. Add a role per line, e.g. name@university.edu, professional"
          minRows={6}
          maxRows={14}
          autosize
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
        />
        <Select
          label="Default role"
          description="Used for any line that doesn't name a role."
          data={choices}
          value={role}
          allowDeselect={false}
          onChange={(v) => v && setRole(v)}
          comboboxProps={{ withinPortal: true }}
        />
        <Button fullWidth loading={busy} disabled={text.trim() === ''} onClick={() => void send()}>
          Send invites
        </Button>
      </Stack>
    </Modal>
  );
}
