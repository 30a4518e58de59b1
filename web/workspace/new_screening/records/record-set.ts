// The in-memory record set of a new abstract screening: usable rows source by source, the
// records that could not be used, and what duplicate removal did. Every change gives a new value,
// so the owner can hand it to React as is.
import { buildCsvBlob } from '../../../shell/kit/components/export-csv';

export type RecordValue = string | number | string[] | null | undefined;

/** One usable record; any field may be missing and `author` may be a list. */
export interface RecordRow {
  title?: RecordValue;
  abstract?: RecordValue;
  doi?: RecordValue;
  pmid?: RecordValue;
  author?: RecordValue;
  year?: RecordValue;
  journal?: RecordValue;
  volume?: RecordValue;
  issue?: RecordValue;
  pages?: RecordValue;
  [key: string]: unknown;
}

export type SkipReason = 'missing_abstract' | 'missing_title' | 'missing_title_and_abstract' | 'unreadable';

export interface SkippedRecord {
  source_file: string;
  position: number | null;
  reason: SkipReason | string;
  title?: RecordValue;
  author?: RecordValue;
  year?: RecordValue;
  journal?: RecordValue;
  doi?: RecordValue;
  pmid?: RecordValue;
  [key: string]: unknown;
}

export interface RecordSource {
  name: string;
  rows: number;
  dropped: number;
  libraryItemIds?: string[];
}

export interface ParsedSource {
  source: RecordSource;
  rows: RecordRow[];
  skipped: SkippedRecord[];
}

export interface AbstractUploadState {
  rows: RecordRow[];
  sources: RecordSource[];
  fileName: string;
  numRowsDropped: number;
  skippedRecords: SkippedRecord[];
  numDuplicatesRemoved: number;
  dedupeRun: boolean;
  errorCollectionId?: string;
  errorCollectionName?: string;
}

export const SKIP_LABELS: Readonly<Record<SkipReason, string>> = {
  missing_abstract: 'No abstract',
  missing_title: 'No title',
  missing_title_and_abstract: 'No title or abstract',
  unreadable: 'Could not be read',
};

export function skipLabel(reason: string): string {
  return (SKIP_LABELS as Record<string, string>)[reason] ?? reason;
}

export const emptyUploadState: Readonly<AbstractUploadState> = Object.freeze({
  rows: [],
  sources: [],
  fileName: '',
  numRowsDropped: 0,
  skippedRecords: [],
  numDuplicatesRemoved: 0,
  dedupeRun: false,
});

function displayName(sources: readonly RecordSource[]): string {
  if (sources.length === 0) return '';
  if (sources.length === 1) return sources[0]!.name;
  return `${sources.length} files`;
}

export function mergeSources(state: AbstractUploadState, parsed: readonly ParsedSource[]): AbstractUploadState {
  const sources = [...state.sources, ...parsed.map((p) => p.source)];
  return {
    ...state,
    rows: [...state.rows, ...parsed.flatMap((p) => p.rows)],
    sources,
    skippedRecords: [...state.skippedRecords, ...parsed.flatMap((p) => p.skipped)],
    numRowsDropped: state.numRowsDropped + parsed.reduce((sum, p) => sum + p.source.dropped, 0),
    fileName: displayName(sources),
    dedupeRun: false,
  };
}

export function removeSource(state: AbstractUploadState, index: number): AbstractUploadState {
  if (state.dedupeRun || !Number.isInteger(index) || index < 0 || index >= state.sources.length) return state;
  const removed = state.sources[index]!;
  const start = state.sources.slice(0, index).reduce((sum, s) => sum + s.rows, 0);
  const sources = state.sources.filter((_, i) => i !== index);
  if (sources.length === 0) return { ...emptyUploadState };
  return {
    ...state,
    rows: [...state.rows.slice(0, start), ...state.rows.slice(start + removed.rows)],
    sources,
    skippedRecords: state.skippedRecords.filter((r) => r.source_file !== removed.name),
    numRowsDropped: Math.max(0, state.numRowsDropped - removed.dropped),
    fileName: displayName(sources),
  };
}

