// An organisation's work exports and recent removals, as accordion items of its side panel, with
// the override that lets a removed person be invited back before the cooldown ends.
import { Accordion, Button, Group, Modal, Stack, Text, Textarea } from '@mantine/core';
import { PendingButton } from '../../shell/kit/components/PendingAction';
import { useEffect, useRef, useState } from 'react';

import { adminAllowRemoval, adminOrganisationExportLink, adminOrganisationExports, adminPendingRemovals } from './admin-calls';
import { countNoun } from '../../shell/kit/format/counts';
import { formatBytes as formatBytesText, formatShortDate } from '../../shell/kit/format/display-format';
import { attempt, listOf, openLinkOf, type TokenGetter } from './calls';
import { workExportSubject, type PlatformOrg, type WorkExport } from './org-model';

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

/** The two lists show only when they hold something; the items sit in the panel's accordion. */
export function OrgExportsAndRemovals({ org, token }: { org: PlatformOrg; token: TokenGetter }) {
  const [allowing, setAllowing] = useState<Removal | null>(null);
  const { exports, removals, reloadRemovals } = useOrgLists(org, token);
  return (
    <>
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
      <AllowReinviteDialog removal={allowing} org={org} token={token} onClose={() => setAllowing(null)} onDone={reloadRemovals} />
    </>
  );
}
