// Library references as one source of the record set, and the names such sources get.
import { mergeSources, libraryItemIds, type AbstractUploadState, type SkippedRecord } from './record-set';
import type { LibraryItem } from '../../../shell/kit/upload/library-pick';

export const LIBRARY_NAME = 'Folvendrix Library';
export const MAX_LIBRARY_REFERENCES = 10_000;

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

const blank = (text: string | null | undefined) => (text ?? '').trim() === '';

/** A name not yet taken, compared without case after trimming; " (k)" is added when needed. */
export function uniqueName(name: string, taken: Iterable<string>, limit = 200): string {
  const used = new Set([...taken].map((t) => t.trim().toLowerCase()));
  const base = name.trim();
  const first = base.slice(0, limit);
  if (!used.has(first.toLowerCase())) return first;
  for (let k = 1; ; k += 1) {
    const suffix = ` (${k})`;
    const candidate = base.slice(0, Math.max(0, limit - suffix.length)) + suffix;
    if (!used.has(candidate.toLowerCase())) return candidate;
  }
}

export function skippedFromLibrary(item: LibraryItem, sourceName: string): SkippedRecord {
  const noTitle = blank(item.title);
  const noAbstract = blank(item.abstract_text);
  return {
    source_file: sourceName,
    position: null,
    reason: noTitle && noAbstract ? 'missing_title_and_abstract' : noTitle ? 'missing_title' : 'missing_abstract',
    title: (item.title ?? '').slice(0, 2000),
    doi: item.doi,
    pmid: '',
    author: (item.authors ?? '').slice(0, 2000),
    year: item.year,
    journal: item.journal ?? '',
  };
}

export function librarySource(
  state: AbstractUploadState,
  chosen: readonly LibraryItem[],
  skippedItems: readonly LibraryItem[],
  collectionName: string,
): Outcome<AbstractUploadState> {
  if (chosen.length < 1 || chosen.length > MAX_LIBRARY_REFERENCES) return { ok: false, error: 'Choose between 1 and 10,000 references.' };
  if (chosen.some((item) => blank(item.title) || blank(item.abstract_text))) {
    return { ok: false, error: 'Each reference needs a title and abstract. Edit missing details in your Library first.' };
  }
  const seen = new Set(libraryItemIds(state));
  const items = chosen.filter((item) => {
    if (seen.has(item.id)) return false;
    seen.add(item.id);
    return true;
  });
  if (items.length === 0) return { ok: false, error: 'Those references are already added.' };
  const skipped = skippedItems.filter((item) => blank(item.title) || blank(item.abstract_text));
  const name = uniqueName(
    collectionName ? `Library: ${collectionName}` : LIBRARY_NAME,
    state.sources.map((s) => s.name),
    240,
  );
  const value = mergeSources(state, [
    {
      source: { name, rows: items.length, dropped: skipped.length, libraryItemIds: items.map((i) => i.id) },
      rows: items.map((i) => ({ title: i.title, abstract: i.abstract_text, author: i.authors, year: i.year, doi: i.doi, journal: i.journal })),
      skipped: skipped.map((i) => skippedFromLibrary(i, name)),
    },
  ]);
  return { ok: true, value };
}
