// What the reference pane works out without drawing anything: the reader's scale, whether the
// form holds unsaved edits, which review links it lists and what a PDF offers to fill in.
import type { Item, ReviewLink } from '../../shell/kit/desktop/vault-commands';

/** The reader's width before it has measured itself. */
export const READER_INITIAL_WIDTH = 660;
/** Room the reader keeps beside the page (scroll bar, padding, shadow). */
export const READER_GUTTER = 52;
export const READER_MIN_PAGE_WIDTH = 280;
export const READER_MAX_SCALE = 1.8;
/** A burst of resizes draws once, this long after the last one. */
export const READER_RESIZE_SETTLE_MS = 150;

/** The scale that fits a page of `pageWidth` (at scale 1) into a reader `readerWidth` wide. */
export function readerScale(readerWidth: number, pageWidth: number): number {
  const usable = Math.max(READER_MIN_PAGE_WIDTH, readerWidth - READER_GUTTER);
  return Math.min(usable / pageWidth, READER_MAX_SCALE);
}

/** One field as the comparison sees it: lists become their elements joined by commas. */
function asText(value: unknown): string {
  return Array.isArray(value) ? value.join(',') : String(value);
}

/** True when any field of the draft reads differently from the last saved state. */
export function draftDiffers(draft: Item, saved: Item): boolean {
  const fields = new Set([...Object.keys(draft), ...Object.keys(saved)] as Array<keyof Item>);
  for (const field of fields) {
    if (asText(draft[field]) !== asText(saved[field])) return true;
  }
  return false;
}

/** The links of one reference that belong to the signed-in account (`account` is its key). */
export function paneLinks(links: readonly ReviewLink[], itemId: string, account: string): ReviewLink[] {
  return links.filter((link) => link.item_id === itemId && link.account === account);
}

/** The workspace's results for one review job; the id is encoded so it stays one value. */
export function reviewResultsHref(jobId: string): string {
  return `/workspace?tab=results&kind=full-text&job=${encodeURIComponent(jobId)}`;
}

export interface MetadataOffer {
  title: string;
  author: string;
}

function infoText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** The Title and Author of a document's information dictionary, when either says anything. */
export function metadataOffer(info: unknown): MetadataOffer | null {
  if (typeof info !== 'object' || info === null) return null;
  const { Title, Author } = info as { Title?: unknown; Author?: unknown };
  const offer = { title: infoText(Title), author: infoText(Author) };
  return offer.title !== '' || offer.author !== '' ? offer : null;
}

/** Puts what the PDF offers into the draft; an empty entry leaves its field alone. */
export function fillFromOffer<T extends { title: string; authors: string }>(draft: T, offer: MetadataOffer): T {
  return {
    ...draft,
    ...(offer.title !== '' ? { title: offer.title } : {}),
    ...(offer.author !== '' ? { authors: offer.author } : {}),
  };
}
