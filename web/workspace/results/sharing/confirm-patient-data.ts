// The two questions asked before patient data reaches somebody new; only "Share" says yes.
import { modals } from '@mantine/modals';

export interface PatientDataContext {
  containsPhi: boolean;
  organizationPhiEnabled: boolean;
}

export function confirmPatientData(email: string, { containsPhi, organizationPhiEnabled }: PatientDataContext): Promise<boolean> {
  if (!containsPhi && !organizationPhiEnabled) return Promise.resolve(true);
  return new Promise((resolve) => {
    let settled = false;
    let continued = false;
    const answer = (value: boolean) => {
      if (settled) return;
      settled = true;
      resolve(value);
    };
    modals.openConfirmModal({
      title: containsPhi ? 'This project contains patient data' : "You're in a HIPAA organization",
      centered: true,
      children: 'Share only with colleagues who need this project for their work.',
      labels: { confirm: 'Continue', cancel: 'Cancel' },
      onCancel: () => answer(false),
      onConfirm: () => {
        continued = true;
        modals.openConfirmModal({
          title: 'Confirm sharing',
          centered: true,
          children: `${email} will be able to see everything in this project, including any patient data.`,
          labels: { confirm: 'Share', cancel: 'Cancel' },
          onConfirm: () => answer(true),
          onCancel: () => answer(false),
          onClose: () => answer(false),
        });
      },
      // "Continue" closes the first question too: the second one decides then.
      onClose: () => {
        if (!continued) answer(false);
      },
    });
  });
}
