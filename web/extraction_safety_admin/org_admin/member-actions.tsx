// What the members table asks before it acts on a member: changing their seat, removing them
// (with how much of their work goes with them), and deleting their stored PDFs.
import { Stack, Text } from '@mantine/core';
import { confirmAction } from '../../shell/kit/components/PendingAction';

import { changeMemberRole, deleteMemberPdfs, getRemovalPreview, removeMember } from './org-calls';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { toastError, toastSuccess } from './console-actions';
import { deletedPdfsText, removalText } from './people-model';
import type { ConsoleRecords, OrgMember } from './records';
import { roleLabel } from './seat-roles';

export interface MemberActionsFor {
  records: ConsoleRecords;
  orgName: string | null;
  token: () => Promise<string>;
  reload: () => Promise<void>;
  reloadStorage: () => Promise<void>;
}

export function memberActions({ records, orgName, token, reload, reloadStorage }: MemberActionsFor) {
  const changeRole = (member: OrgMember, role: string) => {
    confirmAction({
      title: 'Change role',
      centered: true,
      children: <Text size="sm">{`Change ${member.email}'s role to ${roleLabel(role)}? Their credit allowance updates to match.`}</Text>,
      labels: { confirm: 'Change role', cancel: 'Cancel' },
      confirmProps: { color: 'orange' },
      onConfirm: async () => {
        try {
          await changeMemberRole(await token(), member.id, role);
          toastSuccess('Role updated.');
          await reload();
        } catch (error) {
          toastError(error, 'Could not update the role.');
        }
      },
    });
  };

  const remove = async (member: OrgMember) => {
    let preview = { job_count: 0, busy: false };
    try {
      const reply = (await getRemovalPreview(await token(), member.id)) as { job_count?: number; busy?: boolean } | null;
      preview = { job_count: reply?.job_count ?? 0, busy: reply?.busy === true };
    } catch {
      // the preview only informs; the removal still goes ahead without it
    }
    const contract = records.seats?.billing_mode === 'contract';
    confirmAction({
      title: 'Remove member',
      centered: true,
      children: (
        <Stack gap="xs">
          <Text size="sm">{removalText(member.email, preview.job_count, orgName)}</Text>
          <Text size="sm">This frees their seat and moves them to the free tier.</Text>
          <Text size="sm">Purchased credits are forfeited.</Text>
          {contract && <Text size="sm">Their seat stays with your organization.</Text>}
          {preview.busy && (
            <Text size="sm" c="orange">
              They have a screening running. Try again when it finishes.
            </Text>
          )}
        </Stack>
      ),
      labels: { confirm: 'Remove', cancel: 'Cancel' },
      confirmProps: { color: 'red', disabled: preview.busy },
      onConfirm: async () => {
        try {
          await removeMember(await token(), member.id);
          toastSuccess(`${member.email} removed.`);
          await reload();
        } catch (error) {
          toastError(error, 'Could not remove the member.');
        }
      },
    });
  };

  const deletePdfs = (member: OrgMember, count: number) => {
    const name = member.name?.trim() || member.email;
    confirmAction({
      title: `Delete ${name}'s PDFs?`,
      centered: true,
      children: <Text size="sm">{`This deletes ${count} stored PDFs and any ZIPs built from them. Their screening results stay. This can't be undone.`}</Text>,
      labels: { confirm: 'Delete PDFs', cancel: 'Cancel' },
      confirmProps: { color: 'red' },
      onConfirm: async () => {
        try {
          const reply = (await deleteMemberPdfs(await token(), member.id)) as { deleted?: number; skipped_in_use?: number; failed?: number };
          toastSuccess(deletedPdfsText(reply.deleted ?? 0, reply.skipped_in_use ?? 0));
          if ((reply.failed ?? 0) > 0) {
            bus().emit('notification', { type: 'warning', title: 'Organization', message: `${reply.failed} PDFs could not be deleted. Try again.` });
          }
          await reloadStorage();
        } catch (error) {
          toastError(error, `Could not delete ${name}'s PDFs.`);
        }
      },
    });
  };

  return { changeRole, remove, deletePdfs };
}
