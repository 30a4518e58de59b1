// The candidate papers of each source, as rows of one list.
import { alreadyHas, hasOpenableId, hosts, identifiersOf, isStrictDoi, metaLine, shortAuthors, tidyDoi, type LibraryTest, type ScholarlyHosts } from './identifiers';

export type SourceKind = 'library' | 'project' | 'monitor' | 'paste';
export const SOURCE_KINDS: readonly SourceKind[] = ['library', 'project', 'monitor', 'paste'];

export type Destination = { kind: 'library_ref'; refId: string } | { kind: 'collection'; name: string } | { kind: 'monitor'; monitorId: string; itemId: string };

export interface PaperRow {
  key: string;
  title: string;
  doi: string;
  pmid: string;
  pmcid: string;
  url: string;
  meta: string;
  group: string | null;
  preticked: boolean;
  blocked: string;
  have: boolean;
  skipped: boolean;
  destination: Destination;
}

export const NO_ID_BLOCK = 'No DOI or PMID to open';

export function makeRow(values: Partial<PaperRow> & Pick<PaperRow, 'key' | 'title' | 'destination'>): PaperRow {
  const row: PaperRow = {
    doi: '',
    pmid: '',
    pmcid: '',
    url: '',
    meta: '',
    group: null,
    preticked: false,
    blocked: '',
    have: false,
    skipped: false,
    ...values,
  };
  if (!row.blocked && !hasOpenableId(row)) row.blocked = NO_ID_BLOCK;
  return row;
}

const openFirst = (rows: PaperRow[]) => [...rows.filter((r) => !r.blocked), ...rows.filter((r) => r.blocked)];

const str = (value: unknown): string => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');

export interface LibraryItemLike {
  id: string;
  title: string;
  authors: string;
  year: string;
  doi: string;
  journal: string;
  url: string;
  filename: string;
}

export function libraryRows(items: readonly LibraryItemLike[], h: ScholarlyHosts = hosts()): PaperRow[] {
  const rows = items
    .filter((item) => !item.filename)
    .map((item) => {
      const ids = identifiersOf(`${item.doi ?? ''} ${item.url ?? ''}`, h);
      const candidate = ids.doi || tidyDoi(item.doi ?? '', h);
      const doi = isStrictDoi(candidate) ? candidate : '';
      return makeRow({
        key: item.id,
        title: item.title?.trim() || doi || 'Untitled reference',
        doi,
        pmid: ids.pmid,
        pmcid: ids.pmcid,
        url: item.url ?? '',
        meta: metaLine([shortAuthors(item.authors ?? ''), item.journal, item.year]),
        destination: { kind: 'library_ref', refId: item.id },
      });
    });
  return openFirst(rows);
}

export interface ProjectEntry {
  id: string;
  title: string;
  included: number;
  finished: string;
}

/** Finished screening projects that included at least one paper, newest first. */
export function projectEntries(answer: unknown): ProjectEntry[] {
  const list: unknown[] = Array.isArray(answer)
    ? answer
    : answer && typeof answer === 'object' && Array.isArray((answer as { jobs?: unknown }).jobs)
      ? (answer as { jobs: unknown[] }).jobs
      : [];
  const entries: ProjectEntry[] = [];
  for (const raw of list) {
    if (!raw || typeof raw !== 'object') continue;
    const job = raw as Record<string, unknown>;
    const screening = job.abstract_screening_job;
    if (job.job_type !== 'abstract_screening' || job.status !== 'complete' || !screening || typeof screening !== 'object') continue;
    const title = str(job.review_title) || str((screening as Record<string, unknown>).review_title) || 'Untitled project';
    const included = typeof job.included_count === 'number' ? job.included_count : 0;
    if (included <= 0) continue;
    entries.push({ id: str(job.id), title, included, finished: str(job.completed_at) });
  }
  // Stable sort keeps the service's order among equal times.
  return entries.sort((a, b) => (a.finished < b.finished ? 1 : a.finished > b.finished ? -1 : 0));
}

export const projectCollectionName = (title: string): string => `${title.trim().slice(0, 150) || 'Review'} PDFs`;

export interface ProjectResult {
  id?: unknown;
  title?: unknown;
  authors?: unknown;
  year?: unknown;
  doi?: unknown;
  pmid?: unknown;
  decision?: unknown;
  found_ids?: { doi?: { value?: unknown } | null; pmid?: { value?: unknown } | null } | null;
}

