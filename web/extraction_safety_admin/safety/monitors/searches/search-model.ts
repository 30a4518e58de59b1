// A drug monitor's searches as the form edits them: loading them from a monitor, their limits and
// problems, the sources each one reaches, what is sent on save and for a test search, and how an
// answer of the search help is taken in. Pure functions.
import { ApiError, errorMessage } from '../../../../shell/kit/api/client';
import { sourceLabel } from '../../monitor-wording';
import { isNumber, type Monitor, type PreviewAnswer, type QuickSearchAnswer } from '../monitor-records';

export const MAX_SEARCHES = 10;
export const TERMS_LIMIT = 2_000;
/** The literature sources the search help writes for. */
export const QUICK_SOURCES: readonly string[] = Object.freeze(['pubmed', 'europepmc', 'preprints', 'crossref', 'openalex']);

export const TEST_FAILED = 'We could not test that search.';
export const QUICK_FAILED = 'We could not write that search.';
export const TOO_MANY = 'Too many requests. Try again in a minute.';

export interface SearchEntry {
  /** Local identity, unique while the page is open. */
  key: string;
  /** The service's id of a saved search. */
  id?: string;
  terms: string;
  /** null: every chosen literature source of the monitor. */
  sources: string[] | null;
  custom: boolean;
  perSource: Record<string, string>;
}

export interface SearchRequest {
  id?: string;
  terms: string;
  sources: string[];
  per_source?: Record<string, string>;
}

/** Keys "d1", "d2" ... for the entries one form makes. */
export function keyMaker(): () => string {
  let n = 0;
  return () => `d${(n += 1)}`;
}

export const emptyEntry = (key: string): SearchEntry => ({ key, terms: '', sources: null, custom: false, perSource: {} });

const sameSet = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x) => b.includes(x));

/** The entries a form starts with: one empty one for a new monitor, else the monitor's searches. */
export function loadSearches(monitor: Monitor | null | undefined, literature: readonly string[], nextKey: () => string): SearchEntry[] {
  if (!monitor) return [emptyEntry(nextKey())];
  const own = (monitor.sources ?? []).filter((s) => literature.includes(s));
  const saved = monitor.searches ?? [];
  if (saved.length === 0) return [{ ...emptyEntry(nextKey()), terms: monitor.query ?? '', sources: own }];
  return saved.map((search) => {
    const perSource: Record<string, string> = {};
    for (const [source, text] of Object.entries(search.per_source ?? {})) if (typeof text === 'string' && text !== '') perSource[source] = text;
    const list = search.sources ?? null;
    return {
      key: nextKey(),
      ...(search.id ? { id: search.id } : {}),
      terms: search.terms ?? '',
      sources: list === null || sameSet(list, own) ? null : [...list],
      custom: Object.keys(perSource).length > 0,
      perSource,
    };
  });
}

/** The sources a search reaches: the form's chosen literature sources it lists, in the form's order. */
export function effectiveSources(entry: Pick<SearchEntry, 'sources'>, chosen: readonly string[]): string[] {
  return entry.sources === null ? [...chosen] : chosen.filter((s) => entry.sources?.includes(s));
}

/** A search's chips changed: following the monitor when every chosen source is selected. */
export function withSources(entry: SearchEntry, selected: readonly string[], chosen: readonly string[]): SearchEntry {
  const ordered = chosen.filter((s) => selected.includes(s));
  return { ...entry, sources: sameSet(ordered, chosen) ? null : ordered };
}

const limitText = TERMS_LIMIT.toLocaleString();

export function searchProblem(entry: SearchEntry, chosen: readonly string[]): string | null {
  if (entry.terms.length > TERMS_LIMIT) return `Keep this under ${limitText} characters.`;
  if (entry.terms.trim() === '') return null;
  const reached = effectiveSources(entry, chosen);
  if (reached.length === 0) return 'Pick at least one source.';
  if (entry.custom && reached.some((s) => (entry.perSource[s] ?? '').length > TERMS_LIMIT)) return `Keep each wording under ${limitText} characters.`;
  return null;
}

export const hasProblem = (entries: readonly SearchEntry[], chosen: readonly string[]) => entries.some((e) => searchProblem(e, chosen) !== null);

/** What a custom search shows for a source: its own wording, else the terms. */
export const wordingOf = (entry: SearchEntry, source: string) => entry.perSource[source] ?? entry.terms;

