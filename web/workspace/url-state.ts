// The Workspace page's URL query: which pane shows, which project or monitor is open. Ids taken
// from the query are used only when they have the service's id form; anything else counts as
// absent, so a crafted link can never steer a request to another path.

export const TAB_ORDER = ['dashboard', 'discovery', 'screening', 'search-assist', 'monitors', 'results'] as const;
export type TabKey = (typeof TAB_ORDER)[number];

export type ResultsKind = 'export' | 'full-text' | 'extraction' | 'pv' | null;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const VAULT_ID = /^[0-9a-fA-F-]{36}$/;

export const isUuid = (value: string | null | undefined): value is string => typeof value === 'string' && UUID.test(value);

export interface WorkspaceQuery {
  tab: TabKey;
  job: string | null;
  kind: ResultsKind;
  view: 'exports' | null;
  monitor: string | null;
  edit: string | null;
}

const PLAIN_TABS = new Set<string>(['screening', 'discovery', 'search-assist', 'monitors']);
const KINDS = new Set<string>(['export', 'full-text', 'extraction', 'pv']);

export function readQuery(params: URLSearchParams): WorkspaceQuery {
  const job = isUuid(params.get('job')) ? params.get('job') : null;
  const raw = params.get('tab') ?? '';
  const tab: TabKey = PLAIN_TABS.has(raw) ? (raw as TabKey) : raw === 'results' && job ? 'results' : 'dashboard';
  const kind = params.get('kind') ?? '';
  const monitor = params.get('monitor');
  return {
    tab,
    job,
    kind: KINDS.has(kind) ? (kind as ResultsKind) : null,
    view: params.get('view') === 'exports' ? 'exports' : null,
    monitor: monitor === 'new' || isUuid(monitor) ? monitor : null,
    edit: isUuid(params.get('edit')) ? params.get('edit') : null,
  };
}

export interface VaultLaunch {
  kind: 'vault';
  itemIds: string[];
  content: 'abstract' | 'pdf';
}

/** The library items a link asks to start a task with; null when none is well formed. */
export function vaultLaunch(params: URLSearchParams): VaultLaunch | null {
  const ids = (params.get('vault') ?? '').split(',').filter((part) => VAULT_ID.test(part));
  if (ids.length === 0) return null;
  return { kind: 'vault', itemIds: ids, content: params.get('content') === 'abstract' ? 'abstract' : 'pdf' };
}

/** A copy of `params` with each named value set (a string) or removed (null); others kept. */
export function withQuery(params: URLSearchParams, changes: Record<string, string | null>): URLSearchParams {
  const next = new URLSearchParams(params);
  for (const [name, value] of Object.entries(changes)) {
    if (value === null) next.delete(name);
    else next.set(name, value);
  }
  return next;
}

export function tabChanges(next: TabKey): Record<string, string | null> {
  return {
    ...(next === 'screening' ? {} : { vault: null }),
    tab: next === 'dashboard' ? null : next,
  };
}

export function resultsChanges(jobId: string, kind: ResultsKind): Record<string, string | null> {
  return { tab: 'results', job: jobId, kind };
}

export function stageKind(stage: string): ResultsKind {
  if (stage === 'full_text') return 'full-text';
  if (stage === 'extraction') return 'extraction';
  return null;
}

export const exportCloseChanges: Record<string, string | null> = { tab: 'discovery', view: 'exports', job: null, kind: null };

export function resultsTabLabel(kind: ResultsKind): string {
  if (kind === 'export') return 'Export';
  if (kind === 'extraction') return 'Extraction';
  if (kind === 'pv') return 'Safety check';
  return 'Results';
}

export type Direction = 'forward' | 'back';

export interface Transition {
  from: TabKey;
  to: TabKey;
  dir: Direction;
}

/** The next transition when the current tab becomes `tab`; null when nothing moves. */
export function nextTransition(shown: TabKey, running: Transition | null, tab: TabKey): Transition | null {
  const from = running ? running.to : shown;
  if (from === tab) return null;
  const dir: Direction = TAB_ORDER.indexOf(tab) >= TAB_ORDER.indexOf(from) ? 'forward' : 'back';
  return { from, to: tab, dir };
}

export function paneClass(pane: TabKey, shown: TabKey, transition: Transition | null): string {
  if (!transition) return pane === shown ? 'workspace-pane' : 'workspace-pane workspace-pane--idle';
  if (pane === transition.from) return `workspace-pane workspace-pane--${transition.dir === 'forward' ? 'exit' : 'return-exit'}`;
  if (pane === transition.to) return `workspace-pane workspace-pane--${transition.dir === 'forward' ? 'enter' : 'return-enter'}`;
  return 'workspace-pane workspace-pane--idle';
}
