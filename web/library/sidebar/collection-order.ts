// How the sidebar and the collections browser order, group, find and name collections, and the
// texts of deleting one. Pure, so every rule can be checked on its own.
import type { Collection, DeleteSummary, Item } from '../../shell/kit/desktop/vault-commands';

/** Up to this many collections the sidebar shows them all in one group. */
export const SINGLE_GROUP_LIMIT = 10;
/** "Recent" shows at most this many, plus the selected collection when it is not among them. */
export const RECENT_LIMIT = 8;
export const BROWSER_PAGE_SIZE = 12;
/** Names longer than this are shortened in the delete texts. */
export const SHORT_NAME_LIMIT = 48;
export const SHORT_NAME_KEEP = 45;

export type BrowserSort = 'name' | 'recent';

export interface CollectionGroup {
  /** Empty for the one unlabelled group of a short list. */
  label: '' | 'Pinned' | 'Recent';
  collections: Collection[];
}

/** Compares names the way the user's language sorts them, ignoring case and accents. */
export type NameCompare = (a: string, b: string) => number;

export function nameCompare(locale?: string | string[]): NameCompare {
  return new Intl.Collator(locale, { sensitivity: 'base' }).compare;
}

/** `last_used` as text; empty when the collection was never used. */
function lastUsed(collection: Collection): string {
  return collection.last_used ?? '';
}

const byName = (compare: NameCompare) => (a: Collection, b: Collection) => compare(a.name, b.name);

/** Newer first; the times share one fixed form, so comparing the texts compares the times. */
function newerFirst(a: Collection, b: Collection): number {
  const x = lastUsed(a);
  const y = lastUsed(b);
  return x === y ? 0 : x > y ? -1 : 1;
}

/** The sidebar's groups; a group with nothing in it is left out. */
export function sidebarGroups(collections: readonly Collection[], selected: string, compare: NameCompare): CollectionGroup[] {
  const names = byName(compare);
  if (collections.length <= SINGLE_GROUP_LIMIT) {
    const all = [...collections].sort((a, b) => Number(b.pinned) - Number(a.pinned) || names(a, b));
    return all.length > 0 ? [{ label: '', collections: all }] : [];
  }
  const pinned = collections.filter((c) => c.pinned).sort(names);
  const unpinned = collections.filter((c) => !c.pinned);
  const used = unpinned.filter((c) => lastUsed(c) !== '').sort((a, b) => newerFirst(a, b) || names(a, b));
  const unused = unpinned.filter((c) => lastUsed(c) === '').sort(names);
  const recent = [...used, ...unused].slice(0, RECENT_LIMIT);
  const chosen = collections.find((c) => c.id === selected);
  if (chosen && !pinned.includes(chosen) && !recent.includes(chosen)) recent.push(chosen);
  const groups: CollectionGroup[] = [
    { label: 'Pinned', collections: pinned },
    { label: 'Recent', collections: recent },
  ];
  return groups.filter((group) => group.collections.length > 0);
}

/** The browser's order: pinned first, then by name, or by last use when sorting by recency. */
export function browserOrder(collections: readonly Collection[], sort: BrowserSort, compare: NameCompare): Collection[] {
  const names = byName(compare);
  return [...collections].sort((a, b) => {
    const pin = Number(b.pinned) - Number(a.pinned);
    if (pin !== 0) return pin;
    if (sort === 'recent' && lastUsed(a) !== lastUsed(b)) {
      if (lastUsed(a) === '') return 1;
      if (lastUsed(b) === '') return -1;
      return newerFirst(a, b);
    }
    return names(a, b);
  });
}

/** The collections whose name contains the trimmed search text, ignoring case. */
export function matchCollections(collections: readonly Collection[], search: string): Collection[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return [...collections];
  return collections.filter((c) => c.name.toLowerCase().includes(needle));
}

/** "Collections (12)", or "Collections (3 of 40)" while a search narrows the list. */
export function browserTitle(matching: number, all: number, search: string, locale?: string): string {
  const n = (value: number) => value.toLocaleString(locale);
  return search.trim() === '' ? `Collections (${n(matching)})` : `Collections (${n(matching)} of ${n(all)})`;
}

/** "Used 3 Mar · " for a used collection (day and short month in the user's way), else empty. */
export function usedPrefix(collection: Collection, locale?: string): string {
  const stamp = lastUsed(collection);
  if (stamp === '') return '';
  const date = new Date(stamp);
  if (Number.isNaN(date.getTime())) return '';
  return `Used ${date.toLocaleDateString(locale, { day: 'numeric', month: 'short' })} · `;
}

export function papersLabel(count: number, locale?: string): string {
  return `${count.toLocaleString(locale)} ${count === 1 ? 'paper' : 'papers'}`;
}

/** The name, or its first 45 characters (without trailing spaces) and "…" when it is over 48. */
export function shortName(name: string): string {
  const characters = [...name];
  if (characters.length <= SHORT_NAME_LIMIT) return name;
  return `${characters.slice(0, SHORT_NAME_KEEP).join('').trimEnd()}…`;
}

export interface DeleteCounts {
  /** References in the collection. */
  total: number;
  /** Of those, the ones another collection also holds: they stay in the library. */
  elsewhere: number;
  /** The ones deleting "with references" would remove. */
  deletable: number;
}

export function deleteCounts(items: readonly Pick<Item, 'collection_ids'>[], collectionId: string): DeleteCounts {
  let total = 0;
  let elsewhere = 0;
  for (const item of items) {
    if (!item.collection_ids.includes(collectionId)) continue;
    total += 1;
    if (item.collection_ids.some((id) => id !== collectionId)) elsewhere += 1;
  }
  return { total, elsewhere, deletable: Math.max(0, total - elsewhere) };
}

const references = (n: number) => `${n} reference${n === 1 ? '' : 's'}`;

export function deleteWarningTitle(name: string): string {
  return `Delete “${shortName(name)}”?`;
}

export function deleteWarningText({ total, elsewhere }: DeleteCounts): string {
  let text = `Keep its ${references(total)} in All papers, or delete them too. ` + 'Deleting references also deletes their PDFs from this computer and cannot be undone.';
  if (elsewhere > 0) {
    const one = elsewhere === 1;
    text += ` ${elsewhere} of them ${one ? 'is' : 'are'} also filed in another collection, so ${one ? 'it stays' : 'they stay'} in your library.`;
  }
  return text;
}

export function deleteWithReferencesLabel({ deletable }: DeleteCounts): string {
  return `Delete collection and ${references(deletable)}`;
}

/** The page's success text once a collection is gone. */
export function deleteSuccess(name: string, deleteItems: boolean, { deleted, kept }: DeleteSummary): string {
  const short = shortName(name);
  if (!deleteItems) return `Deleted “${short}”. Its references remain in All papers.`;
  let text = `Deleted “${short}” and ${references(deleted)} with their PDFs.`;
  if (kept !== 0) text += ` ${kept} also filed in another collection ${kept === 1 ? 'was' : 'were'} kept.`;
  return text;
}

/** Marks a collection as pinned or not in a snapshot's list, leaving the rest as they are. */
export function withPinned(collections: readonly Collection[], id: string, pinned: boolean): Collection[] {
  return collections.map((c) => (c.id === id ? { ...c, pinned } : c));
}
