// A retrieval item for tests, with every field present.
import type { RetrievalItem } from './retrieval-model';

export function item(id: string, fields: Partial<RetrievalItem> = {}): RetrievalItem {
  return {
    item_id: id,
    title: `Paper ${id}`,
    doi: '',
    pmid: '',
    authors: [],
    journal: '',
    year: '',
    links: {},
    decision: '',
    decided_by: '',
    likely: '',
    window_start: '2026-12-14',
    window_end: '2026-12-20',
    ...fields,
  };
}
