// How a project is shared as seen by the signed-in user: the owner sees the count and a Share
// button, everybody else the owner, their role and a way to leave.
import { Badge, Button, Text } from '@mantine/core';
import { modals } from '@mantine/modals';
import { useState } from 'react';

import { removeSharedPerson } from './sharing-calls';
import { notifyError, notifySuccess } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { accessOf, isOwner, ownerLabel, roleDescriptions, roleLabels, type Job } from '../../projects/jobs';
import { ShareIcon } from './icons';
import { sharedCountText } from './sharing-model';
import './sharing.css';

export interface SharedProjectPanelProps {
  job: Job;
  onShare?: () => void;
  onLeft?: () => void;
}

export function SharedProjectPanel({ job, onShare, onLeft }: SharedProjectPanelProps) {
  const { user, getAccessToken } = useSession();
  const [leaving, setLeaving] = useState(false);

  if (isOwner(job)) {
    if (job.job_type === 'discovery_export') return null;
    return (
      <div className="shared-panel" data-shared-panel="owner">
        <ShareIcon />
        <Text size="sm" className="shared-panel__text">
          {sharedCountText(typeof job.share_count === 'number' ? job.share_count : 0)}
        </Text>
        {onShare ? (
          <Button size="xs" variant="light" onClick={onShare}>
            Share
          </Button>
        ) : null}
      </div>
    );
  }

  const role = accessOf(job);
  const leave = async () => {
    const email = user?.email;
    if (!email) return;
    setLeaving(true);
    try {
      const token = await getAccessToken();
      await removeSharedPerson(token, job.id, email);
      notifySuccess('Sharing', 'You left the project.');
      onLeft?.();
    } catch (error) {
      notifyError('Sharing', error, "Couldn't leave the project.");
    } finally {
      setLeaving(false);
    }
  };

  const askLeave = () =>
    modals.openConfirmModal({
      title: 'Leave this project?',
      centered: true,
      children: 'You will lose access to these results. The owner can share it with you again later.',
      labels: { confirm: 'Leave', cancel: 'Stay' },
      confirmProps: { color: 'orange' },
      onConfirm: () => void leave(),
    });

  return (
    <div className="shared-panel" data-shared-panel={role}>
      <ShareIcon />
      <div className="shared-panel__text">
        <Text size="sm">
          Shared by {ownerLabel(job)}{' '}
          <Badge size="sm" color="blue" variant="light" ml={4}>
            {roleLabels[role]}
          </Badge>
        </Text>
        <Text size="xs" c="dimmed">
          {roleDescriptions[role]}
        </Text>
      </div>
      <Button size="xs" variant="outline" loading={leaving} onClick={askLeave}>
        Leave
      </Button>
    </div>
  );
}
