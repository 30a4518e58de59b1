// The rules of a monitor's papers to retrieve that need no screen: the service's list read
// defensively, decision groups and tabs, what a choice does on screen, week groups, citations.
import { windowLabel, type PaperRecord } from '../monitor-wording';
import { paperLinks, type PaperLink } from '../papers/paper-links';

export type Decision = 'get' | 'skip';
export type GroupKey = 'get' | 'review' | 'skipped';

export interface RetrievalItem {
  item_id: string;
  title: string;
  doi: string;
  pmid: string;
  authors: string[];
  journal: string;
  year: string;
  abstract?: string;
  links: { pubmed?: unknown; doi?: unknown; pmc?: unknown };
  decision: Decision | '';
  decided_by: 'reviewer' | 'system' | '';
  likely: string;
  window_start: string;
  window_end: string;
}

export interface RetrievalList {
  items: RetrievalItem[];
  untriaged: number;
  hiddenOlder: number;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

export function parseItem(raw: unknown): RetrievalItem | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const r = raw as Record<string, unknown>;
  const id = str(r.item_id);
  if (id === '') return null;
  const decision = r.decision === 'get' || r.decision === 'skip' ? r.decision : '';
  const decidedBy = r.decided_by === 'reviewer' || r.decided_by === 'system' ? r.decided_by : '';
  const triage = typeof r.triage === 'object' && r.triage !== null ? (r.triage as Record<string, unknown>) : {};
  const links = typeof r.links === 'object' && r.links !== null ? (r.links as RetrievalItem['links']) : {};
  const item: RetrievalItem = {
    item_id: id,
    title: str(r.title),
    doi: str(r.doi),
    pmid: str(r.pmid),
    authors: Array.isArray(r.authors) ? r.authors.map(str).filter((a) => a.trim() !== '') : [],
    journal: str(r.journal),
    year: str(r.year),
    links,
    decision,
    decided_by: decidedBy,
    likely: str(triage.likely),
    window_start: str(r.window_start),
    window_end: str(r.window_end),
  };
  if (typeof r.abstract === 'string') item.abstract = r.abstract;
  return item;
}

export function parseRetrievalList(answer: unknown): RetrievalList {
  const a = typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  const items = Array.isArray(a.items) ? a.items.map(parseItem).filter((i): i is RetrievalItem => i !== null) : [];
  return { items, untriaged: count(a.untriaged), hiddenOlder: count(a.hidden_older) };
}

export function decisionGroup(item: Pick<RetrievalItem, 'decision'>): GroupKey {
  return item.decision === 'get' ? 'get' : item.decision === 'skip' ? 'skipped' : 'review';
}

export const GROUP_LABELS: Record<GroupKey, string> = { review: 'Needs your review', get: 'To get', skipped: 'Skipped' };
const TAB_ORDER: readonly GroupKey[] = ['review', 'get', 'skipped'];

export type GroupCounts = Record<GroupKey, number>;

export function groupCounts(items: readonly RetrievalItem[]): GroupCounts {
  const counts: GroupCounts = { get: 0, review: 0, skipped: 0 };
  for (const item of items) counts[decisionGroup(item)] += 1;
  return counts;
}

/** "get" always, the others only when they hold something. */
export function offeredTabs(counts: GroupCounts): GroupKey[] {
  return TAB_ORDER.filter((k) => k === 'get' || counts[k] > 0);
}

export function currentTab(chosen: GroupKey | null, counts: GroupCounts): GroupKey {
  if (chosen !== null && offeredTabs(counts).includes(chosen)) return chosen;
  if (counts.get > 0) return 'get';
  if (counts.review > 0) return 'review';
  if (counts.skipped > 0) return 'skipped';
  return 'get';
}

export function whyText(item: Pick<RetrievalItem, 'decided_by' | 'decision' | 'likely'>): string {
  if (item.decided_by === 'reviewer') return 'Your choice';
  if (item.decided_by === 'system' && item.decision !== '') return `We chose: ${item.decision}`;
  if (item.likely === 'unlikely') return 'We suggest: skip';
  return 'Could not judge';
}

