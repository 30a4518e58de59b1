// Every native command the web application calls, with its arguments and result. A command
// name that is not listed here does not type-check.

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

export interface ConnectorBrowser {
  id: string;
  name: string;
  created: string | number;
}

export interface ConnectorStatus {
  status: string;
  browsers: ConnectorBrowser[];
  last_seen?: number;
}

export interface UpdateInfo {
  version: string;
  notes: string;
}

type None = Record<string, never>;
type Json = unknown;

export interface NativeCommandMap {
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
  connector_status: { args: None; result: ConnectorStatus };
  connector_pair: { args: { name: string }; result: string };
  connector_revoke: { args: { id: string }; result: null };
  connector_approve: { args: { approved: boolean }; result: boolean };
  desktop_open_external: { args: { url: string }; result: null };
  desktop_save_download: { args: Uint8Array; result: string };
  desktop_open_saved: { args: { path: string }; result: null };
  desktop_reveal_saved: { args: { path: string }; result: null };
  auth_cache_available: { args: None; result: boolean };
  auth_cache_protect: { args: { value: string }; result: number[] };
  auth_cache_unprotect: { args: { value: number[] }; result: string };
  read_dropped_citation_file: { args: { path: string }; result: ArrayBuffer };
  eula_accept: { args: { version: string }; result: null };
  desktop_check_update: { args: None; result: UpdateInfo | null };
  desktop_install_update: { args: { version: string }; result: null };
  desktop_recover_update: { args: None; result: null };
  retrieval_start: { args: { items: Json[]; settings: Json }; result: Json };
  retrieval_pause: { args: None; result: Json };
  retrieval_continue: { args: None; result: Json };
  retrieval_stop: { args: None; result: Json };
  retrieval_status: { args: None; result: Json };
  'plugin:app|version': { args: None; result: string };
  'plugin:app|name': { args: None; result: string };
  'plugin:app|identifier': { args: None; result: string };
  'plugin:window|title': { args: None; result: string };
  'plugin:event|listen': { args: { event: string }; result: number };
  'plugin:event|unlisten': { args: { event: string; eventId: number }; result: null };
  'plugin:event|emit': { args: { event: string; payload?: Json }; result: null };
  'plugin:event|emit_to': { args: { target: string; event: string; payload?: Json }; result: null };
}

export type NativeCommand = keyof NativeCommandMap;
export type CommandArgs<C extends NativeCommand> = NativeCommandMap[C]['args'];
export type CommandResult<C extends NativeCommand> = NativeCommandMap[C]['result'];
/** Commands whose request body is raw bytes rather than a JSON object. */
export type RawCommand = { [C in NativeCommand]: CommandArgs<C> extends Uint8Array ? C : never }[NativeCommand];
export type JsonCommand = Exclude<NativeCommand, RawCommand>;
