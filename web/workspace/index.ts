// The research workspace: what other rooms may use of it (its jobs, stages, task picker and wizard
// steps, results parts and the plug-in types their views fill); they import this file only.
export { PatientDataLine } from './new_task/TaskPicker';
export { ConfirmAndContinue } from './new_task/WizardSteps';
export { type PhiAnswer } from './new_task/picker-model';
export {
  type DashboardMonitor,
  type DashboardMonitors,
  type MonitorsViewProps,
  type ResultsViewProps,
  type StartDialogProps,
  type TaskViewProps,
  type WorkspacePlugins,
} from './plugins';
export { workspaceRoutes } from './routes';
export { type RowStatus } from './rows/row-model';
export { canComment, canShare, extractionBlockReason, pdfDownloadBlockReason, type Job, type MarkerStatus } from './projects/jobs';
export { useShowCredits } from './projects/useRefreshOnVisible';
export { DotChartGroups, DotChartSections } from './results/breakdown/DotChartGroups';
export { ReasonTooltip, ResultsHeader } from './results/chrome';
export {
  ResultsTopBar,
  RetractionBanner,
  RetractionList,
  ShareProjectDialog,
  SharedProjectPanel,
  markJobNotificationsRead,
  useJobNotificationsRead,
  type ChartGroup,
  type NoticeEntry,
} from './results';
export { doiUrl, identifierUrl } from './results/living/retraction-model';
export { getFullTextResults } from './results/results-calls';
export { RunLogSlot } from './results/slots';
export { StageNav } from './results/stages/StageNav';
export { mergeStageStatus, stageMarkerOf, type StageKey } from './results/stages/stage-model';
export { useProjectStages } from './results/stages/use-project-stages';
