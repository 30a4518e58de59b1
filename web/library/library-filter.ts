// What the list shows of the library: the kind filter, the search, the counts per collection and
// which references a bulk action or a review takes. Pure, so the page can run it on every change.
import type { Item } from '../shell/kit/desktop/vault-commands';
import { matchesReferenceFilter, type ReferenceFilter } from '../shell/kit/desktop/reference-filter';

/** The small line under a row's authors, such as "PDF · No abstract" or "Web page". */
export function kindLabel(item: Pick<Item, 'filename' | 'url' | 'doi' | 'journal' | 'abstract_text'>): string {
  const hasPdf = item.filename !== '';
  const noAbstract = item.abstract_text.trim() === '';
  const webPage = !hasPdf && item.url.trim() !== '' && item.doi.trim() === '' && item.journal.trim() === '' && noAbstract;
  const parts = [hasPdf ? 'PDF' : webPage ? 'Web page' : 'Reference'];
  if (!hasPdf && !webPage) parts.push('No PDF');
  if (noAbstract && !webPage) parts.push('No abstract');
  return parts.join(' · ');
}

type Searchable = Pick<Item, 'title' | 'authors' | 'year' | 'doi' | 'abstract_text' | 'filename'>;

// Lower-casing every abstract on every keystroke is most of a search's cost; records are never
// changed in place (a new snapshot brings new objects), so each one's text is worked out once,
// on the first search, and goes with its record.
const searchTexts = new WeakMap<object, string>();

/** The lower-cased text the search looks in. */
export function searchableText(item: Searchable): string {
  let text = searchTexts.get(item);
  if (text === undefined) {
    text = [item.title, item.authors, item.year, item.doi, item.abstract_text, item.filename].join(' ').toLowerCase();
    searchTexts.set(item, text);
  }
  return text;
}

export interface ShownQuery {
  /** '' is "All papers". */
  collection: string;
  filter: ReferenceFilter;
  /** Used as typed: a leading or trailing space is part of what is looked for. */
  search: string;
}

/** The references the list shows, in the library's own order (newest first). */
export function shownItems<T extends Item>(items: readonly T[], { collection, filter, search }: ShownQuery): T[] {
  const needle = search.toLowerCase();
  return items.filter(
    (item) => (collection === '' || item.collection_ids.includes(collection)) && matchesReferenceFilter(item, filter) && (needle === '' || searchableText(item).includes(needle)),
  );
}

/**
 * shownItems with a memory of its last answer, for typing: when only the search changed and the
 * new search contains the last one, only the last matches can match, so those are all it looks at.
 */
export function narrowingShownItems<T extends Item>(): (items: readonly T[], query: ShownQuery) => T[] {
  let last: { items: readonly T[]; query: ShownQuery; shown: T[] } | null = null;
  return (items, query) => {
    const narrows =
      last !== null &&
      last.items === items &&
      last.query.collection === query.collection &&
      last.query.filter === query.filter &&
      query.search.toLowerCase().includes(last.query.search.toLowerCase());
    const shown = narrows && last ? shownItems(last.shown, query) : shownItems(items, query);
    last = { items, query, shown };
    return shown;
  };
}

/** How many references each collection holds. */
export function collectionCounts(items: readonly Pick<Item, 'collection_ids'>[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const item of items) {
    for (const id of item.collection_ids) counts.set(id, (counts.get(id) ?? 0) + 1);
  }
  return counts;
}

/** The references a bulk action works on: the ticked ones, else the open one, else none. */
export function bulkTargets(selection: ReadonlySet<string>, openItem: string | null): string[] {
  if (selection.size > 0) return [...selection];
  return openItem ? [openItem] : [];
}

export interface ReviewPool<T> {
  /** True when the pool is the ticked references rather than the whole shown list. */
  fromSelection: boolean;
  items: T[];
  withPdfs: T[];
  withAbstracts: T[];
}

/** What "Start a review" can take: the ticked references that are shown, else every shown one. */
export function reviewPool<T extends Item>(shown: readonly T[], selection: ReadonlySet<string>): ReviewPool<T> {
  const fromSelection = selection.size > 0;
  const items = fromSelection ? shown.filter((item) => selection.has(item.id)) : [...shown];
  return {
    fromSelection,
    items,
    withPdfs: items.filter((item) => item.filename !== ''),
    withAbstracts: items.filter((item) => item.title.trim() !== '' && item.abstract_text.trim() !== ''),
  };
}

/** "1 paper", "2 papers": the page's counted nouns take an "s" unless the count is 1. */
export function plural(count: number, noun: string): string {
  return count === 1 ? noun : `${noun}s`;
}
