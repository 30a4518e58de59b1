import type { MonitorRecord } from '../../../workspace/monitors/monitor-wording';

export interface PapersToRetrieveProps {
  monitorId: string;
  /** The monitor as the page has it; the card reads only its id and title. */
  monitor?: MonitorRecord | null;
  /** Changes whenever a run's id, status or outcomes change; see `retrievalRefreshKey`. */
  refreshKey: string;
  /** The card is judging new papers (the page shows "Checking new papers (abstracts)"). */
  onChecking?: (checking: boolean) => void;
  /** Decisions or added files changed the monitor; the page reloads. */
  onChanged?: () => void;
}

interface RunLike {
  id?: unknown;
  status?: unknown;
  outcomes?: unknown;
}

/** The page's refresh key for the card: every run's id, status and outcomes. */
export function retrievalRefreshKey(runs: readonly RunLike[] | null | undefined): string {
  return JSON.stringify((runs ?? []).map((r) => [r.id ?? null, r.status ?? null, r.outcomes ?? null]));
}

export function PapersToRetrieve(_props: PapersToRetrieveProps) {
  return null;
}