export const SKIPPED_SUBMIT_LIMIT = 50_000;

const SKIPPED_FIELD_LIMITS: ReadonlyArray<readonly [keyof SkippedRecord, number]> = [
  ['source_file', 255],
  ['title', 2000],
  ['author', 2000],
  ['journal', 1000],
  ['doi', 500],
  ['pmid', 100],
  ['year', 50],
];

/** A record's value as one text: lists joined by "; ", nothing as empty text. */
export function recordText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (Array.isArray(value)) return value.map(recordText).join('; ');
  return String(value);
}

export function limitSkippedRecords(records: readonly SkippedRecord[] | null | undefined): SkippedRecord[] {
  if (!records) return [];
  return records.slice(0, SKIPPED_SUBMIT_LIMIT).map((record) => {
    const out: SkippedRecord = { ...record };
    for (const [field, limit] of SKIPPED_FIELD_LIMITS) {
      const value = out[field];
      if (typeof value === 'string' && value.length > limit) out[field] = value.slice(0, limit) as never;
    }
    return out;
  });
}

export interface RecordMetadata {
  dois?: Array<string | null>;
  pmids?: Array<string | null>;
  authors?: Array<string | null>;
  years?: Array<number | null>;
}

function metaText(value: unknown): string | null {
  const text = recordText(value).trim();
  return text === '' ? null : text;
}

/** A year from the digits a text starts with: "2019a" is 2019, "n.d." is nothing. */
export function leadingYear(value: unknown): number | null {
  const match = /^\d+/.exec(recordText(value).trim());
  return match ? Number.parseInt(match[0], 10) : null;
}

export function recordMetadata(rows: readonly RecordRow[]): RecordMetadata {
  const out: RecordMetadata = {};
  const some = <T>(list: Array<T | null>) => list.some((v) => v !== null);
  const dois = rows.map((r) => metaText(r.doi));
  const pmids = rows.map((r) => metaText(r.pmid));
  const authors = rows.map((r) => metaText(r.author));
  const years = rows.map((r) => leadingYear(r.year));
  if (some(dois)) out.dois = dois;
  if (some(pmids)) out.pmids = pmids;
  if (some(authors)) out.authors = authors;
  if (some(years)) out.years = years;
  return out;
}

export function libraryItemIds(state: AbstractUploadState): string[] {
  return state.sources.flatMap((s) => s.libraryItemIds ?? []);
}

export const SKIPPED_CSV_FIELDS = ['source_file', 'position', 'reason', 'title', 'author', 'year', 'journal', 'doi', 'pmid'] as const;
export const SKIPPED_CSV_NAME = 'skipped-records.csv';

/**
 * Values are made text before the shared writer guards them: a list would otherwise reach it
 * as an array, which it writes without the formula guard.
 */
export function skippedRecordsCsv(records: readonly SkippedRecord[]): Blob {
  const rows = records.map((record) =>
    Object.fromEntries(SKIPPED_CSV_FIELDS.map((field) => [field, typeof record[field] === 'number' ? record[field] : recordText(record[field])])),
  );
  return buildCsvBlob(SKIPPED_CSV_FIELDS, rows);
}

/** Normalised title for matching rows before and after duplicate removal. */
function titleKey(row: RecordRow): string {
  return recordText(row.title)
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

/** Indices of old rows that have no counterpart among the new rows, matched by title in order. */
export function removedRowIndices(oldRows: readonly RecordRow[], newRows: readonly RecordRow[]): Set<number> {
  const groups = new Map<string, number[]>();
  oldRows.forEach((row, index) => {
    const key = titleKey(row);
    const list = groups.get(key);
    if (list) list.push(index);
    else groups.set(key, [index]);
  });
  for (const row of newRows) groups.get(titleKey(row))?.shift();
  return new Set([...groups.values()].flat());
}
