// The sharing form in a dialog, for the projects dashboard and the results pages' buttons.
import { Modal } from '@mantine/core';

import { ShareProjectPanel } from './ShareProjectPanel';

export interface ShareProjectDialogProps {
  opened: boolean;
  onClose: () => void;
  jobId: string;
  jobType: string;
  containsPhi?: boolean;
  reviewTitle?: string | null;
  onChanged?: () => void;
  onTransferred?: () => void;
}

export function ShareProjectDialog({ opened, onClose, jobId, jobType, containsPhi = false, reviewTitle, onChanged, onTransferred }: ShareProjectDialogProps) {
  return (
    <Modal opened={opened} onClose={onClose} title="Share project" centered size="lg">
      <ShareProjectPanel
        jobId={jobId}
        jobType={jobType}
        containsPhi={containsPhi}
        reviewTitle={reviewTitle}
        active={opened}
        onChanged={onChanged}
        onTransferred={() => {
          onTransferred?.();
          onClose();
        }}
      />
    </Modal>
  );
}