const authorsText = (value: unknown): string => (Array.isArray(value) ? value.map(str).join('; ') : str(value));

export function projectRows(results: readonly ProjectResult[], projectTitle: string, test: LibraryTest, h: ScholarlyHosts = hosts()): PaperRow[] {
  const seen = new Set<string>();
  const destination: Destination = { kind: 'collection', name: projectCollectionName(projectTitle) };
  const rows: PaperRow[] = [];
  for (const result of results) {
    if (result.decision !== 'include') continue;
    const id = str(result.id);
    if (seen.has(id)) continue;
    seen.add(id);
    let doi = tidyDoi(str(result.doi), h);
    let pmid = str(result.pmid).trim();
    if (!doi && !pmid) {
      doi = tidyDoi(str(result.found_ids?.doi?.value), h);
      pmid = str(result.found_ids?.pmid?.value).trim();
    }
    if (!isStrictDoi(doi)) doi = '';
    const rawTitle = str(result.title).trim();
    const have = alreadyHas(test, { doi, title: rawTitle }, h);
    rows.push(
      makeRow({
        key: id,
        title: rawTitle || doi || (pmid ? `PMID ${pmid}` : 'Untitled paper'),
        doi,
        pmid,
        meta: metaLine([shortAuthors(authorsText(result.authors)), str(result.year), have ? 'Already in your library' : '']),
        have,
        preticked: !have,
        destination,
      }),
    );
  }
  return openFirst(rows);
}

export interface MonitorEntry {
  id: string;
  name: string;
}

export function monitorEntries(answer: unknown): MonitorEntry[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter((m): m is Record<string, unknown> => !!m && typeof m === 'object').map((m) => ({ id: str(m.id), name: str(m.name) || 'Untitled monitor' }));
}

export interface MonitorPaper {
  item_id?: unknown;
  title?: unknown;
  doi?: unknown;
  pmid?: unknown;
  pmcid?: unknown;
  journal?: unknown;
  year?: unknown;
  decision?: unknown;
  window_start?: unknown;
  window_end?: unknown;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "2026-03-04" as "Mar 4"; anything else unchanged. */
export function shortDate(text: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!m) return text;
  const month = MONTHS[Number(m[2]) - 1];
  return month ? `${month} ${Number(m[3])}` : text;
}

export function monitorTitle(paper: MonitorPaper): string {
  return str(paper.title).trim() || str(paper.doi) || (str(paper.pmid) ? `PMID ${str(paper.pmid)}` : 'Untitled paper');
}

export interface MonitorList {
  rows: PaperRow[];
  skipped: number;
  range: string;
}

export function monitorRows(papers: readonly MonitorPaper[], monitorId: string, showSkipped: boolean): MonitorList {
  interface Group {
    label: string;
    end: string;
    rows: PaperRow[];
    skipped: number;
  }
  const groups = new Map<string, Group>();
  let skipped = 0;
  let earliest = '';
  let latest = '';
  for (const paper of papers) {
    const start = str(paper.window_start);
    const end = str(paper.window_end);
    if (start && (!earliest || start < earliest)) earliest = start;
    if (end && (!latest || end > latest)) latest = end;
    const windowed = Boolean(start && end);
    const key = windowed ? `${start}|${end}` : '';
    let group = groups.get(key);
    if (!group) {
      group = { label: windowed ? `${shortDate(start)} to ${shortDate(end)}` : 'Earlier', end: windowed ? end : '', rows: [], skipped: 0 };
      groups.set(key, group);
    }
    const isSkip = paper.decision === 'skip';
    if (isSkip) {
      skipped += 1;
      group.skipped += 1;
      if (!showSkipped) continue;
    }
    const itemId = str(paper.item_id);
    group.rows.push(
      makeRow({
        key: itemId,
        title: monitorTitle(paper),
        doi: str(paper.doi),
        pmid: str(paper.pmid),
        pmcid: str(paper.pmcid),
        meta: metaLine([str(paper.journal), str(paper.year), isSkip ? 'Marked skip' : '']),
        group: group.label,
        preticked: paper.decision === 'get',
        skipped: isSkip,
        destination: { kind: 'monitor', monitorId, itemId },
      }),
    );
  }
  const ordered = [...groups.values()].filter((g) => g.rows.length > 0 || g.skipped > 0).sort((a, b) => (a.end < b.end ? 1 : a.end > b.end ? -1 : 0));
  const range = earliest || latest ? `${shortDate(earliest)} – ${shortDate(latest)}` : '';
  return { rows: ordered.flatMap((g) => g.rows), skipped, range };
}

