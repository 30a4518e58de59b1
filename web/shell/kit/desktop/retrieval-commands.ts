// The retrieval run's native commands; the Get papers page's data layer reads their records.

type None = Record<string, never>;
type Json = unknown;

declare module './commands' {
  interface NativeCommandMap {
    retrieval_start: { args: { items: Json[]; settings: Json }; result: Json };
    retrieval_pause: { args: None; result: Json };
    retrieval_continue: { args: None; result: Json };
    retrieval_stop: { args: None; result: Json };
    retrieval_status: { args: None; result: Json };
  }
}

export {};
