// The "Data extraction" task as the New task pane shows it: the upload panel under the pane's
// way back, opening the new project's page once the job exists.
import { Button } from '@mantine/core';

import { WorkspaceHelp } from '../../shell/kit/components/WorkspaceHelp/WorkspaceHelp';
import type { TaskViewProps } from '../../workspace';
import { ExtractionUploadPanel } from './ExtractionUploadPanel';

export default function ExtractionTaskView({ phi, phiAsked, onLeave, onOpenProject, onDraftChange }: TaskViewProps) {
  return (
    <div className="screening-wizard">
      <div className="screening-wizard__top">
        <Button variant="subtle" leftSection={<span aria-hidden>←</span>} onClick={onLeave}>
          Choose a different task
        </Button>
        <WorkspaceHelp topic="data-extraction" />
      </div>
      <ExtractionUploadPanel
        containsPhi={phiAsked && phi !== null ? phi === 'yes' : undefined}
        onChangePhi={onLeave}
        onStartFullText={onLeave}
        onDraftChange={onDraftChange}
        onStarted={(jobId) => {
          onDraftChange(false);
          onOpenProject(jobId, 'extraction');
        }}
      />
    </div>
  );
}
