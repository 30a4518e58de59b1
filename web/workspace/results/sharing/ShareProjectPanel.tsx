// The owner's sharing form: add people by e-mail with a role, change or remove them, hand the
// project over, copy the link. The service keeps the list and decides; this form asks twice
// before patient data reaches anybody new and does one change at a time.
import { ActionIcon, Alert, Badge, Button, Divider, Group, Loader, NativeSelect, Text, TextInput, Tooltip } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';

import { getSharing, removeSharedPerson, saveSharing, transferOwnership } from './sharing-calls';
import { useProfile } from '../../../shell/kit/session/use-profile';
import { notifyError, notifySuccess } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { shareLink, shareRoles } from '../../projects/jobs';
import { confirmPatientData } from './confirm-patient-data';
import { CrossIcon, LinkIcon } from './icons';
import { addedMessage, isFull, readShareRecord, roleChangeNeedsConsent, SHARE_ROLE_LABELS, type PutShareAnswer, type ShareRecord, type ShareRole } from './sharing-model';
import './sharing.css';

export interface ShareProjectPanelProps {
  jobId: string;
  jobType: string;
  containsPhi?: boolean;
  reviewTitle?: string | null;
  /** Loads when it turns true; default true. */
  active?: boolean;
  onChanged?: () => void;
  onTransferred?: () => void;
}

const TITLE = 'Sharing';
const ROLE_OPTIONS = shareRoles.map((role) => ({ value: role, label: SHARE_ROLE_LABELS[role as ShareRole] }));
export const EMAIL_PLACEHOLDER = 'colleague@university.edu';

