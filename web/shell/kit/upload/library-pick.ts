// What the library picker lists of a vault item, and why an item cannot be chosen.
import type { Item } from '../desktop/vault-commands';
import { PDF_MAX_BYTES } from './archive';

export type LibraryItem = Pick<Item, 'id' | 'title' | 'authors' | 'year' | 'doi' | 'abstract_text' | 'journal' | 'filename' | 'size' | 'collection_ids'>;

const blank = (text: string | null | undefined) => (text ?? '').trim() === '';

export type PickerKind = 'abstract' | 'pdf';
export { PDF_MAX_BYTES };

/** Why an item cannot be chosen in the picker; empty when it can. */
export function unusableReason(item: LibraryItem, kind: PickerKind, excluded: ReadonlySet<string>, maxPdfBytes = PDF_MAX_BYTES): string {
  if (excluded.has(item.id)) return 'Already added';
  if (kind === 'pdf') {
    if (item.filename === '') return 'No PDF attached';
    return item.size > maxPdfBytes ? 'PDF exceeds the 25 MB upload limit' : '';
  }
  if (blank(item.title)) return 'Missing title';
  if (blank(item.abstract_text)) return 'No abstract';
  return '';
}
