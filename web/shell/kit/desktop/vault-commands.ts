// The vault's native commands, with their arguments and results, and the records they carry.

export interface Item {
  id: string;
  title: string;
  authors: string;
  year: string;
  doi: string;
  abstract_text: string;
  collection: string;
  filename: string;
  size: number;
  hash: string;
  added: string;
  journal: string;
  url: string;
  citation_json: string;
  collection_ids: string[];
}

export interface Collection {
  id: string;
  name: string;
  pinned: boolean;
  last_used: string | null;
}

export interface ReviewLink {
  item_id: string;
  account: string;
  job_id: string;
  title: string;
}

/** A reference as the page edits or imports it (an item's descriptive fields). */
export interface Reference {
  title: string;
  authors: string;
  year: string;
  doi: string;
  abstract_text: string;
  journal: string;
  url: string;
  citation_json: string;
}

export interface ImportSummary {
  added: number;
  duplicates: number;
  linked: number;
  errors: string[];
}

export interface VaultSnapshot {
  items: Item[];
  collections: Collection[];
  links: ReviewLink[];
  root: string;
  watch_folder: string;
  watch_error: string;
}

/** What deleting a collection did to its papers. */
export interface DeleteSummary {
  deleted: number;
  kept: number;
}

type None = Record<string, never>;

declare module './commands' {
  interface NativeCommandMap {
    vault_list: { args: None; result: VaultSnapshot };
    vault_save_references: {
      args: { references: Reference[]; collectionIds: string[]; deduplicate: boolean };
      result: ImportSummary;
    };
    vault_save_collection: { args: { id: string | null; name: string }; result: string };
    vault_pin_collection: { args: { id: string; pinned: boolean }; result: null };
    vault_touch_collection: { args: { id: string }; result: null };
    vault_delete_collection: { args: { id: string; deleteItems: boolean }; result: DeleteSummary };
    vault_delete_items: { args: { ids: string[] }; result: number };
    vault_collect_items: { args: { collectionId: string; itemIds: string[]; remove: boolean }; result: null };
    vault_import: { args: { paths: string[]; collectionId: string | null }; result: ImportSummary };
    vault_pick_import: { args: { folder: boolean; collectionId: string | null }; result: ImportSummary };
    vault_update: { args: { item: Item }; result: null };
    vault_watch: { args: { source: string; includeExisting: boolean }; result: null };
    vault_link_review: { args: { links: ReviewLink[] }; result: null };
    vault_read_pdf: { args: { id: string }; result: ArrayBuffer | number[] };
    vault_upload_pdf: { args: { id: string; uploadUrl: string }; result: null };
    vault_attach_pdf: { args: { refId: string; pdfId: string }; result: null };
  }
}
