export { ShareProjectPanel, EMAIL_PLACEHOLDER } from './ShareProjectPanel';
export type { ShareProjectPanelProps } from './ShareProjectPanel';
export { ShareProjectDialog } from './ShareProjectDialog';
export type { ShareProjectDialogProps } from './ShareProjectDialog';
export { SharedProjectPanel } from './SharedProjectPanel';
export type { SharedProjectPanelProps } from './SharedProjectPanel';
export { confirmPatientData } from './confirm-patient-data';
export type { ShareRecord, ShareEntry, ShareRole } from './sharing-model';
