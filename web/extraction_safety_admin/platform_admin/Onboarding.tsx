// The onboarding block: invited contacts, their signed documents, and the organisation made
// from them through the contract editor.
import { ActionIcon, Badge, Button, Group, Loader, Menu, Modal, SimpleGrid, Stack, Switch, Text, TextInput, Textarea } from '@mantine/core';
import { confirmAction } from '../../shell/kit/components/PendingAction';
import { useEffect, useRef, useState } from 'react';

import {
  adminCancelOnboarding,
  adminListOnboardings,
  adminRemoveContractDocument,
  adminResendOnboarding,
  adminStartOnboarding,
  adminUploadOnboardingDocument,
} from './admin-calls';
import type { StoredDocument } from '../../shell/kit/components/DocumentList';
import { LoadFailed } from '../../shell/kit/components/LoadFailed';
import { attempt, listOf, type TokenGetter } from './calls';
import type { OnboardingTarget } from './contract-model';
import { ContractDocuments, DropArea, sendPdfs } from './DocumentsDrop';
import { MoreIcon } from './icons';
import { useShownLoad } from './live';
import type { SectionProps } from './calls';

export type OnboardingStatus = 'invited' | 'submitted' | 'completed' | 'canceled';

export interface Onboarding extends OnboardingTarget {
  status: OnboardingStatus | string;
  documents: StoredDocument[];
  note?: string | null;
}

export const ONBOARDING_STATUS: Readonly<Record<OnboardingStatus, { label: string; color: string; reached: number; open: boolean }>> = {
  invited: { label: 'Invited', color: 'blue', reached: 1, open: true },
  submitted: { label: 'Documents received', color: 'yellow', reached: 2, open: true },
  completed: { label: 'Completed', color: 'teal', reached: 3, open: false },
  canceled: { label: 'Canceled', color: 'red', reached: 0, open: false },
};
const STEPS = ['Invited', 'Documents', 'Organization'];
const statusOf = (o: Onboarding) => ONBOARDING_STATUS[o.status as OnboardingStatus] ?? { label: o.status, color: 'gray', reached: 0, open: false };

function OnboardingCard({ onboarding, token, changed, onCreate }: { onboarding: Onboarding; token: TokenGetter; changed: () => void; onCreate: (o: OnboardingTarget) => void }) {
  const [resending, setResending] = useState(false);
  const status = statusOf(onboarding);
  const run = (call: () => Promise<unknown>, success: string, fallback: string) =>
    attempt(call, success, fallback).then((ok) => {
      if (ok) changed();
    });
  const resend = async () => {
    setResending(true);
    await attempt(async () => adminResendOnboarding(await token(), onboarding.id), `Invite resent to ${onboarding.email}.`, 'Could not resend the invite.').then(
      (ok) => ok && changed(),
    );
    setResending(false);
  };
  const cancel = () =>
    confirmAction({
      title: 'Cancel onboarding',
      centered: true,
      children: <Text size="sm">Cancel the onboarding for {onboarding.organization_name}? The contact's upload link stops working.</Text>,
      labels: { confirm: 'Cancel onboarding', cancel: 'Keep it' },
      confirmProps: { color: 'red' },
      onConfirm: () => run(async () => adminCancelOnboarding(await token(), onboarding.id), 'Onboarding canceled.', 'Could not cancel the onboarding.'),
    });
  const upload = async (files: File[]) => {
    const key = await token();
    if (await sendPdfs(files, (file) => adminUploadOnboardingDocument(key, onboarding.id, file, file.name))) changed();
  };
  return (
    <div className="console-card admin-pad" data-onboarding={onboarding.id}>
      <Stack gap="sm">
        <Group justify="space-between" wrap="nowrap">
          <div style={{ minWidth: 0 }}>
            <Text fw={700} truncate>
              {onboarding.organization_name}
            </Text>
            <Text size="sm" c="dimmed" truncate>
              {onboarding.email}
            </Text>
          </div>
          <Badge variant="light" color={status.color} tt="none">
            {status.label}
          </Badge>
        </Group>
        <Group gap={8}>
          {STEPS.map((step, i) => (
            <Group key={step} gap={8}>
              {i > 0 && (
                <Text size="xs" c="dimmed">
                  →
                </Text>
              )}
              <span className="onboarding-step" data-reached={i < status.reached}>
                <span className="onboarding-dot" data-reached={i < status.reached} />
                <Text span size="xs" c={i < status.reached ? undefined : 'dimmed'}>
                  {step}
                </Text>
              </span>
            </Group>
          ))}
        </Group>
        <ContractDocuments
          documents={onboarding.documents}
          token={token}
          onDelete={status.open ? (d) => run(async () => adminRemoveContractDocument(await token(), d.id), 'Document deleted.', 'Could not delete the document.') : undefined}
        />
        {status.open && <DropArea minHeight={56} text="Drop a signed PDF here, or click to add one" upload={upload} />}
        {onboarding.note && (
          <Text size="xs" c="dimmed">
            Note: {onboarding.note}
          </Text>
        )}
        {status.open && (
          <Group justify="space-between">
            <Button size="xs" disabled={onboarding.documents.length === 0} onClick={() => onCreate(onboarding)}>
              Create organization
            </Button>
            <Menu position="bottom-end">
              <Menu.Target>
                <ActionIcon variant="subtle" color="gray" aria-label="More actions">
                  {resending ? <Loader size={14} /> : <MoreIcon />}
                </ActionIcon>
              </Menu.Target>
              <Menu.Dropdown>
                <Menu.Item onClick={() => void resend()}>Resend invite</Menu.Item>
                <Menu.Item color="red" onClick={cancel}>
                  Cancel
                </Menu.Item>
              </Menu.Dropdown>
            </Menu>
          </Group>
        )}
      </Stack>
    </div>
  );
}

