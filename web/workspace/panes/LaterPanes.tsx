// Panes whose views arrive later: each shows its header and the tab row until then. Their props
// are what the page already gives them, so the views plug in without changing the page.
import type { ReactNode } from 'react';

import type { ScreeningLaunch } from '../new_task/launch';
import { ExportDetail } from '../discovery/ExportDetail';
import { PaneHeader } from '../WorkspaceTabs';
import { useWorkspacePlugins } from '../plugins';
import { resultsTabLabel, type ResultsKind } from '../url-state';
import { ScreeningWizard } from '../new_task/ScreeningWizard';
import { FullTextResultsView } from '../results/full_text/FullTextResultsView';
import { ScreeningResultsView } from '../results/screening/ScreeningResultsView';
import { ResultsTopBar } from '../results/chrome';

export interface NewTaskPaneProps {
  tabRow: ReactNode;
  launch: ScreeningLaunch | null;
  active: boolean;
  onBackToProjects: () => void;
  onSubmitted: () => void;
  onDraftChange: (started: boolean) => void;
  onOpenMonitor?: () => void;
  onOpenProject?: (jobId: string, kind: ResultsKind) => void;
}

export function NewTaskPane({ tabRow, launch, active, onBackToProjects, onSubmitted, onDraftChange, onOpenMonitor, onOpenProject }: NewTaskPaneProps) {
  return (
    <PaneHeader title="New task" tabRow={tabRow}>
      <div
        data-launch={launch?.kind ?? ''}
        data-launch-items={launch?.kind === 'vault' ? launch.itemIds.join(',') : ''}
        data-launch-content={launch?.kind === 'vault' ? launch.content : ''}
      />
      <ScreeningWizard
        launch={launch}
        active={active}
        onBackToProjects={onBackToProjects}
        onSubmitted={onSubmitted}
        onDraftChange={onDraftChange}
        onOpenMonitor={onOpenMonitor ?? (() => undefined)}
        onOpenProject={onOpenProject ?? (() => undefined)}
      />
    </PaneHeader>
  );
}

export interface ResultsPaneProps {
  tabRow: ReactNode;
  jobId: string;
  kind: ResultsKind;
  onClose: () => void;
  onOpenStage: (stage: string, jobId: string) => void;
  /** Opens the same job as another kind of project (the link named the wrong one). */
  onReopen?: (kind: ResultsKind) => void;
  onStartFullText?: (jobId: string) => void;
  onRerun?: (jobId: string) => void;
}

export function ResultsPane({ tabRow, jobId, kind, onClose, onOpenStage, onReopen, onStartFullText, onRerun }: ResultsPaneProps) {
  const plugins = useWorkspacePlugins();
  const Plugged = kind === 'pv' || kind === 'extraction' ? plugins.resultsViews[kind] : undefined;
  if (Plugged) {
    return (
      <div data-results-job={jobId} data-results-kind={kind ?? ''}>
        <Plugged jobId={jobId} tabRow={tabRow} onClose={onClose} onOpenStage={onOpenStage} />
      </div>
    );
  }
  if (kind === 'full-text') {
    return (
      <div data-results-job={jobId} data-results-kind={kind}>
        {tabRow}
        <FullTextResultsView jobId={jobId} onClose={onClose} onOpenStage={onOpenStage} onRerun={onRerun} onOpenExtraction={(id) => onOpenStage('extraction', id)} />
      </div>
    );
  }
  if (kind === null) {
    return (
      <div data-results-job={jobId} data-results-kind="">
        {tabRow}
        <ScreeningResultsView jobId={jobId} onClose={onClose} onOpenStage={onOpenStage} onWrongKind={onReopen} onStartFullText={onStartFullText} onRerun={onRerun} />
      </div>
    );
  }
  return (
    <div data-results-job={jobId} data-results-kind={kind ?? ''}>
      <PaneHeader title={resultsTabLabel(kind)} tabRow={tabRow}>
        {kind === 'export' ? <ExportDetail jobId={jobId} onClose={onClose} /> : null}
        {kind === 'pv' ? (
          <div className="results-page">
            <ResultsTopBar onClose={onClose} />
            <p>Results not found.</p>
          </div>
        ) : null}
      </PaneHeader>
    </div>
  );
}