/** What the screen shows at once for a choice; null gives back the service's suggestion. */
export function applyDecision(item: RetrievalItem, decision: Decision | null): RetrievalItem {
  if (decision !== null) return { ...item, decision, decided_by: 'reviewer' };
  return item.likely === 'likely' ? { ...item, decision: 'get', decided_by: 'system' } : { ...item, decision: '', decided_by: '' };
}

/** A row button: pressing the reviewer's own choice again takes it back. */
export function toggledDecision(item: Pick<RetrievalItem, 'decision' | 'decided_by'>, pressed: Decision): Decision | null {
  return item.decided_by === 'reviewer' && item.decision === pressed ? null : pressed;
}

export const DECISION_SLICE = 500;

export function slices<T>(values: readonly T[], size = DECISION_SLICE): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < values.length; i += size) out.push(values.slice(i, i + size));
  return out;
}

export function itemTitle(item: Pick<RetrievalItem, 'title' | 'doi'>): string {
  return item.title.trim() || item.doi || 'Untitled paper';
}

export function metaLine(item: Pick<RetrievalItem, 'journal' | 'year'>): string {
  return [item.journal, item.year].filter((p) => p.trim() !== '').join(' · ');
}

export function isSuggestedSkip(item: RetrievalItem): boolean {
  return item.decision === '' && item.likely === 'unlikely';
}

export interface WeekGroup {
  key: string;
  label: string;
  end: string;
  items: RetrievalItem[];
}

/** Week windows, newest end first, "Earlier" last; inside, newest year first, stable. */
export function weekGroups(items: readonly RetrievalItem[], now: number = Date.now()): WeekGroup[] {
  const groups = new Map<string, WeekGroup>();
  for (const item of items) {
    const windowed = item.window_start !== '' && item.window_end !== '';
    const key = windowed ? `${item.window_start}|${item.window_end}` : 'earlier';
    let group = groups.get(key);
    if (!group) {
      group = { key, label: windowed ? windowLabel(item, now) : 'Earlier', end: windowed ? item.window_end : '', items: [] };
      groups.set(key, group);
    }
    group.items.push(item);
  }
  const year = (i: RetrievalItem) => Number.parseInt(i.year, 10) || 0;
  const ordered = [...groups.values()].sort((a, b) => (a.end === b.end ? 0 : a.end === '' ? 1 : b.end === '' ? -1 : a.end < b.end ? 1 : -1));
  for (const g of ordered)
    g.items = g.items
      .map((item, i) => ({ item, i }))
      .sort((a, b) => year(b.item) - year(a.item) || a.i - b.i)
      .map((e) => e.item);
  return ordered;
}

export function citationText(item: RetrievalItem): string {
  const parts = [
    item.authors.join(', '),
    item.title.trim(),
    [item.journal, item.year].filter((p) => p.trim() !== '').join(' '),
    item.doi ? `doi:${item.doi}` : '',
    item.pmid ? `PMID ${item.pmid}` : '',
  ];
  return parts.filter((p) => p !== '').join('. ');
}

const LINK_ORDER: readonly PaperLink['label'][] = ['PubMed', 'DOI', 'PMC'];

/** The item's outside links that are real web addresses, in the order the rows show them. */
export function itemLinks(item: Pick<RetrievalItem, 'links'>): PaperLink[] {
  const links = paperLinks({ links: item.links as PaperRecord['links'] });
  return LINK_ORDER.flatMap((label) => links.filter((l) => l.label === label));
}

export const papersNeed = (n: number) => (n === 1 ? 'paper needs' : 'papers need');
export const plural = (n: number, one: string, many = `${one}s`) => (n === 1 ? one : many);

/** The page's refresh key for the card: every run's id, status and outcomes. */
export function retrievalRefreshKey(runs: ReadonlyArray<{ id?: unknown; status?: unknown; outcomes?: unknown }> | null | undefined): string {
  return JSON.stringify((runs ?? []).map((r) => [r.id ?? null, r.status ?? null, r.outcomes ?? null]));
}