function InviteOrganizationDialog({ opened, onClose, token, changed }: { opened: boolean; onClose: () => void; token: TokenGetter; changed: () => void }) {
  const [email, setEmail] = useState('');
  const [name, setName] = useState('');
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const clear = () => {
    setEmail('');
    setName('');
    setNote('');
  };
  const close = () => {
    clear();
    onClose();
  };
  const send = async () => {
    setBusy(true);
    const trimmedName = name.trim();
    const ok = await attempt(
      async () => adminStartOnboarding(await token(), { email: email.trim(), organization_name: trimmedName, note: note.trim() === '' ? null : note.trim() }),
      `Invited ${trimmedName}.`,
      'Could not send the invite.',
    );
    setBusy(false);
    if (ok) {
      changed();
      close();
    }
  };
  return (
    <Modal opened={opened} onClose={close} title="Invite organization" centered>
      <Stack>
        <Text size="sm">Sends the contact an email to sign in and upload their signed agreement.</Text>
        <TextInput label="Contact email" value={email} onChange={(e) => setEmail(e.currentTarget.value)} />
        <TextInput label="Organization name" value={name} onChange={(e) => setName(e.currentTarget.value)} />
        <Textarea
          label="Note"
          description="Staff only. Not shown to the customer."
          placeholder="Deal terms, who to follow up with…"
          autosize
          minRows={2}
          value={note}
          onChange={(e) => setNote(e.currentTarget.value)}
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={close}>
            Cancel
          </Button>
          <Button disabled={email.trim() === '' || name.trim() === ''} loading={busy} onClick={() => void send()}>
            Send invite
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function OnboardingBlock({
  token,
  active,
  reloadKey,
  onChanged,
  onCreate,
}: SectionProps & { reloadKey: number; onChanged: () => void; onCreate: (o: OnboardingTarget) => void }) {
  const [list, setList] = useState<Onboarding[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const [closed, setClosed] = useState(false);
  const [inviting, setInviting] = useState(false);
  const closedRef = useRef(closed);
  closedRef.current = closed;
  const seq = useRef(0);
  const load = async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const reply = await adminListOnboardings(await token(), { includeClosed: closedRef.current });
      if (mine === seq.current) {
        setList(listOf<Onboarding>(reply, 'onboardings'));
        setError(null);
      }
    } catch (failure) {
      if (mine === seq.current) setError(failure ?? new Error('no answer'));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  };
  useShownLoad(active, () => void load(), { live: true });
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (active) void load();
  }, [closed, reloadKey]); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <Stack gap="sm">
      <Group justify="space-between">
        <Text fw={700} size="xl" c="var(--color-heading)">
          Onboarding
        </Text>
        <Group gap="sm">
          <Switch label="Show closed" checked={closed} onChange={(e) => setClosed(e.currentTarget.checked)} />
          <Button size="xs" onClick={() => setInviting(true)}>
            Invite organization
          </Button>
        </Group>
      </Group>
      {error !== null && !loading ? <LoadFailed title="Could not load onboardings." error={error} stale={list.length > 0} onRetry={load} /> : null}
      {loading ? (
        <Text size="sm">Loading…</Text>
      ) : error !== null && list.length === 0 ? null : (
        <SimpleGrid cols={{ base: 1, md: 2 }} spacing="sm">
          {list.map((o) => (
            <OnboardingCard key={o.id} onboarding={o} token={token} changed={onChanged} onCreate={onCreate} />
          ))}
        </SimpleGrid>
      )}
      <InviteOrganizationDialog opened={inviting} onClose={() => setInviting(false)} token={token} changed={onChanged} />
    </Stack>
  );
}
