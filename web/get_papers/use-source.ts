// The candidate papers of the chosen source: what to load, in which order, and the rows made
// from it. A failed load shows one fixed message and is not retried until chosen again.
import { useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';

import { useSession } from '../shell/kit/session/SessionProvider';
import { isDesktop } from '../shell/kit/desktop/bridge';
import { loadCitationParser } from '../library';
import type { Item } from '../shell/kit/desktop/vault-commands';
import { vaultList } from '../shell/kit/desktop/vault';
import { libraryTest } from './data/identifiers';
import {
  citedRows,
  leftOutNote,
  libraryRows,
  lineRows,
  monitorEntries,
  monitorRows,
  pasteFormat,
  projectEntries,
  projectRows,
  type MonitorEntry,
  type MonitorPaper,
  type PaperRow,
  type PasteResult,
  type ProjectEntry,
  type ProjectResult,
  type SourceKind,
} from './data/rows';
import { localDay } from './data/run-settings';
import { listJobs, listMonitors, monitorPapers, projectResults } from './data/service';
import { KEYS, readText, writeText } from './data/storage';

export const LOAD_ERRORS = {
  library: 'Could not read your library.',
  projects: 'Could not load your projects.',
  results: "Could not load the project's papers.",
  monitors: 'Could not load your monitors.',
  papers: 'Could not load the papers.',
} as const;

export const PASTE_FAILED = 'That list could not be read.';

export interface SourceData {
  rows: PaperRow[];
  loaded: boolean;
  loadingText: string;
  error: string;
  emptyText: string;
  projects: ProjectEntry[];
  projectId: string;
  chooseProject: (id: string) => void;
  monitors: MonitorEntry[];
  monitorId: string;
  chooseMonitor: (id: string) => void;
  range: string;
  skipped: number;
  showSkipped: boolean;
  setShowSkipped: (on: boolean) => void;
  pasteText: string;
  setPasteText: (text: string) => void;
  pasteNote: string;
  /** Bumped by the review panel after filing to a monitor: its papers are read again. */
  reloadPapers: () => void;
}

type Load<T> = { value: T } | { failed: true } | null;

/**
 * Loads once per key. With `family`, a new key of the same family keeps showing the last value
 * until its own answer comes (the monitor's papers read again after a send).
 */
function useLoad<T>(key: string | null, load: () => Promise<T>, family?: string): Load<T> {
  const [state, setState] = useState<{ key: string; family?: string; result: Load<T>; kept: Load<T> } | null>(null);
  // The key names what to load; the loader is a fresh closure on every render.
  const latestLoad = useRef(load);
  latestLoad.current = load;
  useEffect(() => {
    if (key === null) return;
    let live = true;
    setState((previous) => ({
      key,
      family,
      result: null,
      kept: family !== undefined && previous?.family === family ? (previous.result ?? previous.kept) : null,
    }));
    latestLoad.current().then(
      (value) => live && setState({ key, family, result: { value }, kept: null }),
      () => live && setState({ key, family, result: { failed: true }, kept: null }),
    );
    return () => {
      live = false;
    };
  }, [key, family]);
  if (!state || key === null) return null;
  if (state.key !== key) return family !== undefined && state.family === family ? (state.result ?? state.kept) : null;
  return state.result ?? state.kept;
}

const valueOf = <T>(load: Load<T>): T | undefined => (load && 'value' in load ? load.value : undefined);
const failed = (load: Load<unknown>) => load !== null && 'failed' in load;

export function useSource(source: SourceKind | null, epoch: number): SourceData {
  const { getAccessToken } = useSession();
  const desktop = isDesktop();
  const [projectPick, setProjectPick] = useState(() => readText(KEYS.project) ?? '');
  const [monitorPick, setMonitorPick] = useState(() => readText(KEYS.monitor) ?? '');
  const [showSkipped, setShowSkipped] = useState(false);
  const [pasteText, setPasteText] = useState('');
  const [papersRound, setPapersRound] = useState(0);
  const deferredPaste = useDeferredValue(pasteText);

  const wantsLibrary = desktop && (source === 'library' || source === 'project');
  const library = useLoad<Item[]>(wantsLibrary ? `library:${epoch}` : null, async () => (await vaultList()).items);

  const jobs = useLoad<ProjectEntry[]>(source === 'project' ? `jobs:${epoch}` : null, async () => projectEntries(await listJobs(await getAccessToken())));
  const projects = useMemo(() => valueOf(jobs) ?? [], [jobs]);
  const projectId = projects.some((p) => p.id === projectPick) ? projectPick : (projects[0]?.id ?? '');
  const results = useLoad<ProjectResult[]>(source === 'project' && projectId ? `results:${epoch}:${projectId}` : null, async () =>
    projectResults(projectId, await getAccessToken()),
  );

  const monitorList = useLoad<MonitorEntry[]>(source === 'monitor' ? `monitors:${epoch}` : null, async () => monitorEntries(await listMonitors(await getAccessToken())));
  const monitors = useMemo(() => valueOf(monitorList) ?? [], [monitorList]);
  const monitorId = monitors.some((m) => m.id === monitorPick) ? monitorPick : (monitors[0]?.id ?? '');
  const papers = useLoad<MonitorPaper[]>(
    source === 'monitor' && monitorId ? `papers:${epoch}:${monitorId}:${papersRound}` : null,
    async () => monitorPapers(monitorId, await getAccessToken()),
    `papers:${epoch}:${monitorId}`,
  );

  const [cited, setCited] = useState<{ text: string; result: PasteResult } | null>(null);
  const format = pasteFormat(deferredPaste);
  useEffect(() => {
    if (source !== 'paste' || format === 'lines') return;
    let live = true;
    const text = deferredPaste;
    loadCitationParser()
      .then((parse) => {
        const parsed = parse(`paste.${format}`, text);
        return { rows: citedRows(parsed.references, localDay()), leftOut: 0, failed: false };
      })
      .catch(() => ({ rows: [], leftOut: 0, failed: true }))
      .then((result) => live && setCited({ text, result }));
    return () => {
      live = false;
    };
  }, [source, format, deferredPaste]);

  const paste: PasteResult | null = useMemo(() => {
    if (source !== 'paste') return null;
    if (format === 'lines') return lineRows(deferredPaste, localDay());
    return cited && cited.text === deferredPaste ? cited.result : null;
  }, [source, format, deferredPaste, cited]);

  const built = useMemo(() => {
    const none = { rows: [] as PaperRow[], loaded: false, error: '', loadingText: '', emptyText: '', range: '', skipped: 0 };
    switch (source) {
      case null:
        return none;
      case 'library': {
        if (failed(library)) return { ...none, error: LOAD_ERRORS.library };
        const items = valueOf(library);
        if (!items) return { ...none, loadingText: 'Loading your library…' };
        return { ...none, loaded: true, rows: libraryRows(items), emptyText: 'Every reference in your library already has a PDF.' };
      }
      case 'project': {
        if (failed(jobs)) return { ...none, error: LOAD_ERRORS.projects };
        if (!valueOf(jobs)) return { ...none, loadingText: 'Loading your projects…' };
        if (projects.length === 0) return { ...none, loaded: true, emptyText: 'No finished projects with included papers yet.' };
        if (failed(results)) return { ...none, error: LOAD_ERRORS.results };
        const found = valueOf(results);
        // An unreadable library only means nothing counts as already there.
        if (!found || (desktop && library === null)) return { ...none, loadingText: 'Loading included papers…' };
        const title = projects.find((p) => p.id === projectId)?.title ?? '';
        const rows = projectRows(found, title, libraryTest(valueOf(library) ?? []));
        return { ...none, loaded: true, rows, emptyText: 'This project has no included papers.' };
      }
      case 'monitor': {
        if (failed(monitorList)) return { ...none, error: LOAD_ERRORS.monitors };
        if (!valueOf(monitorList)) return { ...none, loadingText: 'Loading your monitors…' };
        if (monitors.length === 0) return { ...none, loaded: true, emptyText: 'No drug monitors yet.' };
        if (failed(papers)) return { ...none, error: LOAD_ERRORS.papers };
        const list = valueOf(papers);
        if (!list) return { ...none, loadingText: 'Loading papers…' };
        const grouped = monitorRows(list, monitorId, showSkipped);
        return { ...none, loaded: true, ...grouped, emptyText: 'Nothing to retrieve for this monitor.' };
      }
      case 'paste':
        return { ...none, loaded: paste !== null, rows: paste?.rows ?? [] };
    }
  }, [source, library, jobs, projects, projectId, results, monitorList, monitors, monitorId, papers, showSkipped, paste, desktop]);

  const pasteNote = paste?.failed ? PASTE_FAILED : paste && paste.leftOut > 0 ? leftOutNote(paste.leftOut) : '';

  return {
    ...built,
    projects,
    projectId,
    chooseProject: (id) => {
      writeText(KEYS.project, id);
      setProjectPick(id);
    },
    monitors,
    monitorId,
    chooseMonitor: (id) => {
      writeText(KEYS.monitor, id);
      setMonitorPick(id);
      setShowSkipped(false);
    },
    showSkipped,
    setShowSkipped,
    pasteText,
    setPasteText,
    pasteNote,
    reloadPapers: () => setPapersRound((n) => n + 1),
  };
}
