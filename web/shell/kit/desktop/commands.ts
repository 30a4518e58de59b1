// The frame's and the desktop shell's own native commands, with their arguments and results. The
// other rooms' commands are added to NativeCommandMap by their own files beside this one; a command
// name listed nowhere does not type-check.

type None = Record<string, never>;
type Json = unknown;

export interface NativeCommandMap {
  connector_approve: { args: { approved: boolean }; result: boolean };
  desktop_open_external: { args: { url: string }; result: null };
  desktop_save_download: { args: Uint8Array; result: string };
  desktop_open_saved: { args: { path: string }; result: null };
  desktop_reveal_saved: { args: { path: string }; result: null };
  auth_cache_available: { args: None; result: boolean };
  auth_cache_protect: { args: { value: string }; result: number[] };
  auth_cache_unprotect: { args: { value: number[] }; result: string };
  desktop_recover_update: { args: None; result: null };
  desktop_close_window: { args: None; result: null };
  read_dropped_citation_file: { args: { path: string }; result: ArrayBuffer };
  eula_accept: { args: { version: string }; result: null };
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
