// Views that rooms above the workspace plug into it: the set-ups of tasks the workspace does not
// run itself (data extraction, drug-safety checks) and the pages of their projects. The shell
// hands them over when it collects the routes, so the workspace never imports those rooms.
import { createContext, useContext, type ComponentType, type ReactNode } from 'react';

import type { PhiAnswer } from './new_task/picker-model';
import type { ResultsKind } from './url-state';
import type { RowStatus } from './rows/row-model';

/** What a plugged-in task set-up gets from the "New task" pane. */
export interface TaskViewProps {
  /** The pane is the one shown. */
  active: boolean;
  /** The patient-data answer given in the picker (null when the question was not asked). */
  phi: PhiAnswer;
  /** Whether the picker asked the patient-data question. */
  phiAsked: boolean;
  /** Back to the picker ("Choose a different task"). */
  onLeave: () => void;
  onBackToProjects: () => void;
  /** The task's project was created: show its page in place of the set-up. The task is then submitted, so New task starts afresh. */
  onOpenProject: (jobId: string, kind: ResultsKind) => void;
  /** Whether the user has begun a draft the page should warn about leaving. */
  onDraftChange: (started: boolean) => void;
}

/** What a plugged-in project page gets from the results pane. */
export interface ResultsViewProps {
  jobId: string;
  tabRow: ReactNode;
  onClose: () => void;
  onOpenStage: (stage: string, jobId: string) => void;
}

/** A dialog that starts another room's task from a finished project (data extraction). */
export interface StartDialogProps {
  opened: boolean;
  onClose: () => void;
  jobId: string;
  onStarted: (newJobId: string) => void;
}

/** What the plugged-in weekly monitors get from the Monitors pane. */
export interface MonitorsViewProps {
  /** The pane is the one shown. */
  active: boolean;
  /** The monitor named by the query: 'new' for the form of a new one, else a monitor's id. */
  monitor: string | null;
  /** The monitor whose form is open (only when `monitor` is absent). */
  edit: string | null;
  /** Writes `monitor` and `edit` into the query, replacing the history entry. */
  onViewChange: (view: { monitor: string | null; edit: string | null }) => void;
  /** Shows the drug-safety results of a run's job. */
  onOpenRun: (jobId: string) => void;
}

/** One weekly monitor as the projects dashboard lists it, worded by the room that owns monitors. */
export interface DashboardMonitor {
  id: string;
  name: string;
  /** The line under the name: what it watches, its next and last run. */
  meta: (now: number) => string;
  status: (now: number) => RowStatus;
}

/** The weekly monitors the projects dashboard lists beside the projects. */
export interface DashboardMonitors {
  list: (token: string) => Promise<DashboardMonitor[]>;
}

export type PluggedTask = 'extraction' | 'pv';
export type PluggedResults = 'extraction' | 'pv';

export interface WorkspacePlugins {
  taskViews: Partial<Record<PluggedTask, ComponentType<TaskViewProps>>>;
  resultsViews: Partial<Record<PluggedResults, ComponentType<ResultsViewProps>>>;
  /** The data-extraction set-up that "Extract data" of a finished full-text screening opens. */
  extractDialog?: ComponentType<StartDialogProps>;
  /** The weekly monitors' list, form and pages, shown under the Monitors pane's header. */
  monitorsView?: ComponentType<MonitorsViewProps>;
  /** The weekly monitors the projects dashboard lists. */
  dashboardMonitors?: DashboardMonitors;
}

export const NO_PLUGINS: WorkspacePlugins = Object.freeze({ taskViews: {}, resultsViews: {} });

const PluginsContext = createContext<WorkspacePlugins>(NO_PLUGINS);

export function WorkspacePluginsProvider({ plugins, children }: { plugins: WorkspacePlugins; children: ReactNode }) {
  return <PluginsContext.Provider value={plugins}>{children}</PluginsContext.Provider>;
}

export function useWorkspacePlugins(): WorkspacePlugins {
  return useContext(PluginsContext);
}
