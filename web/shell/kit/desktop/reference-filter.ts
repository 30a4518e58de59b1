// Which vault items a kind filter ("Has PDF", "Needs fixing" ...) keeps; the Library page and the
// library pickers share it.
import type { Item } from './vault-commands';

export type ReferenceFilter = 'all' | 'pdf' | 'abstract' | 'reference' | 'issues';

/** The "Show papers" choices, in the order the menu lists them. */
export const REFERENCE_FILTERS: ReadonlyArray<{ value: ReferenceFilter; label: string }> = [
  { value: 'all', label: 'All references' },
  { value: 'pdf', label: 'Has PDF' },
  { value: 'abstract', label: 'Abstract only (no PDF)' },
  { value: 'reference', label: 'Reference only (no abstract or PDF)' },
  { value: 'issues', label: 'Needs fixing' },
];

export function isReferenceFilter(value: unknown): value is ReferenceFilter {
  return REFERENCE_FILTERS.some((filter) => filter.value === value);
}

type Described = Pick<Item, 'title' | 'abstract_text' | 'filename'>;

/** What a reference without a PDF lacks to be screened; empty when nothing is missing. */
export function referenceIssue(item: Described): string {
  if (item.filename !== '') return '';
  const noTitle = item.title.trim() === '';
  const noAbstract = item.abstract_text.trim() === '';
  if (noTitle && noAbstract) return 'No title or abstract';
  if (noTitle) return 'No title';
  if (noAbstract) return 'No abstract';
  return '';
}

export function matchesReferenceFilter(item: Described, filter: ReferenceFilter): boolean {
  switch (filter) {
    case 'all':
      return true;
    case 'pdf':
      return item.filename !== '';
    case 'abstract':
      return item.filename === '' && item.abstract_text.trim() !== '';
    case 'reference':
      return item.filename === '' && item.abstract_text.trim() === '';
    case 'issues':
      return referenceIssue(item) !== '';
  }
}