export function ShareProjectPanel({ jobId, jobType, containsPhi = false, reviewTitle, active = true, onChanged, onTransferred }: ShareProjectPanelProps) {
  const { getAccessToken } = useSession();
  const { organizationPhiEnabled } = useProfile();
  const [record, setRecord] = useState<ShareRecord | null>(null);
  const [loading, setLoading] = useState(false);
  const [email, setEmail] = useState('');
  const [role, setRole] = useState<ShareRole>('viewer');
  const [busy, setBusy] = useState(false);
  const [transferTarget, setTransferTarget] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const busyRef = useRef(false);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const loadSeq = useRef(0);

  const load = useCallback(async () => {
    const seq = ++loadSeq.current;
    setLoading(true);
    try {
      const token = await getAccessToken();
      const next = readShareRecord(await getSharing(token, jobId));
      if (seq === loadSeq.current) setRecord(next);
    } catch (error) {
      if (seq === loadSeq.current) notifyError(TITLE, error, "Couldn't load who this project is shared with.");
    } finally {
      if (seq === loadSeq.current) setLoading(false);
    }
  }, [getAccessToken, jobId]);

  useEffect(() => {
    if (!active) return;
    setTransferTarget(null);
    void load();
  }, [active, load]);

  useEffect(() => () => clearTimeout(copyTimer.current), []);

  /** Sends one change; true when the service took it. */
  const runChange = async <T,>(request: (token: string) => Promise<T>, fallback: string): Promise<{ ok: true; value: T } | { ok: false }> => {
    busyRef.current = true;
    setBusy(true);
    try {
      const token = await getAccessToken();
      const value = await request(token);
      await load();
      onChanged?.();
      return { ok: true, value };
    } catch (error) {
      notifyError(TITLE, error, fallback);
      return { ok: false };
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const consent = (target: string) => confirmPatientData(target, { containsPhi, organizationPhiEnabled });

  const add = async () => {
    const target = email.trim();
    if (target === '' || busyRef.current) return;
    if (!(await consent(target))) return;
    const result = await runChange((token) => saveSharing(token, jobId, { email: target, role }) as Promise<PutShareAnswer>, "Couldn't share this project.");
    if (!result.ok) return;
    setEmail('');
    notifySuccess(TITLE, addedMessage(target, result.value));
  };

  const changeRole = async (target: string, current: ShareRole, next: ShareRole) => {
    if (next === current || busyRef.current) return;
    if (roleChangeNeedsConsent(current, next) && !(await consent(target))) return;
    await runChange((token) => saveSharing(token, jobId, { email: target, role: next }), "Couldn't change their role.");
  };

  const remove = async (target: string) => {
    if (busyRef.current) return;
    const result = await runChange((token) => removeSharedPerson(token, jobId, target), "Couldn't remove them.");
    if (result.ok) notifySuccess(TITLE, `${target} no longer has access.`);
  };

  const transfer = async () => {
    const target = transferTarget;
    if (!target || busyRef.current) return;
    const result = await runChange((token) => transferOwnership(token, jobId, target), "Couldn't transfer ownership.");
    if (!result.ok) return;
    notifySuccess(TITLE, `${target} now owns this project. You stay on as an editor.`);
    setTransferTarget(null);
    onTransferred?.();
  };

  const copyLink = async () => {
    try {
      await navigator.clipboard.writeText(shareLink(jobId, jobType));
    } catch {
      notifyError(TITLE, null, "Couldn't copy the link.");
      return;
    }
    setCopied(true);
    clearTimeout(copyTimer.current);
    copyTimer.current = setTimeout(() => setCopied(false), 1000);
  };

  const canAdd = record?.can_share === true;
  const full = isFull(record);
  const addable = canAdd && !full;

  return (
    <div className="share-panel" data-share-panel={jobId}>
      {reviewTitle ? (
        <Text size="sm" c="dimmed" truncate="end" className="share-panel__title">
          {reviewTitle}
        </Text>
      ) : null}
      {loading && !record ? (
        <Group justify="center" py="md">
          <Loader size="sm" aria-label="Loading who this project is shared with" />
        </Group>
      ) : null}
      {record ? (
        <>
          {record.sharing_mode === 'off' ? (
            <Alert color="orange" variant="light" className="share-panel__policy">
              Sharing is turned off for your organization. Ask an organization admin to turn it on under Manage organization. People already on this list can't open the project
              until then.
            </Alert>
          ) : record.sharing_mode === 'org_only' ? (
            <Text size="xs" c="dimmed" className="share-panel__policy">
              Your organization allows sharing with its own members only.
            </Text>
          ) : null}
          <form
            className="share-panel__add"
            onSubmit={(event) => {
              event.preventDefault();
              void add();
            }}
          >
            <TextInput
              className="share-panel__email"
              label="Email"
              type="email"
              placeholder={EMAIL_PLACEHOLDER}
              value={email}
              disabled={!addable}
              onChange={(event) => setEmail(event.currentTarget.value)}
            />
            <NativeSelect label="Access" w={130} data={ROLE_OPTIONS} value={role} disabled={!addable} onChange={(event) => setRole(event.currentTarget.value as ShareRole)} />
            <Button type="submit" disabled={!addable || email.trim() === '' || busy}>
              Share
            </Button>
          </form>
          <Text size="xs" c="dimmed" className="share-panel__help">
            Viewers can open and export results. Commenters can also join the comment thread. Editors can also rerun the screening, paid for with their own credits; you'll get an
            email when they do.
            {full ? ` This project is shared with the maximum of ${record.max_shares} people.` : ''}
          </Text>
          <Divider my="sm" label={`Shared with ${record.shares.length} of ${record.max_shares}`} labelPosition="left" />
          {record.shares.length === 0 ? (
            <Text size="sm" c="dimmed">
              Not shared with anyone yet.
            </Text>
          ) : (
            <ul className="share-panel__list" aria-label="People with access">
              {record.shares.map((share) => (
                <li key={share.email} className="share-panel__person" data-share-email={share.email}>
                  <div className="share-panel__who">
                    <Text size="sm" fw={500} truncate="end">
                      {share.email}
                    </Text>
                    {share.name ? (
                      <Text size="xs" c="dimmed">
                        {share.name}
                      </Text>
                    ) : !share.opened ? (
                      <Badge size="xs" color="gray" variant="light">
                        Hasn't opened it yet
                      </Badge>
                    ) : null}
                  </div>
                  <NativeSelect
                    w={120}
                    size="xs"
                    aria-label={`Access for ${share.email}`}
                    data={ROLE_OPTIONS}
                    value={share.role}
                    disabled={busy}
                    onChange={(event) => void changeRole(share.email, share.role, event.currentTarget.value as ShareRole)}
                  />
                  {share.role === 'editor' && share.opened ? (
                    <Button size="xs" variant="subtle" disabled={busy || !canAdd} onClick={() => setTransferTarget(share.email)}>
                      Make owner
                    </Button>
                  ) : null}
                  <Tooltip label="Remove access">
                    <ActionIcon variant="subtle" color="gray" aria-label={`Remove ${share.email}`} disabled={busy} onClick={() => void remove(share.email)}>
                      <CrossIcon />
                    </ActionIcon>
                  </Tooltip>
                </li>
              ))}
            </ul>
          )}
          {transferTarget ? (
            <Alert color="orange" variant="light" mt="sm" title={`Transfer ownership to ${transferTarget}?`} className="share-panel__transfer">
              <Text size="sm">
                They will manage who this project is shared with from then on, and you will stay on the list as an editor. A paired full-text screening and its PDFs move with it.
                Credits already spent stay where they are.
              </Text>
              <Group mt="sm" gap="xs">
                <Button size="xs" color="orange" loading={busy} onClick={() => void transfer()}>
                  Transfer
                </Button>
                <Button size="xs" variant="default" disabled={busy} onClick={() => setTransferTarget(null)}>
                  Cancel
                </Button>
              </Group>
            </Alert>
          ) : null}
        </>
      ) : null}
      <div className="share-panel__footer">
        <Text size="xs" c="dimmed">
          Only people on this list can open the link.
        </Text>
        <Button size="xs" variant="light" leftSection={<LinkIcon size={14} />} onClick={() => void copyLink()}>
          {copied ? 'Link copied' : 'Copy link'}
        </Button>
      </div>
    </div>
  );
}
