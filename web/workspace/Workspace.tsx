// The signed-in research workspace: one pane per tab, the URL query deciding what is shown.
// Panes other than the results pane stay mounted, so their state survives a visit elsewhere.
import { Button, Group, Modal, Text, VisuallyHidden } from '@mantine/core';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useSearchParams } from 'react-router';

import { usePageMeta } from '../shell/kit/events/usePageMeta';
import { useSession } from '../shell/kit/session/SessionProvider';
import { prefersReducedMotion } from '../shell/kit/theme/motion';
import { ProjectsDashboard } from './dashboard/ProjectsDashboard';
import { DiscoveryView } from './discovery/DiscoveryView';
import { SearchAssist } from './discovery/SearchAssist';
import { NewTaskPane, ResultsPane } from './panes/LaterPanes';
import { useWorkspacePlugins } from './plugins';
import { PaneHeader, TabRow } from './WorkspaceTabs';
import {
  exportCloseChanges,
  nextTransition,
  paneClass,
  readQuery,
  resultsChanges,
  stageKind,
  tabChanges,
  TAB_ORDER,
  vaultLaunch,
  withQuery,
  type ResultsKind,
  type TabKey,
  type Transition,
} from './url-state';
import { dropDraft, keptLaunch } from './new_task/draft-store';
import type { ScreeningLaunch } from './new_task/launch';
import './workspace.css';

export const SWIPE_MS = 420;

interface PaneState {
  shown: TabKey;
  transition: Transition | null;
}

/** Which pane is shown and the swipe between panes, following the current tab. */
function usePaneTransition(tab: TabKey): PaneState {
  const [state, setState] = useState<PaneState>({ shown: tab, transition: null });
  const latest = useRef(state);
  latest.current = state;
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    if (prefersReducedMotion()) {
      clearTimeout(timer.current);
      if (latest.current.shown !== tab || latest.current.transition) setState({ shown: tab, transition: null });
      return;
    }
    const next = nextTransition(latest.current.shown, latest.current.transition, tab);
    if (!next) return;
    setState({ shown: latest.current.shown, transition: next });
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setState({ shown: next.to, transition: null }), SWIPE_MS);
  }, [tab]);

  useEffect(() => () => clearTimeout(timer.current), []);
  return state;
}

