// The choices of an organisation's sharing policy and the question asked before members of an
// organisation that handles patient data may share inside it.
import { Text } from '@mantine/core';
import { confirmAction } from '../../shell/kit/components/PendingAction';

import type { SharingMode } from './records';

const MODES: ReadonlyArray<{ value: SharingMode; label: string; short: string }> = [
  { value: 'off', label: 'Off', short: 'Off' },
  { value: 'org_only', label: 'Within organization', short: 'Org only' },
  { value: 'anyone', label: 'Anyone', short: 'Anyone' },
];

export function sharingChoices(patientData: boolean, short = false): Array<{ value: SharingMode; label: string }> {
  return MODES.filter((m) => !(patientData && m.value === 'anyone')).map((m) => ({ value: m.value, label: short ? m.short : m.label }));
}

/** Whether the choice must be confirmed first. */
export const needsPhiConfirmation = (patientData: boolean, mode: SharingMode) => patientData && mode === 'org_only';

export function confirmPhiSharing(onConfirm: () => unknown): void {
  confirmAction({
    title: 'Share patient data inside your organization?',
    centered: true,
    children: (
      <Text size="sm">Members will be able to give colleagues access to projects that contain patient data. They should share only with people who need it for their work.</Text>
    ),
    labels: { confirm: 'Turn on sharing', cancel: 'Cancel' },
    cancelProps: { variant: 'outline' },
    onConfirm,
  });
}
