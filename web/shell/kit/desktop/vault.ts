// Typed wrappers of the library's native commands; each passes the command's answer or message on.
import { REVIEW_LINK_SLICE } from '../settings/constants';
import { invoke } from './bridge';
import type { Item, Reference, ReviewLink } from './vault-commands';

export const emptyReference: Readonly<Reference> = Object.freeze({
  title: '',
  authors: '',
  year: '',
  doi: '',
  abstract_text: '',
  journal: '',
  url: '',
  citation_json: '',
});

/** The `account` of a review link: the identity provider's domain and the user's subject. */
export function reviewLinkAccount(domain: string, subject: string): string {
  return `${domain}|${subject}`;
}

export const vaultList = () => invoke('vault_list');

export const vaultSaveReferences = (references: Reference[], collectionIds: string[], deduplicate = true) =>
  invoke('vault_save_references', { references, collectionIds, deduplicate });

export const vaultSaveCollection = (name: string, id: string | null = null) => invoke('vault_save_collection', { id, name });

export const vaultPinCollection = (id: string, pinned: boolean) => invoke('vault_pin_collection', { id, pinned });

export const vaultTouchCollection = (id: string) => invoke('vault_touch_collection', { id });

export const vaultDeleteCollection = (id: string, deleteItems = false) => invoke('vault_delete_collection', { id, deleteItems });

export const vaultDeleteItems = (ids: string[]) => invoke('vault_delete_items', { ids });

export const vaultCollectItems = (collectionId: string, itemIds: string[], remove = false) => invoke('vault_collect_items', { collectionId, itemIds, remove });

export const vaultImport = (paths: string[], collectionId: string | null = null) => invoke('vault_import', { paths, collectionId });

export const vaultPickImport = (folder = false, collectionId: string | null = null) => invoke('vault_pick_import', { folder, collectionId });

export const vaultUpdate = (item: Item) => invoke('vault_update', { item });

export const vaultWatch = (source: string, includeExisting = false) => invoke('vault_watch', { source, includeExisting });

/** Sends the links in slices of 1,000, one after the other; a failing slice stops the rest. */
export async function vaultLinkReviews(links: ReviewLink[]): Promise<void> {
  for (let start = 0; start < links.length; start += REVIEW_LINK_SLICE) {
    await invoke('vault_link_review', { links: links.slice(start, start + REVIEW_LINK_SLICE) });
  }
}

/** The stored PDF's bytes, whether the frame answers with raw bytes or a list of numbers. */
export async function vaultReadPdf(id: string): Promise<Uint8Array> {
  const answer = await invoke('vault_read_pdf', { id });
  return answer instanceof ArrayBuffer ? new Uint8Array(answer) : Uint8Array.from(answer);
}

export async function vaultPdfFile(item: Pick<Item, 'id' | 'filename'>): Promise<File> {
  const bytes = await vaultReadPdf(item.id);
  return new File([bytes as Uint8Array<ArrayBuffer>], item.filename, { type: 'application/pdf' });
}

export const vaultUploadPdf = (id: string, uploadUrl: string) => invoke('vault_upload_pdf', { id, uploadUrl });

/** Records that the user accepted the licence agreement of `version`; the library's commands need it. */
export const eulaAccept = (version: string) => invoke('eula_accept', { version });
