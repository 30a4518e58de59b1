// The set-up wizard as the workspace's "Check papers" task.
import type { ResultsViewProps, TaskViewProps } from '../../workspace';
import { PvCheckPage } from './PvCheckPage';
import { PvSetupWizard } from './PvSetupWizard';

export default function PvTaskView({ phi, phiAsked, onLeave, onOpenProject, onDraftChange }: TaskViewProps) {
  return <PvSetupWizard phi={phiAsked ? phi : null} onBack={onLeave} onChangePhi={onLeave} onStarted={(jobId) => onOpenProject(jobId, 'pv')} onDraftChange={onDraftChange} />;
}

export function PvResultsView({ jobId, tabRow, onClose }: ResultsViewProps) {
  return <PvCheckPage key={jobId} jobId={jobId} tabRow={tabRow} onClose={onClose} />;
}
