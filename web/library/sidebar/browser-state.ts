import type { BrowserSort } from './collection-order';

/** What the collections browser remembers while the Library page is shown. */
export interface BrowserState {
  search: string;
  sort: BrowserSort;
  page: number;
}

export const INITIAL_BROWSER_STATE: BrowserState = { search: '', sort: 'name', page: 1 };