export function Workspace() {
  usePageMeta('Workspace | Folvendrix');
  const [params, setParams] = useSearchParams();
  const query = readQuery(params);
  const { tab, job, kind } = query;

  const session = useSession();
  const owner = session.user?.sub ?? '';
  // A rerun or follow-on lives in the page alone; one left by the browser's Back comes back with its set-up.
  const [launch, setLaunch] = useState<ScreeningLaunch | null>(() => vaultLaunch(params) ?? (tab === 'screening' ? keptLaunch(owner) : null));
  const [newTaskGeneration, setNewTaskGeneration] = useState(0);
  const [submitted, setSubmitted] = useState(false);
  const [draftStarted, setDraftStarted] = useState(false);
  const [confirmNew, setConfirmNew] = useState(false);
  const pane = usePaneTransition(tab);
  const { monitorsView: MonitorsView } = useWorkspacePlugins();

  const write = useCallback((changes: Record<string, string | null>) => setParams((current) => withQuery(current, changes), { replace: true }), [setParams]);

  // Renews the new-task flow from scratch, with whatever launch is set after it.
  const renewNewTask = useCallback(() => {
    dropDraft(owner);
    setSubmitted(false);
    setLaunch(null);
    setNewTaskGeneration((n) => n + 1);
  }, [owner]);

  // A submitted task is finished for New task: once its pane is left, by any way (a tab, the side
  // navigation, the task opening its project), the next visit starts at the chooser, so the old
  // set-up with its start button can never be shown, or sent, again.
  useEffect(() => {
    if (submitted && tab !== 'screening') renewNewTask();
  }, [submitted, tab, renewNewTask]);

  const goToTab = useCallback((next: TabKey) => write(tabChanges(next)), [write]);

  const openResults = useCallback((jobId: string, resultsKind: ResultsKind) => write(resultsChanges(jobId, resultsKind)), [write]);
  const openStage = useCallback((stage: string, jobId: string) => openResults(jobId, stageKind(stage)), [openResults]);

  const launchScreening = useCallback(
    (next: ScreeningLaunch) => {
      renewNewTask();
      setLaunch(next);
      goToTab('screening');
    },
    [renewNewTask, goToTab],
  );

  const startNewTask = () => {
    // On its own confirmation a submitted task holds nothing left to lose.
    if (submitted) {
      renewNewTask();
      goToTab('screening');
      return;
    }
    if (tab !== 'screening' && draftStarted) {
      setConfirmNew(true);
      return;
    }
    if (tab !== 'screening' && launch) {
      dropDraft(owner);
      setLaunch(null);
      setNewTaskGeneration((n) => n + 1);
    }
    goToTab('screening');
  };

  const startAfresh = () => {
    setConfirmNew(false);
    renewNewTask();
    goToTab('screening');
  };

  const tabRow = <TabRow current={tab} job={job} kind={kind} onSelect={goToTab} onNewTask={startNewTask} />;
  const onOpenMonitor = (monitorId: string) => write({ tab: 'monitors', monitor: monitorId, edit: null });

  const panes: Record<TabKey, ReactNode> = {
    dashboard: (
      <ProjectsDashboard
        active={tab === 'dashboard'}
        tabRow={tabRow}
        onNewScreening={startNewTask}
        onOpenResults={openResults}
        onStartFullText={(jobId) => launchScreening({ kind: 'full_text_follow_on', sourceJobId: jobId })}
        onRerun={(jobId) => launchScreening({ kind: 'rerun', jobId })}
        onOpenMonitor={onOpenMonitor}
      />
    ),
    discovery: (
      <PaneHeader title="Discovery" helpTopic="discovery" tabRow={tabRow}>
        <DiscoveryView
          view={query.view === 'exports' ? 'exports' : 'find'}
          onViewChange={(next) => write({ view: next === 'exports' ? 'exports' : null })}
          onOpenExport={(jobId) => openResults(jobId, 'export')}
        />
      </PaneHeader>
    ),
    screening: (
      <NewTaskPane
        key={newTaskGeneration}
        tabRow={tabRow}
        launch={launch}
        active={tab === 'screening'}
        onBackToProjects={() => goToTab('dashboard')}
        onSubmitted={() => setSubmitted(true)}
        onDraftChange={setDraftStarted}
        onOpenMonitor={() => onOpenMonitor('new')}
        onOpenProject={openResults}
      />
    ),
    'search-assist': (
      <PaneHeader title="Search Assist" helpTopic="search-assist" tabRow={tabRow}>
        <SearchAssist />
      </PaneHeader>
    ),
    monitors: (
      <PaneHeader title="Monitors" tabRow={tabRow}>
        {MonitorsView ? (
          <MonitorsView
            active={tab === 'monitors'}
            monitor={query.monitor}
            edit={query.edit}
            onViewChange={(view) => write({ monitor: view.monitor, edit: view.edit })}
            onOpenRun={(jobId) => openResults(jobId, 'pv')}
          />
        ) : null}
      </PaneHeader>
    ),
    results: job ? (
      <ResultsPane
        key={job}
        tabRow={tabRow}
        jobId={job}
        kind={kind}
        onClose={() => (kind === 'export' ? write(exportCloseChanges) : goToTab('dashboard'))}
        onOpenStage={openStage}
        onReopen={(next) => openResults(job, next)}
        onStartFullText={(jobId) => launchScreening({ kind: 'full_text_follow_on', sourceJobId: jobId })}
        onRerun={(jobId) => launchScreening({ kind: 'rerun', jobId })}
      />
    ) : null,
  };

  return (
    <div className="app-content workspace-column" data-page="Workspace">
      <VisuallyHidden component="h1">Workspace</VisuallyHidden>
      <div className="workspace-stage">
        {TAB_ORDER.map((key) =>
          key === 'results' && !job ? null : (
            <div key={key} className={paneClass(key, pane.shown, pane.transition)} data-pane={key}>
              {panes[key]}
            </div>
          ),
        )}
      </div>
      <Modal opened={confirmNew} onClose={() => setConfirmNew(false)} title="Start a new screening?" centered>
        <Text size="sm">Would you like to remove the info from the screening you started?</Text>
        <Group justify="flex-end" mt="lg">
          <Button
            variant="outline"
            onClick={() => {
              setConfirmNew(false);
              goToTab('screening');
            }}
          >
            Keep it
          </Button>
          <Button color="orange" onClick={startAfresh}>
            Start new
          </Button>
        </Group>
      </Modal>
    </div>
  );
}

export default Workspace;
