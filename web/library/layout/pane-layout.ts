// The three panes' widths: fitting wanted widths to the page, and the layout the user keeps
// between runs in local storage.
import { safeStorage } from '../../shell/kit/storage/safe-storage';

export const LAYOUT_STORAGE_KEY = 'folvendrix.vault.layout.v1';

export const SIDEBAR_MIN = 160;
export const SIDEBAR_MAX = 360;
export const SIDEBAR_INITIAL = 215;
export const LIST_MIN = 280;
export const LIST_MAX = 720;
export const LIST_INITIAL_SHARE = 0.33;
export const READING_MIN = 420;
/** Both handles together; each is one pixel wide. */
export const HANDLES_WIDTH = 2;
export const KEY_STEP = 16;
export const KEY_STEP_LARGE = 64;

export interface PaneWidths {
  sidebar: number;
  list: number;
}

const clamp = (value: number, min: number, max: number) => Math.min(Math.max(value, min), max);

/** The widest the list may be next to a sidebar of `sidebar` pixels in a page of `width`. */
export function listMax(width: number, sidebar: number): number {
  return Math.max(LIST_MIN, Math.min(LIST_MAX, width / 2, width - sidebar - HANDLES_WIDTH - READING_MIN));
}

/** The widest the sidebar may be, given that the list never goes below its minimum. */
export function sidebarMax(width: number): number {
  return clamp(width - LIST_MIN - HANDLES_WIDTH - READING_MIN, SIDEBAR_MIN, SIDEBAR_MAX);
}

/**
 * Fits wanted widths to a page `width` wide. The reading pane keeps its minimum while the page
 * allows it; a page too narrow for every minimum takes it from the reading pane, not the others.
 */
export function fitPanes(wanted: PaneWidths, width: number): PaneWidths {
  let sidebar = clamp(wanted.sidebar, SIDEBAR_MIN, SIDEBAR_MAX);
  const list = clamp(wanted.list, LIST_MIN, listMax(width, sidebar));
  const excess = sidebar + list + HANDLES_WIDTH + READING_MIN - width;
  if (excess > 0) sidebar = Math.max(SIDEBAR_MIN, sidebar - excess);
  return { sidebar, list };
}

export interface StoredLayout {
  sidebar?: number;
  listShare?: number;
}

/** The stored layout; anything unreadable counts as nothing stored, a non-number member as absent. */
export function parseLayout(text: string | null): StoredLayout {
  if (text === null) return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return {};
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const { sidebar, listShare } = value as Record<string, unknown>;
  const layout: StoredLayout = {};
  if (typeof sidebar === 'number') layout.sidebar = sidebar;
  if (typeof listShare === 'number') layout.listShare = listShare;
  return layout;
}

export function readLayout(storage: Pick<Storage, 'getItem'> | null = safeStorage()): StoredLayout {
  try {
    return parseLayout(storage?.getItem(LAYOUT_STORAGE_KEY) ?? null);
  } catch {
    return {};
  }
}

/** The stored layout, fitted to a page `width` wide (the defaults fill what is missing). */
export function storedWidths(layout: StoredLayout, width: number): PaneWidths {
  return fitPanes({ sidebar: layout.sidebar ?? SIDEBAR_INITIAL, list: (layout.listShare ?? LIST_INITIAL_SHARE) * width }, width);
}

/** Keeps the sidebar in whole pixels and the list as its share of the page; a failure is ignored. */
export function storeLayout(widths: PaneWidths, width: number, storage: Pick<Storage, 'setItem'> | null = safeStorage()): void {
  if (!(width > 0)) return;
  try {
    storage?.setItem(LAYOUT_STORAGE_KEY, JSON.stringify({ sidebar: Math.round(widths.sidebar), listShare: widths.list / width }));
  } catch {
    // a full or refused store only costs the layout at the next start
  }
}