/** The `searches` of a save request: blank searches left out, sources always listed. */
export function requestForm(entries: readonly SearchEntry[], chosen: readonly string[]): SearchRequest[] {
  const out: SearchRequest[] = [];
  for (const entry of entries) {
    const terms = entry.terms.trim();
    if (terms === '') continue;
    const sources = effectiveSources(entry, chosen);
    const perSource: Record<string, string> = {};
    if (entry.custom) {
      for (const source of sources) {
        const wording = wordingOf(entry, source).trim();
        if (wording !== '' && wording !== terms) perSource[source] = wording;
      }
    }
    out.push({ ...(entry.id ? { id: entry.id } : {}), terms, sources, ...(Object.keys(perSource).length > 0 ? { per_source: perSource } : {}) });
  }
  return out;
}

/** The test search's form: entries without an id are named by position (s1, s2 ...). */
export const testForm = (form: readonly SearchRequest[]): Array<SearchRequest & { id: string }> => form.map((s, i) => ({ ...s, id: s.id ?? `s${i + 1}` }));

export function testBody(drug: string, chosen: readonly string[], form: readonly SearchRequest[]) {
  const searches = testForm(form);
  return { drug: drug.trim(), query: '', sources: [...chosen], ...(searches.length > 0 ? { searches } : {}) };
}

export function canTest(drug: string, entries: readonly SearchEntry[], chosen: readonly string[]): boolean {
  const input = drug.trim() !== '' || entries.some((e) => e.terms.trim() !== '');
  return input && !hasProblem(entries, chosen) && chosen.length > 0;
}

const countText = (value: unknown) => (isNumber(value) ? value.toLocaleString() : 'did not answer');
const pairs = (counts: Record<string, unknown>) =>
  Object.entries(counts)
    .map(([source, n]) => `${sourceLabel(source)} ${countText(n)}`)
    .join(' · ');

/** The lines of a test result, and the dimmed total under them. */
export function previewLines(answer: PreviewAnswer, sent: ReadonlyArray<{ id: string }>): { lines: string[]; total: string | null } {
  const bySearch = Object.entries(answer.by_search ?? {});
  let lines: string[];
  if (bySearch.length > 0) {
    lines = bySearch.map(([id, counts], at) => {
      const line = pairs(counts ?? {});
      if (bySearch.length === 1) return line;
      const index = sent.findIndex((s) => s.id === id);
      return `Search ${(index >= 0 ? index : at) + 1}: ${line}`;
    });
  } else {
    lines = [pairs(answer.counts ?? {})];
  }
  return { lines, total: isNumber(answer.total) ? `${answer.total.toLocaleString()} papers after removing duplicates` : null };
}

// ---- Search help ----

export const quickSources = (entry: SearchEntry, chosen: readonly string[]) => effectiveSources(entry, chosen).filter((s) => QUICK_SOURCES.includes(s));

export function canAskQuick(entry: SearchEntry, chosen: readonly string[], drug: string, focus: string, running: boolean): boolean {
  return !running && quickSources(entry, chosen).length > 0 && (drug.trim() !== '' || focus.trim() !== '');
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** "name one, name two (PubMed); other (Crossref)": the other names grouped by source. */
export function namesLine(names: QuickSearchAnswer['names']): string {
  const groups = new Map<string, string[]>();
  for (const { source, name } of names ?? []) {
    if (!groups.has(source)) groups.set(source, []);
    groups.get(source)?.push(name);
  }
  return [...groups].map(([source, list]) => `${list.join(', ')} (${sourceLabel(source)})`).join('; ');
}

/** "Use this": the answer written into the search. */
export function applyQuickAnswer(entry: SearchEntry, answer: QuickSearchAnswer, chosen: readonly string[]): SearchEntry {
  const bySource = answer.by_source ?? {};
  const reached = effectiveSources(entry, chosen);
  const answered = reached.filter((s) => text(bySource[s]).trim() !== '');
  if (answered.length === 0) return entry;
  if (reached.length === 1) return { ...entry, terms: text(bySource[answered[0] as string]) };
  const first = Object.keys(bySource).find((s) => text(bySource[s]).trim() !== '');
  const terms = text(bySource.pubmed).trim() !== '' ? text(bySource.pubmed) : first ? text(bySource[first]) : entry.terms;
  const perSource = { ...entry.perSource };
  for (const s of answered) perSource[s] = text(bySource[s]);
  return { ...entry, terms, perSource, custom: true };
}

export function quickError(error: unknown): string {
  if (error instanceof ApiError && error.status === 429) return TOO_MANY;
  return errorMessage(error, QUICK_FAILED);
}