export interface CitedReference {
  title: string;
  doi: string;
  url: string;
}

export interface PasteResult {
  rows: PaperRow[];
  leftOut: number;
  failed: boolean;
}

export type PasteFormat = 'ris' | 'bib' | 'lines';

export function pasteFormat(text: string): PasteFormat {
  if (/^TY {2}-/m.test(text)) return 'ris';
  if (/^@\w+\{/m.test(text)) return 'bib';
  return 'lines';
}

const pasteKey = (id: string) => `paste:${id}`.slice(0, 120);

/** Rows of a parsed RIS or BibTeX export. */
export function citedRows(references: readonly CitedReference[], day: string, h: ScholarlyHosts = hosts()): PaperRow[] {
  const destination: Destination = { kind: 'collection', name: `Pasted list ${day}` };
  const seen = new Set<string>();
  const rows: PaperRow[] = [];
  references.forEach((ref, index) => {
    const ids = identifiersOf(`${ref.doi ?? ''} ${ref.url ?? ''}`, h);
    const candidate = ids.doi || tidyDoi(ref.doi ?? '', h);
    const id = candidate || ids.pmcid || ids.pmid;
    const key = id ? pasteKey(id) : `paste-ref:${index}`;
    if (seen.has(key)) return;
    seen.add(key);
    const doi = isStrictDoi(candidate) ? candidate : '';
    rows.push(
      makeRow({
        key,
        title: ref.title?.trim() || candidate || 'Untitled reference',
        doi,
        pmid: ids.pmid,
        pmcid: ids.pmcid,
        url: ref.url ?? '',
        meta: 'From your list',
        preticked: true,
        destination,
      }),
    );
  });
  return rows;
}

/** Rows of a list of identifiers, one per line. */
export function lineRows(text: string, day: string, h: ScholarlyHosts = hosts()): PasteResult {
  const destination: Destination = { kind: 'collection', name: `Pasted list ${day}` };
  const seen = new Set<string>();
  const rows: PaperRow[] = [];
  let leftOut = 0;
  for (const line of text.split(/\r?\n/)) {
    if (!line.trim()) continue;
    const ids = identifiersOf(line, h);
    const id = ids.doi || ids.pmcid || ids.pmid;
    if (!id) {
      leftOut += 1;
      continue;
    }
    const key = pasteKey(id);
    if (seen.has(key)) continue;
    seen.add(key);
    rows.push(
      makeRow({
        key,
        title: ids.doi || ids.pmcid || `PMID ${ids.pmid}`,
        doi: ids.doi,
        pmid: ids.pmid,
        pmcid: ids.pmcid,
        meta: ids.doi ? 'DOI' : ids.pmcid ? 'PMC' : 'PMID',
        preticked: true,
        destination,
      }),
    );
  }
  return { rows, leftOut, failed: false };
}

export function leftOutNote(count: number): string {
  return count === 1 ? '1 line has no DOI or PMID and was left out.' : `${count.toLocaleString()} lines have no DOI or PMID and were left out.`;
}

/** The default selection: pre-ticked rows that are neither blocked nor already held. */
export const defaultSelection = (rows: readonly PaperRow[]): Set<string> => new Set(rows.filter((r) => r.preticked && !r.blocked && !r.have).map((r) => r.key));

export const selectableKeys = (rows: readonly PaperRow[]): string[] => rows.filter((r) => !r.blocked && !r.have && !r.skipped).map((r) => r.key);

export interface ItemInput {
  id: string;
  title: string;
  doi: string;
  pmid: string;
  pmcid: string;
}

export const runItems = (rows: readonly PaperRow[], selected: ReadonlySet<string>): ItemInput[] =>
  rows.filter((r) => selected.has(r.key) && !r.blocked).map((r) => ({ id: r.key, title: r.title, doi: r.doi, pmid: r.pmid, pmcid: r.pmcid }));

export const PAGE_SIZE = 25;

export interface PageWindow {
  page: number;
  pages: number;
  first: number;
  last: number;
  text: string;
}

export function pageWindow(total: number, page: number, size = PAGE_SIZE): PageWindow {
  const pages = Math.max(1, Math.ceil(total / size));
  const current = Math.min(Math.max(1, page), pages);
  const first = total === 0 ? 0 : (current - 1) * size + 1;
  const last = Math.min(total, current * size);
  return { page: current, pages, first, last, text: `${first}–${last} of ${total}` };
}
